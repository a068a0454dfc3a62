// The movie control's window while it is active in place: a child of the
// container's window over the control's rectangle, shown only where the container's
// clip rectangle lets it, in which the movie plays at its frame rate with our
// renderer. A timer moves the playhead on; the frame it stands on is drawn on the
// frame renderer's thread (frame_renderer.h) and shown when it arrives, so the
// container's thread never draws a frame itself.
// Who owns whom: the control owns the MovieWindow, the MovieWindow its HWND and its
// FrameRenderer (let go of before the HWND); the content it shows is the control's
// and outlives it. A window the system destroyed with its parent is noticed
// (WM_NCDESTROY) and never destroyed again. Made, used and destroyed on the
// control's apartment thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include <memory>

#include "win/handles.h"
#include "win/window.h"
#include "frame_renderer.h"
#include "movie_content.h"
#include "swf/render.h"

namespace wren {

class MovieWindow {
 public:
  // Creates the window over `pos` (parent coordinates) and starts the clock where
  // the content plays. Throws com::Error when the system refuses.
  MovieWindow(HWND parent, const RECT& pos, const RECT& clip, MovieContent& content);
  MovieWindow(const MovieWindow&) = delete;
  MovieWindow& operator=(const MovieWindow&) = delete;
  ~MovieWindow();

  HWND hwnd() const { return hwnd_.get(); }
  void Move(const RECT& pos, const RECT& clip);
  // The content changed: it is drawn again, and the clock runs or stops as the
  // content plays or not (at its movie's frame rate).
  void Changed();

 private:
  friend struct win::WindowObject<MovieWindow>;
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  void UpdateClock();
  // Asks for the frame the content stands on, at the window's size (a renderer for
  // a new movie first); without a movie, drops what it showed.
  void Want();
  void Paint(HDC dc);

  // A use of the window class, registered with this module's instance while any
  // movie window lives.
  win::ClassUse class_;
  MovieContent& content_;
  UINT timer_ms_ = 0;  // the clock's period; 0 while it stands
  win::UniqueWindow hwnd_;
  std::unique_ptr<FrameRenderer> renderer_;  // let go of first: nothing is posted to a window gone
  swf::Canvas shown_;                        // the frame on show
};

}  // namespace wren
