// The overlay's life as the add-in and the user see it: it appears with the right
// styles over the work area, a second movie replaces the first, it closes by itself
// after a movie played once, plays on after its instance is gone, and goes soon after
// CloseFlash from any instance, which returns without waiting for it, wherever in a
// frame or in the making of the window the close comes; a movie played right after a
// close shows at once, and once the closed one is gone it is the only window. The
// overlay keeps the module loaded while it lives (a closing one too), leaves no thread
// behind, and lets a process exit cleanly while it plays or closes.
#include <windows.h>

#include <cstdlib>

#include "support.h"
#include "testkit.h"
#include "win/handles.h"

#ifndef TESSALY_DATA_DIR
#define TESSALY_DATA_DIR L""
#endif

using namespace wrentest;

namespace {

const wchar_t kChildFlag[] = L"--exit-while";

// The child of the process-exit test: plays a looping movie and exits while it plays
// (`closing` false), or right after CloseFlash, while the overlay's thread is still
// taking its window down.
void ExitWhile(const std::wstring& movie, bool closing) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  com::Ptr<IDispatch> player = NewPlayer();
  if (!player) std::exit(2);
  BSTR path = SysAllocString(movie.c_str());
  CallResult r = Call(player.get(), L"PlayFlash", {I2(1), Str(path)});
  if (r.hr != S_OK) std::exit(3);
  if (!WaitUntil([] { return FindOverlay() && IsWindowVisible(FindOverlay()); })) std::exit(4);
  if (closing) {
    if (Call(player.get(), L"CloseFlash", {}).hr != S_OK) std::exit(5);
    std::exit(0);  // the instance lives, the overlay's thread is closing
  }
  Sleep(200);
  std::exit(0);  // the instance and the overlay are still alive
}

void Start() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc >= 4 && std::wstring(argv[1]) == kChildFlag) ExitWhile(argv[3], std::wstring(argv[2]) == L"closing");
  if (argv) LocalFree(argv);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}
TESTKIT_ON_START(Start);

// A visible ordinary window in front, as the worksheet window is.
class FocusWindow {
 public:
  FocusWindow() {
    hwnd_.reset(CreateWindowExW(0, L"STATIC", L"Worksheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    SetForegroundWindow(hwnd_.get());
    Pump();
  }
  HWND get() const { return hwnd_.get(); }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

 private:
  win::UniqueWindow hwnd_;
};

bool OverlayShown() {
  HWND h = FindOverlay();
  return h && IsWindowVisible(h);
}

bool TitleIs(const std::wstring& title) {
  HWND h = FindOverlay();
  return h && TitleOf(h) == title;
}

// Each test ends with no overlay, whatever happened in it.
struct NoOverlayAfter {
  ~NoOverlayAfter() {
    CloseFlash();
    OverlayGone();
  }
};

// A movie played once and closed, so that what Wine makes on first use (threads of its
// own) is there before a test counts the threads.
void WarmUp(const std::wstring& movie) {
  PlayFlash(movie, 1);
  WaitUntil(OverlayShown);
  CloseFlash();
  OverlayGone();
}

// Waits (up to 10 s) for the threads of this process to be no more than `before` and
// one that Wine may have started meanwhile; notes the count when they are not.
bool ThreadsBackTo(int before) {
  int now = 0;
  const bool back = WaitUntil([&] { return (now = ThreadsOfThisProcess()) <= before + 1; }, 10000);
  if (!back) testkit::note("threads " + std::to_string(before) + " before, " + std::to_string(now) + " now");
  return back;
}

}  // namespace

TEST_CASE("PlayFlash shows a layered click-through topmost tool window over the work area, without focus") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"A.dll", MakeMovie({60, 30}));
  FocusWindow focus;
  HWND front = GetForegroundWindow();

  CallResult r = PlayFlash(movie, 1);
  REQUIRE_EQ(r.hr, S_OK);
  REQUIRE(WaitUntil(OverlayShown));
  HWND overlay = FindOverlay();

  const LONG ex = GetWindowLongW(overlay, GWL_EXSTYLE);
  const LONG wanted = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  CHECK_EQ(ex & wanted, wanted);
  CHECK_EQ(ex & WS_EX_APPWINDOW, 0L);
  CHECK(GetWindow(overlay, GW_OWNER) == nullptr);
  CHECK(TitleOf(overlay) == L"A.dll");

  // Over the work area, on the largest centred rectangle of the movie's 550:400
  // there, and only over the part of it that holds anything: the tiles the square
  // covers (it slides along the stage's upper half; its lower half stays empty).
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(front, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT work = info.rcWork;
  const LONG work_w = work.right - work.left, work_h = work.bottom - work.top;
  const double scale = std::min(work_w / 550.0, work_h / 400.0);
  const LONG w = LONG(550 * scale + 0.5), h = LONG(400 * scale + 0.5);
  const RECT fitted{work.left + (work_w - w) / 2, work.top + (work_h - h) / 2, work.left + (work_w - w) / 2 + w,
                    work.top + (work_h - h) / 2 + h};
  RECT rc{};
  auto placed = [&] {
    GetWindowRect(overlay, &rc);
    const LONG dx = rc.left - fitted.left, dy = rc.top - fitted.top;
    return rc.left >= fitted.left && rc.top >= fitted.top && rc.right <= fitted.right && rc.bottom <= fitted.bottom &&
           dx % 64 == 0 && dy % 64 == 0 && rc.right > rc.left && rc.bottom > rc.top &&
           rc.top <= fitted.top + LONG(100 * scale) && rc.bottom >= fitted.top + LONG(200 * scale) &&
           rc.bottom <= fitted.top + LONG(200 * scale) + 64;
  };
  CHECK(WaitUntil(placed));
  if (!placed())
    testkit::note("window " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "-" +
                  std::to_string(rc.right) + "," + std::to_string(rc.bottom) + " on the stage " +
                  std::to_string(fitted.left) + "," + std::to_string(fitted.top) + "-" + std::to_string(fitted.right) +
                  "," + std::to_string(fitted.bottom));

  // Clicks go through it, and it never took the focus.
  POINT centre{(info.rcWork.left + info.rcWork.right) / 2, (info.rcWork.top + info.rcWork.bottom) / 2};
  CHECK_EQ(SendMessageW(overlay, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), LRESULT(HTTRANSPARENT));
  CHECK(GetForegroundWindow() == front);
  CHECK(GetActiveWindow() != overlay);

  CHECK_EQ(CloseFlash().hr, S_OK);
  CHECK(OverlayGone());
}

