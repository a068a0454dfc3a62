// One movie's frames, drawn on a thread of their own one frame ahead of the overlay
// thread, which only shows them. The drawing thread brings one canvas up to date
// frame by frame, redrawing only what changed, and publishes the rectangles that
// changed (wren/patch.h). The overlay thread takes them and copies them from that
// canvas into its surface; for that short copy the canvas is its own, and the
// drawing thread starts its next frame only after it (never waiting for the window
// system, which gets the surface after the canvas went back). So the overlay thread
// never waits for the renderer, and CloseFlash never waits for a frame to be drawn:
// a stopped worker cancels the frame it is drawing (within a band of edges), lets go
// of the movie and its canvas, and ends by itself. Until then the player's memory
// pool knows its memory is on its way back, and a take that does not fit waits for it.
// Who owns whom: the overlay thread owns the FrameWorker of the movie it plays. The
// worker and its drawing thread (a module thread) share one state block: the lock,
// the frame asked for, the canvas with its changes and two events. Whichever of
// them is last lets go of it; the movie in it is the drawing thread's alone once it
// runs, and the canvas goes with whichever of the two threads is done with it last.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "swf/render.h"
#include "wren/patch.h"

namespace wren {

struct OverlayMovie;

class FrameWorker {
 public:
  // A frame taken from the worker: what changed since the frame taken before, and
  // the canvas to read it from, which the drawing thread leaves alone until the
  // frame is released (at the latest when it goes). Empty when no frame was drawn
  // since the last take. The worker must outlive it.
  class Taken {
   public:
    Taken() = default;
    Taken(Taken&& other) noexcept : worker_(other.worker_) { other.worker_ = nullptr; }
    Taken& operator=(Taken&&) = delete;
    ~Taken() { Release(); }

    const wren::FramePatch* changes() const;  // null when empty
    const swf::Canvas* canvas() const;        // null when empty
    // Hands the canvas back to the drawing thread.
    void Release() noexcept;

   private:
    friend class FrameWorker;
    explicit Taken(FrameWorker* worker) : worker_(worker) {}
    FrameWorker* worker_ = nullptr;
  };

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
  // unless the worker is still busy with an earlier one. `whole`: the next frame
  // taken names all of the canvas, not only what changed (asked for until it is drawn).
  // A frame asked for while one taken is not released is drawn after the release.
  void RequestIfIdle(int64_t frame, SIZE size, const swf::View& view, bool whole = false);

  // The newest frame drawn, with what changed since the frame taken last (for the
  // first frame, or the first in a new size: all of it); empty when none was drawn
  // since. One frame at a time: the one taken before must have been released.
  Taken TakeReady();

 private:
  struct Shared;
  static void RunGuarded(Shared& s) noexcept;
  static void Run(Shared& s);
  static void LetGoOfCanvas(Shared& s) noexcept;
  void ReleaseCanvas() noexcept;

  std::shared_ptr<Shared> shared_;
  wren::FramePatch taken_;  // the changes last taken, the overlay thread's alone
};

}  // namespace wren
