// The overlay's DPI awareness: its thread is per-monitor aware, so its windows cover
// the work area in the screen's own pixels, while the host's threads and the process
// keep the awareness they had. The test's own thread plays the unaware host: it
// calls PlayFlash unaware, and reads the screen per-monitor aware only to measure.
// Run at 96 dpi (player_dpi_test) and at 144 (player_dpi144_test), where an unaware
// thread is told a work area of two thirds the screen's pixels. Wine 8 starts every
// process per-monitor aware (whatever its manifest says; the process's awareness
// cannot be set again), so there the overlay's thread would be per-monitor aware
// without the player's doing; on Windows, where a program without a manifest is
// unaware, the overlay's checks tell a thread that sets its own awareness from one
// that does not. The helper's own case shows that everywhere.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dpi_awareness.h"
#include "support.h"
#include "testkit.h"
#include "win/handles.h"

using namespace wrentest;

namespace {

void Start() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
TESTKIT_ON_START(Start);

// ---- The system's DPI functions (Windows 10 1607 and later), as the player takes them

enum Awareness { kInvalid = -1, kUnaware = 0, kSystemAware = 1, kPerMonitorAware = 2 };
HANDLE Context(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
const intptr_t kUnawareContext = -1, kPerMonitorContext = -3, kPerMonitorV2Context = -4;

struct DpiApi {
  HANDLE(WINAPI* get_thread)() = nullptr;
  HANDLE(WINAPI* set_thread)(HANDLE) = nullptr;
  HANDLE(WINAPI* get_window)(HWND) = nullptr;
  int(WINAPI* awareness)(HANDLE) = nullptr;
  BOOL(WINAPI* equal)(HANDLE, HANDLE) = nullptr;

  DpiApi() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    Take(user32, "GetThreadDpiAwarenessContext", get_thread);
    Take(user32, "SetThreadDpiAwarenessContext", set_thread);
    Take(user32, "GetWindowDpiAwarenessContext", get_window);
    Take(user32, "GetAwarenessFromDpiAwarenessContext", awareness);
    Take(user32, "AreDpiAwarenessContextsEqual", equal);
  }
  bool complete() const { return get_thread && set_thread && get_window && awareness && equal; }
  int ThreadAwareness() const { return awareness(get_thread()); }
  // Which per-monitor context `context` is: "version 2", "version 1", or empty.
  std::string PerMonitorVersion(HANDLE context) const {
    if (equal(context, Context(kPerMonitorV2Context))) return "version 2";
    if (equal(context, Context(kPerMonitorContext))) return "version 1";
    return std::string();
  }

 private:
  template <typename F>
  static void Take(HMODULE module, const char* name, F& fn) {
    fn = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  }
};

const DpiApi& Api() {
  static const DpiApi api;
  return api;
}

// The test thread at `context` (per-monitor: version 2, else version 1) while it
// lives; its awareness before comes back after.
class ThreadAt {
 public:
  explicit ThreadAt(intptr_t context) {
    if (!Api().set_thread) return;
    previous_ = Api().set_thread(Context(context));
    if (!previous_ && context == kPerMonitorV2Context) previous_ = Api().set_thread(Context(kPerMonitorContext));
  }
  ~ThreadAt() {
    if (previous_) Api().set_thread(previous_);
  }
  ThreadAt(const ThreadAt&) = delete;
  ThreadAt& operator=(const ThreadAt&) = delete;
  bool set() const { return previous_ != nullptr; }