TEST_CASE("a second PlayFlash replaces the first movie in the same single overlay") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring a = folder.Write(L"A.dll", MakeMovie({60, 30}));
  const std::wstring b = folder.Write(L"B.dll", MakeMovie({60, 30, 320, 240, swf::Compression::Zlib}));

  REQUIRE_EQ(PlayFlash(a, 1).hr, S_OK);
  REQUIRE(WaitUntil([] { return TitleIs(L"A.dll"); }));
  REQUIRE_EQ(PlayFlash(b, 1).hr, S_OK);
  int most = 0;
  bool switched = WaitUntil([&] {
    most = std::max(most, CountOverlays());
    return TitleIs(L"B.dll");
  });
  CHECK(switched);
  CHECK_EQ(most, 1);
  CHECK_EQ(CountOverlays(), 1);

  // The way the effects do it: CloseFlash, then PlayFlash, on one instance. The new
  // movie starts while the closed one's window may still be going; once it is gone,
  // one window shows the new movie.
  com::Ptr<IDispatch> player = NewPlayer();
  BSTR path = SysAllocString(a.c_str());
  CHECK_EQ(Call(player.get(), L"CloseFlash", {}).hr, S_OK);
  CHECK_EQ(Call(player.get(), L"PlayFlash", {I2(0), Str(path)}).hr, S_OK);
  SysFreeString(path);
  CHECK(WaitUntil([] { return CountOverlays() == 1 && OverlayVisible(L"A.dll"); }, 10000));
}

TEST_CASE("a movie played once closes the overlay after its last frame and lets the module go") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"short.swf", MakeMovie({12, 24}));  // half a second
  DWORD started = GetTickCount();
  REQUIRE_EQ(PlayFlash(movie, 0).hr, S_OK);
  CHECK_EQ(CanUnloadNow(), S_FALSE);  // the overlay holds the module from the start
  CHECK(WaitUntil(OverlayShown, 2000));
  CHECK(WaitUntil([] { return FindOverlay() == nullptr; }, 5000));
  DWORD lasted = GetTickCount() - started;
  testkit::note("12 frames at 24 fps played in " + std::to_string(lasted) + " ms");
  CHECK(lasted >= 400);
  CHECK(WaitUntil([] { return CanUnloadNow() == S_OK; }, 2000));
  CHECK_EQ(CloseFlash().hr, S_OK);  // nothing left to close
}

TEST_CASE("the overlay plays on after its instance is released; CloseFlash on another instance closes it") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"C.dll", MakeMovie({60, 30}));
  {
    com::Ptr<IDispatch> player = NewPlayer();
    BSTR path = SysAllocString(movie.c_str());
    CHECK_EQ(Call(player.get(), L"PlayFlash", {I2(0), Str(path)}).hr, S_OK);
    SysFreeString(path);
  }
  REQUIRE(WaitUntil(OverlayShown));
  Sleep(300);
  CHECK(OverlayShown());
  CHECK_EQ(CanUnloadNow(), S_FALSE);

  CHECK_EQ(CloseFlash().hr, S_OK);
  CHECK(OverlayGone());
  CHECK(WaitUntil([] { return CanUnloadNow() == S_OK; }, 10000));
}

