// The GIF command's wait for the embedded browser: between two readings of its
// Busy flag the thread's messages are processed, as the host would, so the user
// can go on working and other commands of the add-in can run meanwhile.
#pragma once

#include <windows.h>

#include <functional>

namespace embedding {

enum class WaitEnd {
  Idle,      // a reading answered false
  TimedOut,  // still busy when the time was up
  Quit,      // the host is quitting: its WM_QUIT was put back for it
};

// Waits up to `ms` for a message to arrive, then processes the messages waiting for
// this thread (translated and dispatched; their handlers may run further commands
// of the add-in), a bounded number per call. False when WM_QUIT came: it is posted
// again for the host's own loop.
bool ProcessMessages(DWORD ms);
// As above; a message for which `take(msg)` answers true is taken from the queue
// and neither translated nor dispatched (a key the waiting command answers itself).
bool ProcessMessages(DWORD ms, const std::function<bool(const MSG&)>& take);

constexpr DWORD kBusyPollMs = 5;             // the longest pause between two readings
constexpr ULONGLONG kBusyLimitMs = 30000;    // a browser busy for longer is given up on

// Reads `busy()` until it answers false, processing messages between readings. A
// reading that throws ends the wait with its error.
template <typename Busy>
WaitEnd WaitWhileBusy(Busy&& busy, ULONGLONG limit_ms = kBusyLimitMs) {
  const ULONGLONG start = GetTickCount64();
  while (busy()) {
    if (GetTickCount64() - start >= limit_ms) return WaitEnd::TimedOut;
    if (!ProcessMessages(kBusyPollMs)) return WaitEnd::Quit;
  }
  return WaitEnd::Idle;
}

}  // namespace embedding
