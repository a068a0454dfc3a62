// The overlay's windows: one window of the class other programs find the overlay by
// (kOverlayClass: titled with the movie's name, one pixel, transparent, at the
// corner of the stage), which owns a layered window per tile of the stage that
// holds anything (wren/tile_grid.h). All of them are click-through, topmost tool
// windows that never take the focus, placed over the work area of the monitor with
// the foreground window; a frame is handed to the tiles' windows that it changed,
// each with the part of it that changed and its per-pixel alpha, so the window
// system's work follows what changes rather than the stage's size.
// Who owns whom: the overlay thread owns a use of both window classes (while it
// runs) and one OverlayWindow for as long as one movie follows another; the window
// owns its windows, the tile grid and one buffer of a tile's size that each
// window's pixels are handed over from, straight from the worker's canvas (so the
// frames take the canvas's 4 bytes a pixel and a tile's more, whatever the screen).
// All of them are made, used and destroyed on the overlay thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "swf/render.h"
#include "win/handles.h"
#include "win/window.h"
#include "wren/patch.h"
#include "wren/tile_grid.h"

namespace wren {

// A top-down 32-bit DIB section of a tile's window selected into a memory DC: what
// UpdateLayeredWindow takes, premultiplied BGRA like swf::Canvas.
class TileBuffer {
 public:
  TileBuffer() = default;
  TileBuffer(const TileBuffer&) = delete;
  TileBuffer& operator=(const TileBuffer&) = delete;
  ~TileBuffer();

  // Makes the buffer `width` x `height` unless it is that already; false when the
  // system or the player's budget refuses.
  bool Make(int width, int height);
  // Lets go of the bitmap and its bytes.
  void Release() noexcept;
  // Copies `part` of `canvas` into the buffer, whose top-left corner is `origin`
  // of the canvas.
  void CopyFrom(const swf::Canvas& canvas, const swf::PixelRect& part, int origin_x, int origin_y);
  HDC dc() const { return dc_.get(); }

 private:
  swf::MemoryHold held_;  // the bitmap's bytes, from the player's pool
  win::UniqueBitmap bitmap_;
  win::UniqueDc dc_;
  HGDIOBJ original_ = nullptr;
  uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;
};

class OverlayWindow {
 public:
  OverlayWindow() = default;
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;
  ~OverlayWindow();

  // Creates the owner window, hidden until its first frame; false when the system
  // refuses. Uses of Class() and TileClass() must be held. Place and
  // close_requested work before it.
  bool Create(const std::wstring& title);
  bool created() const { return bool(hwnd_); }

  void SetTitle(const std::wstring& title);

  // Places the stage over the work area of the monitor that holds the foreground
  // window, on the largest rectangle of the stage's aspect that fits there, centred
  // (the rest of the work area would only ever be transparent), of at most
  // wren::kMaxFramePixels; returns its size. A stage that moves or changes size
  // lets go of the tiles' windows and waits for a whole frame (needs_whole).
  SIZE Place(const swf::Rect& stage);

  // Shows a frame: plans what `changes` name (null when no frame was drawn since) of
  // `canvas`, if they were drawn in the size Place gave, and makes, moves, updates
  // and destroys the tiles' windows as planned, each window handed the part of it
  // that changed, through the buffer, from the canvas (which is read until it
  // returns); the owner window is shown with the first frame. Once `stop` is set
  // nothing more is made, handed over or shown (it looks before each window's step),
  // so a stopped overlay is never shown again. False when the system or the
  // player's budget refuses a window or its pixels.
  bool Show(const wren::FramePatch* changes, const swf::Canvas* canvas, const std::atomic<bool>& stop);

  // The tiles were let go of while the frames are drawn in the same size, so they
  // wait for changes that name the whole frame: the next request has to ask for them.
  bool needs_whole() const { return needs_whole_; }

  // The window was asked to close (WM_CLOSE): the movie has to stop.
  bool close_requested() const { return close_requested_; }
  // The work area may have changed since the last Place.
  bool moved() const { return moved_; }

  // The window classes, registered with this module's instance while any overlay
  // thread holds a use of them, so that no class outlives the code of its window
  // procedure. A stopped thread that still destroys its windows overlaps the next
  // one: the first use registers, the last one out unregisters. A registration the
  // system refuses leaves Create (or the tiles' windows) to fail.
  static win::WindowClass& Class();
  static win::WindowClass& TileClass();

 private:
  friend struct win::WindowObject<OverlayWindow>;
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  bool ShowOwner(const std::atomic<bool>& stop);
  bool HandTile(const wren::TileStep& step, const swf::Canvas& canvas);
  static void DropTile(win::UniqueWindow& tile) noexcept;
  void DropTiles() noexcept;

  TileBuffer buffer_;  // a tile's size; its first pixel is the owner's, transparent, until the first frame
  wren::TileGrid grid_;
  std::vector<wren::TileStep> steps_;
  std::vector<win::UniqueWindow> tiles_;  // per tile of the grid; destroyed before the owner
  win::UniqueWindow hwnd_;                // the owner
  RECT area_{};
  bool owner_shown_ = false;
  bool close_requested_ = false;
  bool moved_ = false;
  bool needs_whole_ = false;
};

}  // namespace wren
