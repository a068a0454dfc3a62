// The overlay's life as the add-in and the user see it: it appears with the right
// styles over the work area, a second movie replaces the first, it closes by itself
// after a movie played once, plays on after its instance is gone, and goes soon after
// CloseFlash from any instance, which returns without waiting for it, wherever in a
// frame or in the making of the window the close comes; a movie played right after a
// close shows at once, and once the closed one is gone it is the only window. The
// overlay keeps the module loaded while it lives (a closing one too), leaves no thread
// behind, and lets a process exit cleanly while it plays or closes.
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "overlay_counters.h"
#include "support.h"
#include "swf/reader.h"
#include "swf/render.h"
#include "swf/writer.h"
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


// A movie that moves, then holds still: a translucent disc-like square and an opaque
// bar cross tile edges for `moving` frames, and the picture stays for the rest of its
// `frames` (the overlay is then looked at while the movie holds).
std::vector<uint8_t> SettlingMovie(int moving, int frames) {
  swf::Movie movie;
  movie.info.version = 10;
  movie.info.frame = swf::Rect{0, 800 * 20, 0, 600 * 20};
  movie.info.frame_rate = uint16_t(24 * 256);
  movie.info.frame_count = uint16_t(frames);
  auto shape = [&](uint16_t id, int w, int h, swf::Rgba color) {
    swf::DefineShape d;
    d.id = id;
    d.bounds = swf::Rect{0, w * 20, 0, h * 20};
    swf::FillStyle fill;
    fill.color = color;
    d.shape.fills = {fill};
    swf::ShapeRecord start = swf::ShapeRecord::MoveTo(0, 0);
    start.has_fill1 = true;
    start.fill1 = 1;
    d.shape.records = {start, swf::ShapeRecord::Line(w * 20, 0), swf::ShapeRecord::Line(0, h * 20),
                       swf::ShapeRecord::Line(-w * 20, 0), swf::ShapeRecord::Line(0, -h * 20)};
    movie.tags.push_back(d);
  };
  shape(1, 150, 150, swf::Rgba{40, 160, 230, 128});  // translucent: premultiplied pixels
  shape(2, 500, 37, swf::Rgba{230, 120, 20, 255});
  for (int f = 0; f < frames; ++f) {
    if (f <= moving) {
      const int step = std::min(f, moving);
      for (uint16_t depth : {uint16_t(1), uint16_t(2)}) {
        swf::PlaceObject place;
        place.depth = depth;
        place.move = f > 0;
        if (f == 0) place.character_id = depth;
        swf::Matrix m;
        m.tx = (depth == 1 ? 90 + 23 * step : 700 - 37 * step) * 20 + 7;  // off the pixel grid: soft edges
        m.ty = (depth == 1 ? 60 + 17 * step : 420 - 19 * step) * 20 + 11;
        place.matrix = m;
        movie.tags.push_back(place);
      }
    }
    movie.tags.push_back(swf::ShowFrame{});
  }
  return swf::WriteMovie(movie);
}

// Opaque black under the stage, so that the screen read back is the overlay's
// premultiplied pixels over black.
class Backdrop {
 public:
  explicit Backdrop(const RECT& r) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"WrenTestBackdrop";
    RegisterClassW(&wc);
    hwnd_.reset(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                                nullptr));
    UpdateWindow(hwnd_.get());
  }

 private:
  win::UniqueWindow hwnd_;
};

