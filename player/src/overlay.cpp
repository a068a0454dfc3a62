#include "overlay.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "com/error.h"
#include "com/server.h"
#include "com/win_handles.h"
#include "identity.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace player {
namespace {

// How long CloseFlash and a replacing PlayFlash wait for the overlay thread to end.
// The thread looks at its stop signal between frames, so it normally ends within one
// frame's drawing; past this bound the caller goes on and the thread ends by itself.
constexpr DWORD kThreadEndWaitMs = 2000;

// ---- Frame schedule -----------------------------------------------------------------

// Frame n is due at start + n * period on the performance counter. Each wait is
// armed for the next frame's absolute time, so late wake-ups never add up to drift.
class FrameClock {
 public:
  explicit FrameClock(double fps) {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    frequency_ = double(f.QuadPart);
    period_ = frequency_ / std::clamp(std::isfinite(fps) ? fps : 0.0, 1.0, 120.0);
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer_) timer_.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    if (!timer_) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create the frame timer");
    Rebase(0);
  }

  HANDLE timer() const { return timer_.get(); }
  double fps() const { return frequency_ / period_; }

  // The number of the frame that is due now.
  int64_t Due() const { return int64_t((Now() - start_) / period_); }

  // Makes `frame` due now (after the schedule fell far behind, e.g. a suspended machine).
  void Rebase(int64_t frame) { start_ = Now() - double(frame) * period_; }

  // Signals the timer when `frame` is due.
  void Arm(int64_t frame) {
    double ticks = start_ + double(frame) * period_ - Now();
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<LONGLONG>(1, LONGLONG(ticks * 1e7 / frequency_));  // relative, 100 ns
    SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE);
  }

 private:
  static double Now() {
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return double(t.QuadPart);
  }

  double frequency_ = 1, period_ = 1, start_ = 0;
  com::UniqueHandle timer_;
};

// ---- Drawing surface ----------------------------------------------------------------

// A top-down 32-bit DIB section selected into a memory DC: what UpdateLayeredWindow
// takes, premultiplied BGRA like swf::Canvas.
class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() {
    if (dc_ && original_) SelectObject(dc_.get(), original_);
  }

  bool Resize(int width, int height) {
    if (width == width_ && height == height_ && bitmap_) return true;
    if (!dc_) dc_.reset(CreateCompatibleDC(nullptr));
    if (!dc_) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows, as in the canvas
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    com::UniqueBitmap bitmap(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return false;
    HGDIOBJ previous = SelectObject(dc_.get(), bitmap.get());
    if (!original_) original_ = previous;
    bitmap_ = std::move(bitmap);  // the one it replaces is no longer selected
    bits_ = bits;
    width_ = width;
    height_ = height;
    dirty_ = RECT{0, 0, width, height};  // the window has none of it yet
    return true;
  }

  // Copies `canvas` in, only where it differs from what the surface holds, and adds
  // that part to the dirty rectangle. False when the canvas is not of the surface's
  // size (drawn before a move).
  bool Copy(const swf::Canvas& canvas) {
    if (canvas.width != width_ || canvas.height != height_ || !bits_) return false;
    const size_t w = size_t(width_);
    for (int y = 0; y < height_; ++y) {
      const uint32_t* from = canvas.pixels.data() + size_t(y) * w;
      uint32_t* to = static_cast<uint32_t*>(bits_) + size_t(y) * w;
      if (std::memcmp(from, to, w * sizeof(uint32_t)) == 0) continue;
      size_t left = 0, right = w - 1;
      while (from[left] == to[left]) ++left;
      while (from[right] == to[right]) --right;
      std::memcpy(to + left, from + left, (right - left + 1) * sizeof(uint32_t));
      RECT row{LONG(left), y, LONG(right + 1), y + 1};
      UnionRect(&dirty_, &dirty_, &row);
    }
    return true;
  }

  // The part changed since the last call (all of it after a resize), then nothing.
  RECT TakeDirty() {
    RECT dirty = dirty_;
    dirty_ = RECT{};
    return dirty;
  }

  HDC dc() const { return dc_.get(); }

 private:
  com::UniqueBitmap bitmap_;
  com::UniqueDc dc_;
  HGDIOBJ original_ = nullptr;
  void* bits_ = nullptr;  // zeroed by CreateDIBSection: fully transparent
  int width_ = 0, height_ = 0;
  RECT dirty_{};
};

