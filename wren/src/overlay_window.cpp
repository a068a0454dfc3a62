#include "overlay_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "com/server.h"
#include "identity.h"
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

void DescribeClass(WNDCLASSEXW& wc) {
  wc.lpfnWndProc = &win::WindowObject<OverlayWindow>::Proc;
  wc.hInstance = com::ModuleInstance();
  wc.lpszClassName = kOverlayClass;
}
win::WindowClass g_class(&DescribeClass);

}  // namespace

// ---- Surface --------------------------------------------------------------------

Surface::~Surface() {
  if (dc_ && original_) SelectObject(dc_.get(), original_);
}

bool Surface::Resize(int width, int height) {
  if (width == width_ && height == height_ && bitmap_) return true;
  if (!held_.pool()) held_ = swf::MemoryHold(&wren::PlayerMemory(), wren::kGiveBackWaitMs);
  const size_t bytes = size_t(width) * size_t(height) * sizeof(uint32_t);
  if (!held_.TryResize(std::max(bytes, held_.bytes()))) return false;  // the old bitmap goes once the new one is made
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
  bits_ = bits;
  width_ = width;
  height_ = height;
  content_.Reset(width, height);
  all_dirty_ = true;  // the window has none of it yet
  complete_ = false;
  return true;
}

bool Surface::Fits(const wren::FramePatch& changes) const {
  return bits_ && changes.width == width_ && changes.height == height_;
}

swf::PixelRect Surface::CopyRect(const wren::FramePatch& changes, size_t index, const swf::Canvas& canvas) {
  return changes.CopyRect(index, canvas, static_cast<uint32_t*>(bits_));
}

// ---- OverlayWindow --------------------------------------------------------------

bool OverlayWindow::Create(const std::wstring& title) {
  hwnd_.reset(CreateWindowExW(kOverlayExStyle, kOverlayClass, title.c_str(), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              com::ModuleInstance(), this));
  return bool(hwnd_);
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
  area_ = FitInto(work, stage);
  return SIZE{area_.right - area_.left, area_.bottom - area_.top};
}

bool OverlayWindow::CopyIn(const wren::FramePatch* changes, const swf::Canvas* canvas,
                           const std::atomic<bool>& stop) {
  SIZE size{area_.right - area_.left, area_.bottom - area_.top};
  if (!surface_.Resize(size.cx, size.cy)) return false;
  if (!changes || !canvas || !surface_.Fits(*changes)) return true;
  const bool covers_all = changes->covers_all();
  if (!surface_.complete() && !covers_all) {
    needs_whole_ = true;  // drawn by its changes onto a frame this surface never had
    return true;
  }
  if (covers_all) {
    surface_.set_complete();
    needs_whole_ = false;
  }
  // Only the pixels that differ from what the surface holds are copied, and only
  // their box is handed over (the rectangles hold whole shapes' bounds).
  copied_ = true;
  for (size_t i = 0; i < changes->rects.size(); ++i) {
    if (stop) return true;  // closing: the window goes, its picture does not matter
    const swf::PixelRect r = surface_.CopyRect(*changes, i, *canvas);
    if (r.empty()) continue;
    surface_.content().Update(surface_.pixels(), r);
    differed_ = differed_.empty() ? r : differed_.Union(r);
  }
  return true;
}

bool OverlayWindow::HandOver(const std::atomic<bool>& stop) {
  if (!copied_) return true;  // no frame came in since the last hand-over
  // The window covers the box of what the frame holds; outside it the frame is
  // transparent, and was so before wherever the window did not reach.
  const swf::PixelRect box = surface_.content().NextWindow();
  POINT at{area_.left + box.x0, area_.top + box.y0}, origin{box.x0, box.y0};
  SIZE size{box.x1 - box.x0, box.y1 - box.y0};
  const bool whole = surface_.all_dirty() || at.x != shown_at_.x || at.y != shown_at_.y ||  // new, moved
                     size.cx != shown_box_.x1 - shown_box_.x0 || size.cy != shown_box_.y1 - shown_box_.y0;
  const swf::PixelRect dirty_box = whole ? box : differed_.Intersection(box);
  if (dirty_box.empty()) {
    copied_ = false;
    differed_ = swf::PixelRect{};
    return true;  // the same picture as before
  }
  // One hand-over with the box of what changed: under Wine each call has a cost of
  // its own that does not shrink with the part it names (two copies of the whole
  // window), so one box costs less than a call per rectangle (measured with the
  // player's benchmark), and a small window less than a large one.
  RECT dirty{dirty_box.x0 - box.x0, dirty_box.y0 - box.y0, dirty_box.x1 - box.x0, dirty_box.y1 - box.y0};
  if (stop) return true;
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO update{};
  update.cbSize = sizeof(update);
  update.pptDst = &at;
  update.psize = &size;
  update.hdcSrc = surface_.dc();
  update.pptSrc = &origin;
  update.pblend = &blend;
  update.dwFlags = ULW_ALPHA;
  update.prcDirty = &dirty;  // only the pixels that changed travel
  if (!UpdateLayeredWindowIndirect(hwnd_.get(), &update)) return false;
  copied_ = false;
  differed_ = swf::PixelRect{};
  surface_.set_shown();
  shown_at_ = at;
  shown_box_ = box;
  if (stop) return true;  // closed during the hand-over: a window not shown yet stays hidden
  if (!IsWindowVisible(hwnd_.get())) {
    ShowWindow(hwnd_.get(), SW_SHOWNOACTIVATE);
    SetWindowPos(hwnd_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return true;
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

}  // namespace wren