TEST_CASE("CloseFlash with nothing playing succeeds; one right after PlayFlash leaves no window, never shows one") {
  CHECK_EQ(CloseFlash().hr, S_OK);
  CHECK_EQ(CloseFlash().hr, S_OK);
  ScratchFolder folder;
  const std::wstring a = folder.Write(L"a.swf", MakeMovie({30, 30}));
  const std::wstring b = folder.Write(L"b.swf", MakeMovie({30, 30}));
  WarmUp(a);
  const int threads_before = ThreadsOfThisProcess();
  for (int i = 0; i < 20; ++i) {  // the overlay thread is still making its window, or about to
    CHECK_EQ(PlayFlash(a, short(i % 2)).hr, S_OK);
    if (i % 3 == 0) CHECK_EQ(PlayFlash(b, 1).hr, S_OK);
    const bool shown_before = OverlayVisible();
    CHECK_EQ(CloseFlash().hr, S_OK);
    // Watched closely until it is gone: a window not shown by the close is never shown
    // after it, and the module cannot be let go while a window is left.
    bool shown_after = false, unloadable_with_window = false;
    const DWORD start = GetTickCount();
    bool gone = false;
    while (!gone && GetTickCount() - start < 10000) {
      const bool unloadable = CanUnloadNow() == S_OK;
      const int windows = CountOverlays();
      shown_after |= !shown_before && OverlayVisible();
      unloadable_with_window |= unloadable && windows > 0;
      gone = windows == 0;
      if (!gone) Sleep(1);
    }
    const std::string round = "round " + std::to_string(i);
    if (!CHECK(gone)) testkit::note(round + ": a window is left");
    if (!CHECK(!shown_after)) testkit::note(round + ": the window showed after CloseFlash");
    if (!CHECK(!unloadable_with_window)) testkit::note(round + ": unloadable while a window lives");
  }
  CHECK(ThreadsBackTo(threads_before));
  CHECK(WaitUntil([] { return CanUnloadNow() == S_OK; }, 10000));
}

TEST_CASE("CloseFlash then PlayFlash on one instance, again and again: the last movie shows alone, no thread is left") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring names[] = {L"A.dll", L"B.dll"};
  const std::wstring movies[] = {folder.Write(names[0], MakeMovie({60, 30})),
                                 folder.Write(names[1], MakeMovie({60, 30, 320, 240}))};
  WarmUp(movies[0]);
  const int threads_before = ThreadsOfThisProcess();
  // Where in the closed overlay's life the next effect comes: while its window is
  // made, during its first frames, once it shows.
  struct Pace {
    const char* when;
    DWORD pause_ms;
    bool until_shown;
  };
  const Pace paces[] = {{"while the window is made", 0, false}, {"in the first frames", 15, false},
                        {"once shown", 0, true}};
  for (const Pace& pace : paces) {
    const int rounds = 12;
    int not_shown = 0;
    for (int i = 0; i < rounds; ++i) {
      com::Ptr<IDispatch> player = NewPlayer();
      BSTR path = SysAllocString(movies[i % 2].c_str());
      CHECK_EQ(Call(player.get(), L"CloseFlash", {}).hr, S_OK);
      CHECK_EQ(Call(player.get(), L"PlayFlash", {I2(1), Str(path)}).hr, S_OK);
      SysFreeString(path);
      if (pace.until_shown) not_shown += !WaitUntil([&] { return OverlayVisible(names[i % 2]); }, 10000);
      else Sleep(pace.pause_ms);
    }
    CHECK_EQ(not_shown, 0);
    const std::wstring& last = names[(rounds - 1) % 2];
    if (!CHECK(WaitUntil([&] { return CountOverlays() == 1 && OverlayVisible(last); }, 10000)))
      testkit::note(std::string(pace.when) + ": " + std::to_string(CountOverlays()) + " windows");
  }
  CHECK_EQ(CloseFlash().hr, S_OK);
  CHECK(OverlayGone());
  CHECK(ThreadsBackTo(threads_before));
}

