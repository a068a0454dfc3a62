#include "movie_window.h"

#include <algorithm>

#include "com/error.h"
#include "com/server.h"
#include "movie_identity.h"

namespace wren {
namespace {

constexpr UINT_PTR kClockTimer = 1;
constexpr UINT kFrameDrawn = WM_APP + 1;  // posted by the frame renderer

SIZE ClientSize(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

void DescribeClass(WNDCLASSEXW& wc) {
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &win::WindowObject<MovieWindow>::Proc;
  wc.hInstance = com::ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kMovieWindowClass;
}
win::WindowClass g_class(&DescribeClass);

}  // namespace

MovieWindow::MovieWindow(HWND parent, const RECT& pos, const RECT& clip, MovieContent& content)
    : class_(g_class), content_(content) {
  if (!class_)
    throw com::Error(HRESULT_FROM_WIN32(class_.error()), L"Cannot register the movie control's window class");
  HWND hwnd = CreateWindowExW(0, kMovieWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, int(pos.left), int(pos.top),
                              int(pos.right - pos.left), int(pos.bottom - pos.top), parent, nullptr,
                              com::ModuleInstance(), this);
  if (!hwnd) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create the movie control's window");
  hwnd_.reset(hwnd);
  Move(pos, clip);
  content_.Resume(NowUs());  // the time it was not shown does not count
  Want();
  UpdateClock();
  ShowWindow(hwnd, SW_SHOWNA);
}

MovieWindow::~MovieWindow() {
  renderer_.reset();
  if (HWND hwnd = hwnd_.get()) {
    KillTimer(hwnd, kClockTimer);
    win::WindowObject<MovieWindow>::Detach(hwnd);  // nothing of it reaches this object again
  }
  hwnd_.reset();
}

void MovieWindow::Move(const RECT& pos, const RECT& clip) {
  HWND hwnd = hwnd_.get();
  if (!hwnd) return;
  SetWindowPos(hwnd, nullptr, int(pos.left), int(pos.top), int(pos.right - pos.left), int(pos.bottom - pos.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
  Want();  // at the new size
  RECT visible{};
  IntersectRect(&visible, &pos, &clip);
  if (EqualRect(&visible, &pos)) {
    SetWindowRgn(hwnd, nullptr, TRUE);
    return;
  }
  // Only the part inside the clip rectangle shows; the system owns the region once
  // it has taken it.
  HRGN region = CreateRectRgn(int(visible.left - pos.left), int(visible.top - pos.top),
                              int(visible.right - pos.left), int(visible.bottom - pos.top));
  if (region && !SetWindowRgn(hwnd, region, TRUE)) DeleteObject(region);
}

void MovieWindow::Changed() {
  if (!hwnd_) return;
  Want();
  InvalidateRect(hwnd_.get(), nullptr, FALSE);
  UpdateClock();
}

void MovieWindow::Want() {
  HWND hwnd = hwnd_.get();
  if (!hwnd) return;
  std::shared_ptr<const swf::Movie> movie = content_.movie_data();
  if (!movie) {
    renderer_.reset();
    shown_ = swf::Canvas();
    return;
  }
  try {
    if (!renderer_ || renderer_->movie() != movie.get()) {
      renderer_.reset();
      shown_ = swf::Canvas();  // another movie's frame is not shown for this one
      renderer_ = std::make_unique<FrameRenderer>(movie, hwnd, kFrameDrawn);
    }
    renderer_->Ask(int(content_.frame()), content_.Spec(ClientSize(hwnd)));
  } catch (...) {  // no thread, no memory: the frame shown stays
  }
}

void MovieWindow::Paint(HDC dc) {
  RECT client{};
  GetClientRect(hwnd_.get(), &client);
  if (!content_.has_movie()) return content_.DrawPlaceholder(dc, client);
  const SIZE size = ClientSize(hwnd_.get());
  if (shown_.width > 0) return ShowFrame(dc, client, size, shown_);  // stretched while a resized one is drawn
  win::UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(content_.Spec(size).background));
  if (brush) FillRect(dc, &client, brush.get());  // until the first frame arrives
}

void MovieWindow::UpdateClock() {
  HWND hwnd = hwnd_.get();
  if (!hwnd) return;
  const UINT period = content_.running()
                          ? UINT(std::clamp<int64_t>(content_.frame_interval_us() / 1000, USER_TIMER_MINIMUM, 1000))
                          : 0;
  if (period == timer_ms_) return;
  if (period == 0) KillTimer(hwnd, kClockTimer);
  else if (!SetTimer(hwnd, kClockTimer, period, nullptr)) return;  // no timer: the movie stands
  timer_ms_ = period;
}

LRESULT MovieWindow::Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint covers all of it
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) {
        Paint(dc);
        EndPaint(hwnd, &ps);
      }
      return 0;
    }
    case kFrameDrawn: {
      FrameRenderer::Request answered;
      if (renderer_ && renderer_->Take(shown_, answered)) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_TIMER:
      if (wparam != kClockTimer) break;
      try {
        if (content_.Advance(NowUs())) Want();
      } catch (...) {
      }
      UpdateClock();  // a movie that does not loop may have ended
      return 0;
    case WM_NCDESTROY:
      // Destroyed by the system with its parent: the handle is gone.
      renderer_.reset();
      hwnd_.release();
      timer_ms_ = 0;
      break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace wren