// ---- The window -------------------------------------------------------------------

// The largest rectangle with the stage's aspect inside `work`, centred; at least one
// pixel each way.
RECT FitInto(const RECT& work, const swf::Rect& stage) {
  const double work_w = std::max<LONG>(1, work.right - work.left);
  const double work_h = std::max<LONG>(1, work.bottom - work.top);
  const double stage_w = std::max(1, stage.width()), stage_h = std::max(1, stage.height());
  const double scale = std::min(work_w / stage_w, work_h / stage_h);
  const LONG w = std::clamp(LONG(std::lround(stage_w * scale)), 1L, LONG(work_w));
  const LONG h = std::clamp(LONG(std::lround(stage_h * scale)), 1L, LONG(work_h));
  const LONG left = work.left + (LONG(work_w) - w) / 2, top = work.top + (LONG(work_h) - h) / 2;
  return RECT{left, top, left + w, top + h};
}

constexpr DWORD kOverlayExStyle =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

class OverlayWindow {
 public:
  OverlayWindow() = default;
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  // Creates the window, hidden until its first frame; false when the system refuses.
  bool Create(const std::wstring& title) {
    hwnd_.reset(CreateWindowExW(kOverlayExStyle, kOverlayClass, title.c_str(), WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, com::ModuleInstance(), this));
    return bool(hwnd_);
  }

  void SetTitle(const std::wstring& title) { SetWindowTextW(hwnd_.get(), title.c_str()); }

  // Places the window over the work area of the monitor that holds the foreground
  // window, on the largest rectangle of the stage's aspect that fits there, centred
  // (the rest of the work area would only ever be transparent); returns its size.
  SIZE Place(const swf::Rect& stage) {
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

  // Shows the worker's newest frame, if it has one of the size Place gave, with its
  // per-pixel alpha; only the part that changed is handed over. False when the
  // system cannot show it.
  template <typename Worker>
  bool Present(Worker& worker) {
    SIZE size{area_.right - area_.left, area_.bottom - area_.top};
    if (!surface_.Resize(size.cx, size.cy)) return false;
    if (!worker.TakeReady(surface_)) return true;
    RECT dirty = surface_.TakeDirty();
    POINT at{area_.left, area_.top}, origin{0, 0};
    if (at.x != shown_at_.x || at.y != shown_at_.y) dirty = RECT{0, 0, size.cx, size.cy};  // moved: all of it
    if (IsRectEmpty(&dirty)) return true;  // the same picture as before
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
    shown_at_ = at;
    if (!IsWindowVisible(hwnd_.get())) {
      ShowWindow(hwnd_.get(), SW_SHOWNOACTIVATE);
      SetWindowPos(hwnd_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return true;
  }

  bool close_requested() const { return close_requested_; }
  bool moved() const { return moved_; }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<OverlayWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
      self = static_cast<OverlayWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->Handle(hwnd, message, wparam, lparam);
  }

 private:
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
      case WM_NCHITTEST: return HTTRANSPARENT;
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      case WM_CLOSE: close_requested_ = true; return 0;  // the play loop ends and destroys it
      case WM_DISPLAYCHANGE: moved_ = true; break;
      case WM_SETTINGCHANGE:
        if (wparam == SPI_SETWORKAREA) moved_ = true;
        break;
      case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
      default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  Surface surface_;
  com::UniqueWindow hwnd_;  // destroyed before the surface it shows
  RECT area_{};
  POINT shown_at_{LONG_MIN, LONG_MIN};  // where the window was last shown
  bool close_requested_ = false;
  bool moved_ = false;
};

// The window class, registered with this module's instance while any overlay thread
// lives, so that no class outlives the code of its window procedure. An ending
// thread that a caller stopped waiting for may overlap the next one: the first in
// registers, the last out unregisters.
class WindowClass {
 public:
  WindowClass() {
    std::lock_guard<std::mutex> hold(lock_);
    if (users_++ > 0) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &OverlayWindow::Proc;
    wc.hInstance = com::ModuleInstance();
    wc.lpszClassName = kOverlayClass;
    RegisterClassExW(&wc);  // on failure CreateWindowExW fails and says so
  }
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass() {
    std::lock_guard<std::mutex> hold(lock_);
    if (--users_ == 0) UnregisterClassW(kOverlayClass, com::ModuleInstance());
  }

 private:
  static std::mutex lock_;
  static int users_;
};
std::mutex WindowClass::lock_;
int WindowClass::users_ = 0;

// ---- Threads that hold the module -------------------------------------------------

struct ThreadStart {
  std::function<void()> body;
  HMODULE module;  // a reference to this module, ended by FreeLibraryAndExitThread
};

DWORD WINAPI ModuleThread(void* param) {
  HMODULE module;
  {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    module = start->module;
    try {
      start->body();
    } catch (...) {
    }
  }  // everything the thread held is gone before the module may be
  com::UnlockModule();
  FreeLibraryAndExitThread(module, 0);
}

// Runs `body` on a new thread that keeps this module loaded (a reference and a
// module lock) until it has returned. Throws com::Error.
com::UniqueHandle StartModuleThread(std::function<void()> body) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThread), &module))
    throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot hold the player's module");
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), module});
  com::LockModule();
  HANDLE thread = CreateThread(nullptr, 0, &ModuleThread, start.get(), 0, nullptr);
  if (!thread) {
    DWORD error = GetLastError();
    com::UnlockModule();
    FreeLibrary(module);
    throw com::Error(HRESULT_FROM_WIN32(error), L"Cannot start the overlay's thread");
  }
  start.release();  // the thread owns it now
  return com::UniqueHandle(thread);
}

