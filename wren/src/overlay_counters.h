// What the overlay has done since the process loaded the player, for benchmarks and
// tests: frames that came due on the frame clock, frames the worker drew, frames the
// window showed, and the window system's calls that showed them. Read with the
// module's export ReelixOverlayCounters (by GetProcAddress: it is not part of the
// automation interface and may be missing from older modules); take two readings and
// subtract.
#pragma once

#include <atomic>
#include <cstdint>

namespace wren {

struct OverlayCounters {
  uint32_t size;         // sizeof(OverlayCounters), set by the caller
  uint32_t reserved;
  int64_t frames_due;    // frames the clock made due while a movie played (its first included)
  int64_t frames_drawn;  // frames the worker drew (each advances to the frame asked for)
  int64_t frames_shown;  // drawn frames handed to the window system (or found unchanged)
  int64_t frames_skipped;  // due frames passed over without being drawn
  int64_t hand_overs;    // window-system calls that handed pixels over
  int64_t pixels_handed; // the pixels those calls named as changed
  int64_t windows_made;  // tile windows created
  int64_t windows_now;   // tile windows that exist at the moment of the reading
};

// The export's signature: S_OK, or E_INVALIDARG when `out` is null or its size is not
// sizeof(OverlayCounters).
using ReadOverlayCountersFn = long(__stdcall*)(OverlayCounters* out);

// The module's own side (wren.dll): the counts as the overlay's threads add to them.
struct OverlayCounts {
  std::atomic<int64_t> frames_due{0}, frames_drawn{0}, frames_shown{0}, frames_skipped{0}, hand_overs{0},
      pixels_handed{0}, windows_made{0}, windows_now{0};
  void Read(OverlayCounters& out) const;
};
OverlayCounts& OverlayTally();

}  // namespace wren
