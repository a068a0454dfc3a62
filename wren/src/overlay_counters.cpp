/*
 * Keeps the module's one set of overlay counts and copies it out through a C export, once the
 * caller's struct has the expected size.
 */
#include "overlay_counters.h"

#include <windows.h>

namespace wren {

// Each count is loaded by itself, so a reading taken while the overlay runs can mix slightly
// different moments. The size and reserved fields are left as they were.
void OverlayCounts::Read(OverlayCounters& out) const {
  constexpr auto order = std::memory_order_relaxed;
  out.frames_due = frames_due.load(order);
  out.frames_drawn = frames_drawn.load(order);
  out.frames_shown = frames_shown.load(order);
  out.frames_skipped = frames_skipped.load(order);
  out.hand_overs = hand_overs.load(order);
  out.pixels_handed = pixels_handed.load(order);
  out.windows_made = windows_made.load(order);
  out.windows_now = windows_now.load(order);
}

OverlayCounts& OverlayTally() {
  static OverlayCounts counts;  // atomics only: nothing to destroy that a thread could still use
  return counts;
}

}  // namespace wren

extern "C" long __stdcall ReelixOverlayCounters(wren::OverlayCounters* out) {
  if (!out || out->size != sizeof(wren::OverlayCounters)) return E_INVALIDARG;
  wren::OverlayTally().Read(*out);
  return S_OK;
}