// ---- Drawing frames off the window's thread -----------------------------------------

// One movie's frames, drawn on a thread of their own one frame ahead of the window's
// thread, which only shows them. So the window's thread never waits for the
// renderer, and CloseFlash never waits for a frame to be drawn: a stopped worker
// finishes the frame it is drawing and ends by itself.
class FrameWorker {
 public:
  explicit FrameWorker(std::unique_ptr<OverlayMovie> movie) : shared_(std::make_shared<Shared>()) {
    if (!shared_->wake || !shared_->done) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create events");
    shared_->movie = std::move(movie);
    std::shared_ptr<Shared> shared = shared_;
    StartModuleThread([shared] { RunGuarded(*shared); });  // its handle is not needed
  }
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;
  ~FrameWorker() {
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      shared_->stop = true;
    }
    SetEvent(shared_->wake.get());
  }

  // Signalled when a drawn frame is ready, or when drawing failed.
  HANDLE done() const { return shared_->done.get(); }

  // The renderer threw (a movie it cannot draw, no memory for a frame).
  bool failed() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->failed;
  }

  // Asks for `frame` (frames advanced since the start) in a canvas of `size`,
  // unless the worker is still busy with an earlier one.
  void RequestIfIdle(int64_t frame, SIZE size, const swf::View& view) {
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      if (shared_->busy) return;
      shared_->busy = true;
      shared_->wanted = frame;
      shared_->size = size;
      shared_->view = view;
    }
    SetEvent(shared_->wake.get());
  }

  // Copies the newest drawn frame into `surface` if it has the surface's size;
  // true when it did. The frame changes hands under the lock and is copied after
  // it, so the worker never waits for the copy.
  bool TakeReady(Surface& surface) {
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      if (!shared_->has_ready) return false;
      shared_->has_ready = false;
      std::swap(taken_, shared_->ready);
    }
    return surface.Copy(taken_);
  }

 private:
  struct Shared {
    std::mutex lock;
    std::unique_ptr<OverlayMovie> movie;  // the worker's alone once it runs
    bool stop = false;
    bool busy = false;  // a frame is asked for and not yet drawn
    int64_t wanted = 0;
    SIZE size{};
    swf::View view;
    swf::Canvas ready;  // the newest drawn frame
    bool has_ready = false;
    bool failed = false;
    com::UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    com::UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  };

  static void RunGuarded(Shared& s) noexcept {
    try {
      Run(s);
    } catch (...) {
      try {
        std::lock_guard<std::mutex> hold(s.lock);
        s.failed = true;
      } catch (...) {
      }
      SetEvent(s.done.get());
    }
  }

  static void Run(Shared& s) {
    swf::MoviePlayer& player = *s.movie->player;
    player.Rewind();
    int64_t current = 0;
    swf::Canvas work;
    for (;;) {
      WaitForSingleObject(s.wake.get(), INFINITE);
      int64_t wanted;
      SIZE size;
      swf::View view;
      {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.stop) return;
        if (!s.busy) continue;
        wanted = s.wanted;
        size = s.size;
        view = s.view;
      }
      for (; current < wanted; ++current) player.NextFrame();
      if (work.width != size.cx || work.height != size.cy) work = swf::Canvas(size.cx, size.cy);
      player.Render(work, view, /*transparent=*/true);
      {
        std::lock_guard<std::mutex> hold(s.lock);
        std::swap(work, s.ready);
        s.has_ready = true;
        s.busy = false;
      }
      SetEvent(s.done.get());
    }
  }

  std::shared_ptr<Shared> shared_;
  swf::Canvas taken_;  // the frame last taken, the window thread's alone
};