TEST_CASE("the overlay keeps the module loaded while it lives or closes; the module unloads after it ends") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"D.dll", MakeMovie({60, 30}));
  const std::wstring path = WrenPath();
  // Ended through its window (no instance needed), or by CloseFlash with the last
  // reference of ours let go at once, while the overlay's thread takes its window down.
  for (const bool by_close : {false, true}) {
    const std::string how = by_close ? "CloseFlash: " : "WM_CLOSE: ";
    REQUIRE_EQ(PlayFlash(movie, 1).hr, S_OK);
    REQUIRE(WaitUntil(OverlayShown));
    if (by_close) {
      CHECK_EQ(CloseFlash().hr, S_OK);
      DropWren();
    } else {
      DropWren();  // no reference of ours is left: only the overlay's
      Sleep(200);
      if (!CHECK(GetModuleHandleW(path.c_str()) != nullptr)) testkit::note(how + "unloaded while it plays");
      CHECK(OverlayShown());
      PostMessageW(FindOverlay(), WM_CLOSE, 0, 0);
    }
    if (!CHECK(OverlayGone())) testkit::note(how + "a window is left");
    if (!CHECK(WaitUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, 10000)))
      testkit::note(how + "the module stays loaded");
    REQUIRE(Wren() != nullptr);  // loaded again for what follows
  }
  CHECK_EQ(CloseFlash().hr, S_OK);
}

TEST_CASE("a process that exits while the overlay plays, or right after CloseFlash while it closes, ends cleanly") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"E.dll", MakeMovie({60, 30}));
  wchar_t self[MAX_PATH * 2];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  for (const wchar_t* when : {L"playing", L"closing"}) {
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" " + kChildFlag + L" " + when + L" \"" + movie + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    REQUIRE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    win::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    DWORD waited = WaitForSingleObject(process.get(), 30000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.get(), &code);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.get(), 99);
    const std::string label = Narrow(when) + ": exit code " + std::to_string(code);
    if (!CHECK_EQ(waited, DWORD(WAIT_OBJECT_0)) || !CHECK_EQ(code, 0u)) testkit::note(label);
    CHECK(OverlayGone());
  }
}

TEST_CASE("every effect movie plays in the overlay under its own name") {
  NoOverlayAfter cleanup;
  const std::wstring dir = std::wstring(L"Z:") + TESSALY_DATA_DIR;
  int played = 0;
  for (wchar_t letter = L'A'; letter <= L'M'; ++letter) {
    const std::wstring name = std::wstring(1, letter) + L".dll";
    if (GetFileAttributesW((dir + L"\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    CallResult r = PlayFlash(dir + L"\\" + name, 0);
    if (!CHECK_EQ(r.hr, S_OK)) testkit::note(Narrow(name) + ": " + Narrow(r.description));
    if (!CHECK(WaitUntil([&] { return TitleIs(name); }))) testkit::note(Narrow(name) + " did not show");
    CHECK(CountOverlays() <= 1);
    ++played;
  }
  if (played == 0) SKIP("no effect movies in " + Narrow(dir));
  testkit::note(std::to_string(played) + " effect movies played");
}

TEST_CASE("CloseFlash at any point of the frames' hand-over: the window goes, and the next movie plays meanwhile") {
  NoOverlayAfter cleanup;
  // An effect that changes most of the stage every frame hands over large patches;
  // without the effects, a made movie. Two copies by two names tell the closed
  // overlay's window from the next one's.
  ScratchFolder folder;
  const std::wstring effect = std::wstring(L"Z:") + TESSALY_DATA_DIR + L"\\E.dll";
  const std::vector<uint8_t> bytes = GetFileAttributesW(effect.c_str()) != INVALID_FILE_ATTRIBUTES
                                         ? ReadFileBytes(effect)
                                         : MakeMovie({120, 30, 1200, 900});
  const std::wstring names[] = {L"E1.dll", L"E2.dll"};
  const std::wstring movies[] = {folder.Write(names[0], bytes), folder.Write(names[1], bytes)};
  WarmUp(movies[0]);
  const int threads_before = ThreadsOfThisProcess();
  for (int round = 0; round < 8; ++round) {
    const std::wstring& name = names[round % 2];
    const std::string label = "round " + std::to_string(round);
    // Played while the window of the round before may still be going.
    REQUIRE_EQ(PlayFlash(movies[round % 2], 1).hr, S_OK);
    if (!CHECK(WaitUntil([&] { return OverlayVisible(name); }, 10000))) testkit::note(label + ": not shown");
    Sleep(DWORD(5 * round));  // somewhere in a frame: drawing, copying or handing over
    CHECK_EQ(CloseFlash().hr, S_OK);
    if (round % 2 == 1) {
      // Left to itself, the closed window goes.
      if (!CHECK(OverlayGone())) testkit::note(label + ": a window is left");
    }
  }
  CHECK(OverlayGone());
  // The threads that were stopped end by themselves and let the module go.
  CHECK(ThreadsBackTo(threads_before));
  CHECK(WaitUntil([] { return CanUnloadNow() == S_OK; }, 10000));
}