 private:
  HANDLE previous_ = nullptr;
};

// The awareness a new thread of this process starts with: the process's.
int NewThreadAwareness() {
  struct Probe {
    static DWORD WINAPI Run(void* out) {
      *static_cast<int*>(out) = Api().ThreadAwareness();
      return 0;
    }
  };
  int seen = kInvalid;
  win::UniqueHandle thread(CreateThread(nullptr, 0, &Probe::Run, &seen, 0, nullptr));
  if (!thread || WaitForSingleObject(thread.get(), 10000) != WAIT_OBJECT_0) return kInvalid;
  return seen;
}

// The overlay's windows: the one of its class and the visible ones it owns.
std::vector<HWND> OverlayWindows(HWND overlay) {
  struct Walk {
    HWND owner;
    std::vector<HWND> found;
    static BOOL CALLBACK Visit(HWND hwnd, LPARAM self) {
      Walk* walk = reinterpret_cast<Walk*>(self);
      if (GetWindow(hwnd, GW_OWNER) == walk->owner && IsWindowVisible(hwnd)) walk->found.push_back(hwnd);
      return TRUE;
    }
  };
  Walk walk{overlay, {overlay}};
  EnumWindows(&Walk::Visit, reinterpret_cast<LPARAM>(&walk));
  return walk.found;
}

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + " (" + std::to_string(r.right - r.left) + " x " +
         std::to_string(r.bottom - r.top) + ")";
}

RECT WorkAreaOf(HWND front) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(front, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

// What the overlay covers, read in the screen's pixels (the test thread per-monitor
// aware for the reading, unaware again after): the work area of the monitor with the
// window in front, and the box of the overlay's windows (the visible ones it owns, or
// the overlay window itself when it owns none).
struct Physical {
  RECT work{};
  RECT overlay{};
  int dpi = 0;
};
Physical ReadPhysical(HWND overlay, HWND front) {
  const ThreadAt aware(kPerMonitorV2Context);
  Physical p;
  p.work = WorkAreaOf(front);
  HDC screen = GetDC(nullptr);
  p.dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  const std::vector<HWND> windows = OverlayWindows(overlay);
  bool any = false;
  for (size_t i = windows.size() > 1 ? 1 : 0; i < windows.size(); ++i) {
    RECT r{};
    if (!GetWindowRect(windows[i], &r)) continue;
    if (!any) p.overlay = r;
    else UnionRect(&p.overlay, &p.overlay, &r);
    any = true;
  }
  return p;
}

// The movie's stage (550 x 400) as the overlay fits it into `work`: the largest
// centred rectangle of its proportions; `scale` screen pixels to the stage's pixel.
RECT StageIn(const RECT& work, double* scale) {
  const LONG work_w = work.right - work.left, work_h = work.bottom - work.top;
  *scale = std::min(work_w / 550.0, work_h / 400.0);
  const LONG w = LONG(550 * *scale + 0.5), h = LONG(400 * *scale + 0.5);
  const LONG left = work.left + (work_w - w) / 2, top = work.top + (work_h - h) / 2;
  return RECT{left, top, left + w, top + h};
}

bool Within(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom && inner.right > inner.left && inner.bottom > inner.top;
}

bool OverlayShown() {
  HWND h = FindOverlay();
  return h && IsWindowVisible(h);
}

}  // namespace

TEST_CASE("PerMonitorThread makes only its own thread per-monitor aware while it lives") {
  const DpiApi& api = Api();
  if (!api.complete()) {
    // No thread awareness in this system: the helper leaves everything as it is.
    wren::PerMonitorThread aware;
    CHECK(!aware.applied());
    SKIP("the system has no thread DPI awareness");
  }
  const ThreadAt unaware(kUnawareContext);  // the host's thread, unaware
  REQUIRE(unaware.set());
  REQUIRE_EQ(api.ThreadAwareness(), int(kUnaware));
  const int process_before = NewThreadAwareness();
  {
    const wren::PerMonitorThread aware;
    CHECK(aware.applied());
    CHECK_EQ(api.ThreadAwareness(), int(kPerMonitorAware));
    const std::string version = api.PerMonitorVersion(api.get_thread());
    CHECK(!version.empty());
    testkit::note("the thread is per-monitor aware, " + version);
    // A window made now is per-monitor aware, and stays so after the thread went back.
    win::UniqueWindow window(CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                             nullptr, GetModuleHandleW(nullptr), nullptr));
    REQUIRE(window);
    CHECK_EQ(api.awareness(api.get_window(window.get())), int(kPerMonitorAware));
    CHECK_EQ(NewThreadAwareness(), process_before);  // the process's own is untouched
    {
      // Nested, as a thread that is per-monitor aware already: back to per-monitor.
      const wren::PerMonitorThread again;
      CHECK(again.applied());
    }
    CHECK_EQ(api.ThreadAwareness(), int(kPerMonitorAware));
  }
  CHECK_EQ(api.ThreadAwareness(), int(kUnaware));
  CHECK_EQ(NewThreadAwareness(), process_before);
}

