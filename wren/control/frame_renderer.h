// A movie control's frames, drawn on a thread of their own, so that the
// container's thread (Excel's user-interface thread) only shows them and never
// waits for the renderer, however slow a movie draws. The in-place window asks for
// the frame the playhead stands on; a request made while a frame is being drawn
// waits in place of any earlier one; each drawn frame is handed back with the
// request it answers and announced to the window by a posted message.
// Who owns whom: the window owns the FrameRenderer; the FrameRenderer and its
// thread (a module thread, which holds the module) share one state block, which
// whichever of them is last lets go of. The thread has a player of its own over the
// same (immutable) movie. Once the FrameRenderer is gone nothing is posted any more:
// the thread finishes the frame it is drawing and ends by itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "movie_content.h"
#include "swf/render.h"

namespace wren {

class FrameRenderer {
 public:
  struct Request {
    int frame = 0;  // of the movie's root timeline, from 0
    FrameSpec spec;
    uint64_t serial = 0;  // counts the requests made
  };

  // Starts the thread for `movie`; drawn frames are announced by posting `message`
  // to `window`. Throws com::Error when the thread cannot start.
  FrameRenderer(std::shared_ptr<const swf::Movie> movie, HWND window, UINT message);
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;
  // Tells the thread to stop; does not wait for it.
  ~FrameRenderer();

  const swf::Movie* movie() const { return movie_.get(); }

  // Asks for `frame` drawn as `spec` says, unless that is what was asked last.
  void Ask(int frame, const FrameSpec& spec);

  // The newest frame drawn since the last call, swapped into `canvas` (whose old
  // pixels the thread reuses), with the request it answers; false when there is none.
  bool Take(swf::Canvas& canvas, Request& answered);

 private:
  struct Shared;
  static void Run(Shared& s);

  std::shared_ptr<const swf::Movie> movie_;
  std::shared_ptr<Shared> shared_;
  Request last_;
  bool asked_ = false;
};

}  // namespace wren
