#include "wait.h"

namespace embedding {

namespace {
// A window that keeps posting to itself (or never validates its paint) must not
// keep the wait from reading Busy and from its time limit.
constexpr int kMessagesPerRound = 256;
}  // namespace

bool ProcessMessages(DWORD ms) { return ProcessMessages(ms, nullptr); }

bool ProcessMessages(DWORD ms, const std::function<bool(const MSG&)>& take) {
  // Input that is already waiting wakes the wait at once, not only new input.
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  for (int n = 0; n < kMessagesPerRound && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return false;
    }
    if (take && take(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace embedding