TEST_CASE("the overlay is per-monitor aware and covers the work area in the screen's pixels; the host stays unaware") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"A.dll", MakeMovie({60, 30}));
  const DpiApi& api = Api();
  const bool aware_api = api.complete();
  if (!aware_api) testkit::note("the system has no thread DPI awareness: only the overlay's place is checked");

  // The host: its thread unaware (as Excel's is, unless it declares otherwise).
  std::optional<ThreadAt> unaware;
  int process_before = kInvalid;
  if (aware_api) {
    unaware.emplace(kUnawareContext);
    REQUIRE(unaware->set());
    process_before = NewThreadAwareness();
    testkit::note("a new thread of this process starts " +
                  std::string(process_before == kPerMonitorAware ? "per-monitor aware"
                              : process_before == kSystemAware   ? "system aware"
                              : process_before == kUnaware       ? "unaware"
                                                                 : "with no awareness"));
  }
  struct NoOverlayAfter {
    ~NoOverlayAfter() {
      CloseFlash();
      OverlayGone();
    }
  } cleanup;

  FocusWindow focus;
  const RECT told = WorkAreaOf(focus.get());  // what the host's thread is told
  REQUIRE_EQ(PlayFlash(movie, 1).hr, S_OK);
  REQUIRE(WaitUntil(OverlayShown));
  HWND overlay = FindOverlay();

  if (aware_api) {
    // Every window of the overlay is per-monitor aware.
    std::string versions;
    bool all = true;
    for (HWND w : OverlayWindows(overlay)) {
      const HANDLE context = api.get_window(w);
      const std::string version = api.PerMonitorVersion(context);
      if (!CHECK_EQ(api.awareness(context), int(kPerMonitorAware)) || !CHECK(!version.empty())) {
        all = false;
        break;
      }
      if (versions.find(version) == std::string::npos) versions += (versions.empty() ? "" : ", ") + version;
    }
    if (all) testkit::note("the overlay's windows are per-monitor aware, " + versions);
    // Nothing of it reached the host's thread or the process.
    CHECK_EQ(api.ThreadAwareness(), int(kUnaware));
    CHECK_EQ(NewThreadAwareness(), process_before);
  }

  // In the screen's pixels: within the work area, and on the stage fitted into that
  // work area, as large as it is at 96 dpi: the square (rows 100 to 200 of the
  // stage's 400, 100 wide from the left edge on) is covered where it is drawn there.
  Physical p;
  RECT stage{};
  double scale = 0;
  auto placed = [&] {
    p = ReadPhysical(overlay, focus.get());
    stage = StageIn(p.work, &scale);
    return Within(p.overlay, p.work) && Within(p.overlay, stage) && p.overlay.top <= stage.top + LONG(100 * scale) &&
           p.overlay.bottom >= stage.top + LONG(200 * scale) && p.overlay.right >= stage.left + LONG(100 * scale);
  };
  CHECK(WaitUntil(placed));
  testkit::note("at " + std::to_string(p.dpi) + " dpi: work area " + Show(p.work) + " (an unaware thread is told " +
                Show(told) + "), stage " + Show(stage) + ", overlay " + Show(p.overlay));
  if (aware_api) CHECK_EQ(api.ThreadAwareness(), int(kUnaware));  // back after the reading

  CHECK_EQ(CloseFlash().hr, S_OK);
  CHECK(OverlayGone());
}