// ---- One overlay thread's mailbox ---------------------------------------------------

enum class Outcome { Ended, Replaced, Stopped };

// Shared by the controller (on callers' threads) and one overlay thread.
struct Session {
  std::mutex lock;
  std::unique_ptr<OverlayMovie> pending;  // the movie to show next
  bool stop = false;                      // CloseFlash asked to end
  bool open = true;                       // the thread still takes movies
  com::UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};

  // The next movie, or null when the thread is to end (it then takes no more).
  std::unique_ptr<OverlayMovie> Next() {
    std::lock_guard<std::mutex> hold(lock);
    if (stop || !pending) {
      open = false;
      return nullptr;
    }
    return std::move(pending);
  }

  // Why the current movie has to end, if it has to.
  std::optional<Outcome> Interruption() {
    std::lock_guard<std::mutex> hold(lock);
    if (stop) return Outcome::Stopped;
    if (pending) return Outcome::Replaced;
    return std::nullopt;
  }

  void Shut() {
    std::lock_guard<std::mutex> hold(lock);
    open = false;
    pending.reset();
  }
};

// Handles the thread's window messages; false when the thread was told to quit.
bool PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    DispatchMessageW(&msg);
  }
  return true;
}

// Waits for `signal` (the frame timer, or the first frame drawn) while answering the
// session's signal and the window's messages. Returns why the movie has to end, if
// it has to; *signalled tells whether `signal` was set.
std::optional<Outcome> Wait(Session& session, OverlayWindow& window, HANDLE signal, bool* signalled) {
  *signalled = false;
  HANDLE waits[] = {session.wake.get(), signal};
  DWORD woke = MsgWaitForMultipleObjectsEx(2, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (woke == WAIT_OBJECT_0) return session.Interruption();
  if (woke == WAIT_OBJECT_0 + 1) {
    *signalled = true;
    return std::nullopt;
  }
  if (woke == WAIT_OBJECT_0 + 2) {
    if (!PumpMessages() || window.close_requested()) return Outcome::Stopped;
    return std::nullopt;
  }
  return Outcome::Stopped;
}

Outcome PlayMovie(OverlayWindow& window, std::unique_ptr<OverlayMovie> movie, Session& session) {
  const swf::Rect stage = movie->player->movie().info.frame;
  const int64_t frames = movie->player->frame_count();
  const bool loop = movie->loop;
  FrameClock clock(movie->player->movie().info.fps());
  window.SetTitle(movie->title);
  SIZE size = window.Place(stage);
  swf::View view = swf::FitView(stage, size.cx, size.cy);
  FrameWorker worker(std::move(movie));

  // The first frame, shown as soon as it is drawn.
  worker.RequestIfIdle(0, size, view);
  for (bool drawn = false; !drawn;)
    if (std::optional<Outcome> end = Wait(session, window, worker.done(), &drawn)) return *end;
  if (worker.failed() || !window.Present(worker)) return Outcome::Stopped;

  clock.Rebase(0);
  const int64_t max_lag = int64_t(clock.fps()) * 2;  // frames; beyond that the schedule restarts
  int64_t next = 1;  // the frame the next tick is for
  if (loop || next < frames) worker.RequestIfIdle(next, size, view);
  for (;;) {
    clock.Arm(next);
    bool tick = false;
    if (std::optional<Outcome> end = Wait(session, window, clock.timer(), &tick)) return *end;
    if (window.moved()) {
      size = window.Place(stage);
      view = swf::FitView(stage, size.cx, size.cy);
    }
    if (!tick) continue;

    int64_t due = clock.Due();
    if (!loop && due >= frames) return Outcome::Ended;
    if (due - next > max_lag) {
      clock.Rebase(next);
      due = next;
    }
    if (worker.failed() || !window.Present(worker)) return Outcome::Stopped;  // the frame drawn ahead
    next = std::max(due, next) + 1;
    if (loop || next < frames) worker.RequestIfIdle(next, size, view);
  }
}

// The overlay thread's work: movies one after another in one window, until one
// ends with nothing after it, or the overlay is closed.
void RunSession(Session& session) noexcept {
  try {
    WindowClass window_class;
    std::unique_ptr<OverlayWindow> window;
    while (std::unique_ptr<OverlayMovie> movie = session.Next()) {
      if (!window) {
        window = std::make_unique<OverlayWindow>();
        if (!window->Create(movie->title)) break;
      }
      // A movie that ended, or stopped by itself (its window closed, drawing failed),
      // takes its window with it; whether another follows is the mailbox's to say,
      // under its lock, so a PlayFlash that came meanwhile is never dropped.
      if (PlayMovie(*window, std::move(movie), session) != Outcome::Replaced) window.reset();
    }
  } catch (...) {
    // No memory or no thread for the frames: the overlay ends.
  }
  try {
    session.Shut();
  } catch (...) {
  }
}

// ---- The process's overlay ----------------------------------------------------------

// Waits for `handle` while answering messages that other threads send to this
// thread's windows (so that a window change on the overlay thread that notifies a
// window of the caller's cannot wait for us while we wait for it). Posted messages
// stay queued: the caller sees no re-entrant input.
void WaitHandlingSentMessages(HANDLE handle, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeout_ms) return;
    DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, timeout_ms - elapsed, QS_SENDMESSAGE, 0);
    if (woke != WAIT_OBJECT_0 + 1) return;  // ended, timed out or failed
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Callers' side. `control_` orders the callers; the overlay thread never takes it,
// so waiting for the thread under it cannot deadlock.
class Controller {
 public:
  void Play(std::unique_ptr<OverlayMovie> movie) {
    std::lock_guard<std::mutex> hold(control_);
    if (session_) {
      std::lock_guard<std::mutex> mailbox(session_->lock);
      if (session_->open && !session_->stop) {
        session_->pending = std::move(movie);
        SetEvent(session_->wake.get());
        return;
      }
    }
    Join();  // a thread that is ending by itself
    Start(std::move(movie));
  }

