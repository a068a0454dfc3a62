#include "overlay_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "com/server.h"
#include "identity.h"
#include "overlay_counters.h"
#include "win/canvas.h"
#include "wren/budget.h"

namespace wren {
namespace {

// The largest rectangle with the stage's aspect inside `work` and of at most
// wren::kMaxFramePixels (what the player's budget gives one movie's frames),
// centred; at least one pixel each way.
RECT FitInto(const RECT& work, const swf::Rect& stage) {
  const double work_w = std::max<LONG>(1, work.right - work.left);
  const double work_h = std::max<LONG>(1, work.bottom - work.top);
  const double stage_w = std::max(1, stage.width()), stage_h = std::max(1, stage.height());
  double scale = std::min(work_w / stage_w, work_h / stage_h);
  const double pixels = stage_w * scale * stage_h * scale;
  if (pixels > double(wren::kMaxFramePixels)) scale *= std::sqrt(double(wren::kMaxFramePixels) / pixels) * 0.999;
  const LONG w = std::clamp(LONG(std::lround(stage_w * scale)), 1L, LONG(work_w));
  const LONG h = std::clamp(LONG(std::lround(stage_h * scale)), 1L, LONG(work_h));
  const LONG left = work.left + (LONG(work_w) - w) / 2, top = work.top + (LONG(work_h) - h) / 2;
  return RECT{left, top, left + w, top + h};
}

constexpr DWORD kOverlayExStyle =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

constexpr wchar_t kTileClass[] = L"ReelixOverlayTile";

void DescribeClass(WNDCLASSEXW& wc) {
  wc.lpfnWndProc = &win::WindowObject<OverlayWindow>::Proc;
  wc.hInstance = com::ModuleInstance();
  wc.lpszClassName = kOverlayClass;
}
void DescribeTileClass(WNDCLASSEXW& wc) {
  wc.lpfnWndProc = &win::WindowObject<OverlayWindow>::Proc;
  wc.hInstance = com::ModuleInstance();
  wc.lpszClassName = kTileClass;
}
win::WindowClass g_class(&DescribeClass);
win::WindowClass g_tile_class(&DescribeTileClass);

// Hands `size` pixels of `dc` from its top-left corner to layered window `hwnd` at
// `at` (both null: the window's own place and size, which saves the window system a
// move), of which `dirty` (in the window) changed, with their per-pixel alpha.
bool HandPixels(HWND hwnd, const POINT* at, const SIZE* size, HDC dc, const RECT& dirty) {
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO update{};
  update.cbSize = sizeof(update);
  update.pptDst = at;  // null: where it is, as large as it is
  update.psize = size;
  update.hdcSrc = dc;
  update.pptSrc = &origin;
  update.pblend = &blend;
  update.dwFlags = ULW_ALPHA;
  update.prcDirty = &dirty;  // only the pixels that changed travel
  return UpdateLayeredWindowIndirect(hwnd, &update) != FALSE;
}

}  // namespace

// ---- TileBuffer -----------------------------------------------------------------

TileBuffer::~TileBuffer() { Release(); }

void TileBuffer::Release() noexcept {
  if (dc_ && original_) SelectObject(dc_.get(), original_);
  original_ = nullptr;
  bitmap_.reset();
  dc_.reset();
  held_.Release();
  bits_ = nullptr;
  width_ = height_ = 0;
}

bool TileBuffer::Make(int width, int height) {
  if (bits_ && width == width_ && height == height_) return true;
  if (!held_.pool()) held_ = swf::MemoryHold(&wren::PlayerMemory(), wren::kGiveBackWaitMs);
  const size_t bytes = size_t(width) * size_t(height) * sizeof(uint32_t);
  if (bytes > wren::kTileBufferBytes || !held_.TryResize(std::max(bytes, held_.bytes()))) return false;
  if (!dc_) dc_.reset(CreateCompatibleDC(nullptr));
  if (!dc_) return false;
  const BITMAPINFO info = win::CanvasBitmapInfo(width, height);
  void* bits = nullptr;
  win::UniqueBitmap bitmap(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return false;
  HGDIOBJ previous = SelectObject(dc_.get(), bitmap.get());
  if (!original_) original_ = previous;
  bitmap_ = std::move(bitmap);  // the one it replaces is no longer selected
  held_.TryResize(bytes);
  bits_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void TileBuffer::CopyFrom(const swf::Canvas& canvas, const swf::PixelRect& part, int origin_x, int origin_y) {
  GdiFlush();  // nothing of an earlier hand-over is still reading the bitmap
  const size_t row = size_t(part.width()) * sizeof(uint32_t);
  for (int y = part.y0; y < part.y1; ++y)
    std::memcpy(bits_ + size_t(y - origin_y) * size_t(width_) + size_t(part.x0 - origin_x),
                canvas.pixels.data() + size_t(y) * size_t(canvas.width) + size_t(part.x0), row);
}

// ---- OverlayWindow --------------------------------------------------------------

OverlayWindow::~OverlayWindow() { DropTiles(); }  // the owner goes after its tiles' windows

bool OverlayWindow::Create(const std::wstring& title) {
  hwnd_.reset(CreateWindowExW(kOverlayExStyle, kOverlayClass, title.c_str(), WS_POPUP, area_.left, area_.top, 1, 1,
                              nullptr, nullptr, com::ModuleInstance(), this));
  return bool(hwnd_) && buffer_.Make(1, 1);  // zeroed: transparent
}

void OverlayWindow::SetTitle(const std::wstring& title) { SetWindowTextW(hwnd_.get(), title.c_str()); }

SIZE OverlayWindow::Place(const swf::Rect& stage) {
  moved_ = false;
  HMONITOR monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  RECT work{};
  if (GetMonitorInfoW(monitor, &info)) {
    work = info.rcWork;
  } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const RECT area = FitInto(work, stage);
  if (!EqualRect(&area, &area_)) {
    // The tiles' windows show the stage where it was: they go, and the frame comes
    // anew, whole. A stage of another size is drawn whole anyway.
    const bool same_size = area.right - area.left == area_.right - area_.left &&
                           area.bottom - area.top == area_.bottom - area_.top;
    if (grid_.count() && same_size) needs_whole_ = true;
    DropTiles();
    grid_.Reset(0, 0);
    area_ = area;
    if (hwnd_ && owner_shown_)
      SetWindowPos(hwnd_.get(), nullptr, area_.left, area_.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return SIZE{area_.right - area_.left, area_.bottom - area_.top};
}

bool OverlayWindow::Show(const wren::FramePatch* changes, const swf::Canvas* canvas, const std::atomic<bool>& stop) {
  const int width = area_.right - area_.left, height = area_.bottom - area_.top;
  if (!changes || !canvas || changes->width != width || changes->height != height ||
      canvas->width != width || canvas->height != height)
    return true;  // no frame, or one drawn for the stage before it moved
  if (stop) return true;
  if (!owner_shown_ && !ShowOwner(stop)) return false;  // while the buffer is the one transparent pixel
  if (grid_.width() != width || grid_.height() != height) {
    DropTiles();
    grid_.Reset(width, height);
    tiles_.clear();
    tiles_.resize(grid_.count());
    const swf::PixelRect largest = grid_.Bounds(0);  // the first tile is as large as any
    if (!buffer_.Make(largest.width(), largest.height())) return false;
  }
  const bool whole = changes->covers_all();
  if (needs_whole_ && !whole) return true;  // changes of a frame the tiles never had
  if (whole) needs_whole_ = false;
  grid_.Plan(changes->rects, canvas->pixels.data(), steps_);
  for (const wren::TileStep& step : steps_) {
    if (stop) return true;  // closing: the windows go, their pictures do not matter
    if (!HandTile(step, *canvas)) return false;
  }
  return true;
}

bool OverlayWindow::ShowOwner(const std::atomic<bool>& stop) {
  // One transparent pixel: the window is there to be found, shows nothing and owns
  // the tiles' windows (which stay above it, and out of the task bar and Alt+Tab).
  const RECT dirty{0, 0, 1, 1};
  const POINT at{area_.left, area_.top};
  const SIZE one{1, 1};
  if (!HandPixels(hwnd_.get(), &at, &one, buffer_.dc(), dirty)) return false;
  if (stop) return true;  // closed meanwhile: a window not shown yet stays hidden
  ShowWindow(hwnd_.get(), SW_SHOWNOACTIVATE);
  SetWindowPos(hwnd_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  owner_shown_ = true;
  return true;
}

bool OverlayWindow::HandTile(const wren::TileStep& step, const swf::Canvas& canvas) {
  using Kind = wren::TileStep::Kind;
  win::UniqueWindow& tile = tiles_[step.tile];
  if (step.kind == Kind::Destroy) {
    DropTile(tile);
    return true;
  }
  const swf::PixelRect& box = step.box;
  const POINT at{area_.left + box.x0, area_.top + box.y0};
  const SIZE size{box.width(), box.height()};
  if (step.kind == Kind::Show) {
    tile.reset(CreateWindowExW(kOverlayExStyle, kTileClass, L"", WS_POPUP, at.x, at.y, size.cx, size.cy, hwnd_.get(),
                               nullptr, com::ModuleInstance(), this));
    if (!tile) return false;
    OverlayTally().windows_made.fetch_add(1, std::memory_order_relaxed);
    OverlayTally().windows_now.fetch_add(1, std::memory_order_relaxed);
  }
  // All of the window's pixels go into the buffer (the system may read more than the
  // part that changed); only that part is named. A window that stays where it is and
  // as large is not moved (which saves the window system a move).
  buffer_.CopyFrom(canvas, box, box.x0, box.y0);
  const RECT dirty{step.dirty.x0 - box.x0, step.dirty.y0 - box.y0, step.dirty.x1 - box.x0, step.dirty.y1 - box.y0};
  const bool placed = step.kind != Kind::Update;
  if (!HandPixels(tile.get(), placed ? &at : nullptr, placed ? &size : nullptr, buffer_.dc(), dirty)) return false;
  OverlayTally().hand_overs.fetch_add(1, std::memory_order_relaxed);
  OverlayTally().pixels_handed.fetch_add(step.dirty.area(), std::memory_order_relaxed);
  if (step.kind == Kind::Show) ShowWindow(tile.get(), SW_SHOWNOACTIVATE);
  return true;
}

void OverlayWindow::DropTile(win::UniqueWindow& tile) noexcept {
  if (!tile) return;
  tile.reset();
  OverlayTally().windows_now.fetch_sub(1, std::memory_order_relaxed);
}

void OverlayWindow::DropTiles() noexcept {
  for (win::UniqueWindow& tile : tiles_) DropTile(tile);
}

LRESULT OverlayWindow::Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_CLOSE: close_requested_ = true; return 0;  // the play loop ends and destroys it
    case WM_DISPLAYCHANGE: moved_ = true; break;
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETWORKAREA) moved_ = true;
      break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

win::WindowClass& OverlayWindow::Class() { return g_class; }
win::WindowClass& OverlayWindow::TileClass() { return g_tile_class; }

}  // namespace wren