// The screen's pixels of `r`, as 0x00RRGGBB.
std::vector<uint32_t> ReadScreen(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  std::vector<uint32_t> out(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(w) * size_t(h));
  for (uint32_t& p : out) p &= 0x00FFFFFFu;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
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
  // there: the overlay's own window is one transparent pixel at the stage's corner,
  // and the stage shows through the windows it owns, one per tile of the stage over
  // the 64-pixel cells of the tile that hold anything: those the square covers (it
  // slides along the stage's upper half; its lower half stays empty).
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(front, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT work = info.rcWork;
  const LONG work_w = work.right - work.left, work_h = work.bottom - work.top;
  const double scale = std::min(work_w / 550.0, work_h / 400.0);
  const LONG w = LONG(550 * scale + 0.5), h = LONG(400 * scale + 0.5);
  const RECT fitted{work.left + (work_w - w) / 2, work.top + (work_h - h) / 2, work.left + (work_w - w) / 2 + w,
                    work.top + (work_h - h) / 2 + h};
  RECT rc{}, covered{};
  std::string fault;
  auto placed = [&] {
    GetWindowRect(overlay, &rc);
    if (rc.left != fitted.left || rc.top != fitted.top || rc.right - rc.left != 1 || rc.bottom - rc.top != 1)
      return fault = "the overlay's own window is not one pixel at the stage's corner", false;
    covered = RECT{};
    int tiles = 0;
    for (HWND t = nullptr; (t = FindWindowExW(nullptr, t, L"ReelixOverlayTile", nullptr)) != nullptr;) {
      if (!IsWindowVisible(t)) continue;
      ++tiles;
      RECT r{};
      GetWindowRect(t, &r);
      const LONG ex = GetWindowLongW(t, GWL_EXSTYLE);
      if (GetWindow(t, GW_OWNER) != overlay || (ex & wanted) != wanted || (ex & WS_EX_APPWINDOW))
        return fault = "a tile's window is not a click-through tool window owned by the overlay", false;
      if ((r.left - fitted.left) % 64 || (r.top - fitted.top) % 64 || r.left < fitted.left || r.top < fitted.top ||
          r.right > fitted.right || r.bottom > fitted.bottom)
        return fault = "a tile's window is off the stage's grid of cells", false;
      UnionRect(&covered, &covered, &r);
    }
    if (!tiles) return fault = "no tile shown", false;
    fault.clear();
    const LONG square_top = fitted.top + LONG(100 * scale), square_bottom = fitted.top + LONG(200 * scale);
    return covered.top <= square_top && covered.top > square_top - 64 && covered.bottom >= square_bottom &&
           covered.bottom <= square_bottom + 64;
  };
  CHECK(WaitUntil(placed));
  if (!placed())
    testkit::note(fault + "; window " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "-" +
                  std::to_string(rc.right) + "," + std::to_string(rc.bottom) + ", tiles over " +
                  std::to_string(covered.left) + "," + std::to_string(covered.top) + "-" +
                  std::to_string(covered.right) + "," + std::to_string(covered.bottom) + " on the stage " +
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

TEST_CASE("the tiles' windows show the frame as the renderer draws it whole, pixel for pixel, after it moved") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::vector<uint8_t> bytes = SettlingMovie(12, 240);  // still from half a second on, for ten seconds
  const std::wstring movie = folder.Write(L"settle.dll", bytes);
  FocusWindow focus;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY), &info);
  const Backdrop black(info.rcWork);
  REQUIRE_EQ(PlayFlash(movie, 0).hr, S_OK);
  REQUIRE(WaitUntil(OverlayShown));
  for (int i = 0; i < 150; ++i) PumpMessages(), Sleep(10);  // the movie holds still by now
  RECT owner{};
  GetWindowRect(FindOverlay(), &owner);
  // The stage: 800:600 fitted into the work area, centred; its corner is the owner's.
  const LONG work_w = info.rcWork.right - info.rcWork.left, work_h = info.rcWork.bottom - info.rcWork.top;
  const double scale = std::min(work_w / 800.0, work_h / 600.0);
  const int w = int(std::lround(800 * scale)), h = int(std::lround(600 * scale));
  const RECT stage{owner.left, owner.top, owner.left + w, owner.top + h};
  const std::vector<uint32_t> shown = ReadScreen(stage);

  auto parsed = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
  swf::MoviePlayer player(parsed);
  for (int f = 0; f < 20; ++f) player.NextFrame();
  swf::Canvas canvas(w, h);
  swf::View view = swf::FitView(parsed->info.frame, w, h);
  view.quality = swf::Quality::High;
  player.Render(canvas, view, /*transparent=*/true);
  size_t differ = 0, first = 0, drawn = 0, on_drawn = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    drawn += canvas.pixels[i] != 0;
    if ((canvas.pixels[i] & 0x00FFFFFFu) == shown[i]) continue;
    on_drawn += canvas.pixels[i] != 0;
    if (!differ++) first = i;
  }
  CHECK(drawn > 0);
  if (!CHECK_EQ(differ, size_t(0)))
    testkit::note(std::to_string(differ) + " of " + std::to_string(shown.size()) + " pixels differ (" + std::to_string(on_drawn) +
                  " where something is drawn), the first at " +
                  std::to_string(first % size_t(w)) + "," + std::to_string(first / size_t(w)) + ": shown " +
                  std::to_string(shown[first]) + ", drawn " + std::to_string(canvas.pixels[first]));
  CHECK_EQ(CloseFlash().hr, S_OK);
}

TEST_CASE("the overlay's counters: frames due, drawn and shown add up, and the tiles' windows go with the overlay") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"settle.dll", SettlingMovie(12, 240));
  REQUIRE_EQ(PlayFlash(movie, 1).hr, S_OK);
  REQUIRE(WaitUntil(OverlayShown));
  auto read = reinterpret_cast<wren::ReadOverlayCountersFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"wren.dll"), "ReelixOverlayCounters")));
  REQUIRE(read != nullptr);
  wren::OverlayCounters before{}, after{};
  CHECK_EQ(read(nullptr), E_INVALIDARG);
  before.size = sizeof(before) - 8;  // a caller built against another layout
  CHECK_EQ(read(&before), E_INVALIDARG);
  before.size = after.size = sizeof(before);
  REQUIRE_EQ(read(&before), S_OK);
  Sleep(600);
  REQUIRE_EQ(read(&after), S_OK);
  const int64_t due = after.frames_due - before.frames_due, drawn = after.frames_drawn - before.frames_drawn,
                shown = after.frames_shown - before.frames_shown;
  CHECK(due > 0);
  CHECK(drawn > 0);
  CHECK(shown > 0 && shown <= drawn + 1);  // one drawn before the reading may be shown after it
  CHECK(after.windows_now > 0);
  CHECK(after.windows_made >= after.windows_now);
  // Once they hold still, the tiles they passed over let go of their windows: the
  // translucent square and the bar lie in 6 of the 9 tiles of a 1440 x 1080 stage.
  CHECK(WaitUntil([&] { return read(&after) == S_OK && after.windows_now <= 6; }, 10000));
  testkit::note(std::to_string(due) + " frames due, " + std::to_string(drawn) + " drawn, " + std::to_string(shown) +
                " shown, " + std::to_string(after.windows_now) + " tile windows");
  CHECK_EQ(CloseFlash().hr, S_OK);
  CHECK(OverlayGone());
  CHECK(WaitUntil([&] { return read(&after) == S_OK && after.windows_now == 0; }));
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
