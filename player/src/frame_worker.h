// One movie's frames, drawn on a thread of their own one frame ahead of the overlay
// thread, which only shows them. The drawing thread brings one canvas up to date
// frame by frame, redrawing only what changed, and hands over a patch: the changed
// rectangles with their pixels (wren/patch.h). So the overlay thread never waits for the
// renderer, and CloseFlash never waits for a frame to be drawn: a stopped worker
// cancels the frame it is drawing (within a band of edges), lets go of the movie
// and its frames, and ends by itself. Until then the player's memory pool knows its
// memory is on its way back, and a take that does not fit waits for it.
// Who owns whom: the overlay thread owns the FrameWorker of the movie it plays. The
// worker and its drawing thread (a module thread) share one state block: the lock,
// the frame asked for, the patch ready and two events. Whichever of them is
// last lets go of it; the movie in it is the drawing thread's alone once it runs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "swf/render.h"
#include "wren/patch.h"

namespace player {

struct OverlayMovie;

class FrameWorker {
 public:
  // Starts drawing `movie` from its first frame. Throws com::Error.
  explicit FrameWorker(std::unique_ptr<OverlayMovie> movie);
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;
  // Tells the drawing thread to stop; does not wait for it.
  ~FrameWorker();

  // Signalled when a drawn frame is ready, or when drawing failed.
  HANDLE done() const;

  // The renderer threw (a movie it cannot draw, no memory for a frame, more than
  // the player's budget gives it).
  bool failed() const;

  // Asks for `frame` (frames advanced since the start) in a canvas of `size`,
  // unless the worker is still busy with an earlier one. `whole`: the next patch
  // carries the whole frame, not only what changed (asked for until it is drawn).
  void RequestIfIdle(int64_t frame, SIZE size, const swf::View& view, bool whole = false);

  // What changed since the patch taken last (for the first frame, or the first in a
  // new size: all of it), with the newest frame's pixels; null when no frame was
  // drawn since the last call. It changes hands under the lock and the caller copies
  // it after, so the drawing thread never waits for the copy. Valid until the next
  // call.
  const wren::FramePatch* TakeReady();

 private:
  struct Shared;
  static void RunGuarded(Shared& s) noexcept;
  static void Run(Shared& s);

  std::shared_ptr<Shared> shared_;
  wren::FramePatch taken_;  // the patch last taken, the overlay thread's alone
};

}  // namespace player
