// The overlay's window: a layered, click-through, topmost tool window that never
// takes the focus, placed over the work area of the monitor with the foreground
// window, and the surface its frames are shown from with their per-pixel alpha.
// Who owns whom: the overlay thread owns a use of the window class (while it runs)
// and one OverlayWindow for as long as one movie follows another; the window owns its
// HWND and its Surface. All of them are made, used and destroyed on the overlay thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <climits>
#include <string>

#include "win/handles.h"
#include "win/window.h"
#include "swf/render.h"
#include "wren/content_box.h"
#include "wren/patch.h"

namespace wren {

// A top-down 32-bit DIB section selected into a memory DC: what UpdateLayeredWindow
// takes, premultiplied BGRA like swf::Canvas.
class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();

  // Makes the surface `width` x `height` (all of it dirty, fully transparent) unless
  // it is that already; false when the system or the player's budget refuses.
  bool Resize(int width, int height);

  // Whether `changes` are of a canvas of the surface's size (not drawn before a move).
  bool Fits(const wren::FramePatch& changes) const;

  // Copies rectangle `index` of `changes` in from `canvas` (which must fit) where it
  // differs, and returns the box of what did.
  swf::PixelRect CopyRect(const wren::FramePatch& changes, size_t index, const swf::Canvas& canvas);

  // What of it holds anything: the part the window covers.
  wren::ContentBox& content() { return content_; }

  // Whether nothing of it was handed to the window yet (made or resized since).
  bool all_dirty() const { return all_dirty_; }
  void set_shown() { all_dirty_ = false; }

  // Whether it holds a whole frame: not since it was made or resized, until changes
  // that cover all of it are copied in (ones of only parts would leave the rest
  // transparent).
  bool complete() const { return complete_; }
  void set_complete() { complete_ = true; }

  HDC dc() const { return dc_.get(); }
  const uint32_t* pixels() const { return static_cast<const uint32_t*>(bits_); }

 private:
  swf::MemoryHold held_;  // the bitmap's bytes, from the player's pool
  win::UniqueBitmap bitmap_;
  win::UniqueDc dc_;
  HGDIOBJ original_ = nullptr;
  void* bits_ = nullptr;  // zeroed by CreateDIBSection: fully transparent
  wren::ContentBox content_;
  int width_ = 0, height_ = 0;
  bool all_dirty_ = true;
  bool complete_ = false;
};

class OverlayWindow {
 public:
  OverlayWindow() = default;
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  // Creates the window, hidden until its first frame; false when the system refuses.
  // A use of Class() must be held. Place and close_requested work before it.
  bool Create(const std::wstring& title);
  bool created() const { return bool(hwnd_); }

  void SetTitle(const std::wstring& title);

  // Places the window over the work area of the monitor that holds the foreground
  // window, on the largest rectangle of the stage's aspect that fits there, centred
  // (the rest of the work area would only ever be transparent), of at most
  // wren::kMaxFramePixels; returns its size.
  SIZE Place(const swf::Rect& stage);

  // Shows a frame in two steps, so that the canvas it comes from is needed only for
  // the first. CopyIn copies what `changes` name (null when no frame was drawn
  // since) from `canvas` into the surface, if they were drawn in the size Place gave,
  // where they differ from it. HandOver then gives the box of what differed to the
  // window system, with its per-pixel alpha (all of it when the window is new, resized
  // or moved), and shows the window. The window covers only the part of the stage
  // that holds anything (wren/content_box.h): it is moved and sized with the frame
  // that needs it. Once `stop` is set they copy, hand over and show nothing more
  // (CopyIn looks between rectangles, HandOver before and after the window system has
  // the frame), so a stopped window is never shown again. False when the system
  // cannot show it.
  bool CopyIn(const wren::FramePatch* changes, const swf::Canvas* canvas, const std::atomic<bool>& stop);
  bool HandOver(const std::atomic<bool>& stop);

  // The surface was made anew in a size the frames were drawn in before, so it
  // waits for changes that name the whole frame: the next request has to ask for them.
  bool needs_whole() const { return needs_whole_; }

  // The window was asked to close (WM_CLOSE): the movie has to stop.
  bool close_requested() const { return close_requested_; }
  // The work area may have changed since the last Place.
  bool moved() const { return moved_; }

  // The window class, registered with this module's instance while any overlay
  // thread holds a use of it, so that no class outlives the code of its window
  // procedure. A stopped thread that still destroys its window overlaps the next one:
  // the first use registers, the last one out unregisters. A registration the system
  // refuses leaves Create to fail.
  static win::WindowClass& Class();

 private:
  friend struct win::WindowObject<OverlayWindow>;
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  Surface surface_;
  win::UniqueWindow hwnd_;  // destroyed before the surface it shows
  RECT area_{};
  POINT shown_at_{LONG_MIN, LONG_MIN};  // where the window was last shown
  swf::PixelRect shown_box_{};          // the part of the surface it showed
  bool close_requested_ = false;
  bool moved_ = false;
  bool needs_whole_ = false;
  bool copied_ = false;         // CopyIn copied a frame in that HandOver has not handed over
  swf::PixelRect differed_{};   // the box of what that frame changed in the surface
};

}  // namespace wren