  void Close() {
    std::lock_guard<std::mutex> hold(control_);
    if (!session_) return;
    {
      std::lock_guard<std::mutex> mailbox(session_->lock);
      session_->stop = true;
      session_->pending.reset();
    }
    SetEvent(session_->wake.get());
    Join();
  }

  // Module unload: the thread has ended (it held a reference to the module).
  void Forget() noexcept {
    thread_.reset();
    session_.reset();
  }

 private:
  void Start(std::unique_ptr<OverlayMovie> movie) {
    auto session = std::make_shared<Session>();
    if (!session->wake) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create the overlay's event");
    session->pending = std::move(movie);
    thread_ = StartModuleThread([session] { RunSession(*session); });
    session_ = std::move(session);
  }

  void Join() {
    if (thread_) WaitHandlingSentMessages(thread_.get(), kThreadEndWaitMs);
    thread_.reset();
    session_.reset();
  }

  std::mutex control_;
  std::shared_ptr<Session> session_;
  com::UniqueHandle thread_;
};

// Never destroyed at process exit: by then the overlay thread may have been cut off
// anywhere, and nothing may wait for it or take its locks.
Controller* g_controller = nullptr;
std::once_flag g_controller_made;

Controller& TheController() {
  std::call_once(g_controller_made, [] { g_controller = new Controller; });
  return *g_controller;
}

}  // namespace

void PlayInOverlay(std::unique_ptr<OverlayMovie> movie) { TheController().Play(std::move(movie)); }

void CloseOverlay() { TheController().Close(); }

void ForgetOverlayAtUnload() noexcept {
  if (!g_controller) return;
  g_controller->Forget();
  delete g_controller;
  g_controller = nullptr;
}

}  // namespace player
