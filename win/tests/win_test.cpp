// The Win32 layer: handle holders, the shared window class and its count of uses
// (refused registrations, a class left behind, uses on several threads), windows as
// objects from WM_NCCREATE to WM_NCDESTROY, and canvases drawn through GDI.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "swf/render.h"
#include "testkit.h"
#include "win/canvas.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

// ---- Handle holders ---------------------------------------------------------------

// The handles a Unique under test closed, in order (0 is "no handle").
std::vector<int> g_closed;
void RecordClose(int h) { g_closed.push_back(h); }
using Counted = win::Unique<int, RecordClose>;

TEST_CASE("Unique closes each handle exactly once, whichever way it lets go") {
  g_closed.clear();
  {
    Counted a(1);
    Counted b = std::move(a);  // moved: only b closes 1
    CHECK(!a);
    CHECK_EQ(b.get(), 1);
    b.reset(2);  // closes 1, holds 2
    Counted c(3);
    c = std::move(b);  // closes 3, holds 2
    Counted d(4);
    CHECK_EQ(d.release(), 4);  // never closed
    Counted none;
    none.reset();
  }  // closes 2
  CHECK(g_closed == std::vector<int>({1, 3, 2}));

  // A file or search that failed to open is held as nothing, so nothing is closed.
  CHECK(!win::OpenedFile(INVALID_HANDLE_VALUE));
  CHECK(!win::FoundFirst(INVALID_HANDLE_VALUE));
}

// ---- The window class -------------------------------------------------------------

const wchar_t kClass[] = L"WinTestClass";
bool g_refuse = false;  // the next registration is one the system refuses
int g_described = 0;

void DescribeTestClass(WNDCLASSEXW& wc) {
  ++g_described;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  if (g_refuse) wc.cbClsExtra = -1;
}

bool Registered() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExW(GetModuleHandleW(nullptr), kClass, &wc) != FALSE;
}

TEST_CASE("a window class is registered by its first use and unregistered by the last, once each") {
  win::WindowClass cls(&DescribeTestClass);
  g_described = 0;
  CHECK(!Registered());
  {
    win::ClassUse first(cls);
    CHECK(bool(first));
    CHECK_EQ(first.error(), DWORD(ERROR_SUCCESS));
    CHECK(Registered());
    {
      win::ClassUse second(cls);
      win::ClassUse moved = std::move(second);  // one use still
      CHECK(bool(moved));
      CHECK(!second);
    }
    CHECK(Registered());  // the first use holds it
  }
  CHECK(!Registered());
  CHECK_EQ(g_described, 1);

  // Uses that come and go on several threads while one stays: always registered,
  // and gone with the last.
  {
    win::ClassUse staying(cls);
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
          win::ClassUse use(cls);
          if (!use || !Registered()) ++missing;
        }
      });
    for (std::thread& t : threads) t.join();
    CHECK_EQ(missing.load(), 0);
    CHECK(Registered());
  }
  CHECK(!Registered());
  CHECK_EQ(g_described, 2);
}

TEST_CASE("a refused registration counts no use: the next use tries again; a class left behind is taken over") {
  win::WindowClass cls(&DescribeTestClass);
  g_described = 0;
  {
    g_refuse = true;
    win::ClassUse refused(cls);
    g_refuse = false;
    CHECK(!refused);
    CHECK(refused.error() != DWORD(ERROR_SUCCESS));
    CHECK(!Registered());
    {
      win::ClassUse next(cls);  // registers: the refused one was not counted
      CHECK(bool(next));
      CHECK(Registered());
      win::ClassUse other;
      other = std::move(refused);  // a refused use given back unregisters nothing
    }
    CHECK(!Registered());  // the last real use took it along
  }
  CHECK_EQ(g_described, 2);

  // A class of ours registered already (its last use let go while a window of it
  // was still being destroyed) is used as it is and goes with the last use.
  WNDCLASSEXW wc{};
  DescribeTestClass(wc);
  wc.cbSize = sizeof wc;
  REQUIRE(RegisterClassExW(&wc) != 0);
  {
    win::ClassUse use(cls);
    CHECK(bool(use));
  }
  CHECK(!Registered());
}

// ---- Windows as objects -----------------------------------------------------------

const wchar_t kObjectClass[] = L"WinTestObject";

struct Recorder {
  std::vector<UINT> seen;
  HWND hwnd = nullptr;
  bool throw_on_settext = false;
  bool delete_at_end = false;
  LONG_PTR link_at_ncdestroy = -1;
  bool* deleted = nullptr;

  ~Recorder() {
    if (deleted) *deleted = true;
  }

  LRESULT Handle(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    if (seen.empty()) hwnd = h;
    seen.push_back(message);
    if (message == WM_SETTEXT && throw_on_settext) throw std::runtime_error("refused");
    if (message == WM_NCDESTROY) {
      link_at_ncdestroy = GetWindowLongPtrW(h, GWLP_USERDATA);
      if (delete_at_end) {
        delete this;
        return DefWindowProcW(h, message, wparam, lparam);
      }
    }
    return DefWindowProcW(h, message, wparam, lparam);
  }
};

void DescribeObjectClass(WNDCLASSEXW& wc) {
  wc.lpfnWndProc = &win::WindowObject<Recorder>::Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kObjectClass;
}
win::WindowClass g_object_class(&DescribeObjectClass);

HWND Create(Recorder* r) {
  return CreateWindowExW(0, kObjectClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         GetModuleHandleW(nullptr), r);
}

bool Saw(const Recorder& r, UINT message) {
  for (UINT m : r.seen)
    if (m == message) return true;
  return false;
}

TEST_CASE("a window's object gets its messages from WM_NCCREATE to WM_NCDESTROY, and none after") {
  win::ClassUse use(g_object_class);
  REQUIRE(bool(use));

  Recorder r;
  HWND hwnd = Create(&r);
  REQUIRE(hwnd != nullptr);
  REQUIRE(!r.seen.empty());
  CHECK_EQ(r.seen.front(), UINT(WM_NCCREATE));  // WM_GETMINMAXINFO before it went to DefWindowProcW
  CHECK(r.hwnd == hwnd);
  CHECK(Saw(r, WM_CREATE));

  // What the object throws ends as DefWindowProcW's answer: the text is set.
  r.throw_on_settext = true;
  CHECK(SetWindowTextW(hwnd, L"thrown") != FALSE);
  wchar_t text[16] = {};
  GetWindowTextW(hwnd, text, 16);
  CHECK(std::wstring(text) == L"thrown");

  DestroyWindow(hwnd);
  CHECK_EQ(r.seen.back(), UINT(WM_NCDESTROY));
  CHECK_EQ(r.link_at_ncdestroy, LONG_PTR(0));  // let go of before the object saw it

  // An object that goes before its window: detached, it hears nothing more.
  Recorder early;
  hwnd = Create(&early);
  REQUIRE(hwnd != nullptr);
  win::WindowObject<Recorder>::Detach(hwnd);
  const size_t heard = early.seen.size();
  DestroyWindow(hwnd);
  CHECK_EQ(early.seen.size(), heard);

  // An object that deletes itself at WM_NCDESTROY.
  bool deleted = false;
  auto* owned = new Recorder;
  owned->delete_at_end = true;
  owned->deleted = &deleted;
  hwnd = Create(owned);
  REQUIRE(hwnd != nullptr);
  DestroyWindow(hwnd);
  CHECK(deleted);
}

// ---- Canvases through GDI ---------------------------------------------------------

// A 32-bit top-down DIB section of `w` x `h` in a memory DC, filled with `fill`.
struct Target {
  Target(int w, int h, uint32_t fill) : width(w) {
    const BITMAPINFO info = win::CanvasBitmapInfo(w, h);
    bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    old = SelectObject(dc.get(), bitmap.get());
    for (int i = 0; i < w * h; ++i) static_cast<uint32_t*>(bits)[i] = fill;
  }
  ~Target() { SelectObject(dc.get(), old); }
  uint32_t at(int x, int y) const {
    GdiFlush();
    return static_cast<const uint32_t*>(bits)[y * width + x];
  }
  win::UniqueDc dc{CreateCompatibleDC(nullptr)};
  win::UniqueBitmap bitmap;
  void* bits = nullptr;
  HGDIOBJ old = nullptr;
  int width;
};

TEST_CASE("a canvas goes to GDI as it lies: top row first, BGRA kept, placed and stretched where asked") {
  // 2 x 2: distinct colours and alphas, so that a flipped or swizzled upload shows.
  swf::Canvas canvas(2, 2);
  canvas.pixels = {0xFF0000FFu, 0x80008000u, 0x40FF0000u, 0xFFFFFFFFu};

  Target one(6, 5, 0x11111111u);
  win::DrawCanvas(one.dc.get(), RECT{3, 2, 5, 4}, canvas);
  CHECK_EQ(one.at(3, 2), 0xFF0000FFu);
  CHECK_EQ(one.at(4, 2), 0x80008000u);
  CHECK_EQ(one.at(3, 3), 0x40FF0000u);
  CHECK_EQ(one.at(4, 3), 0xFFFFFFFFu);
  CHECK_EQ(one.at(2, 2), 0x11111111u);  // nothing outside
  CHECK_EQ(one.at(5, 4), 0x11111111u);

  Target twice(4, 4, 0);
  SetStretchBltMode(twice.dc.get(), COLORONCOLOR);
  win::DrawCanvas(twice.dc.get(), RECT{0, 0, 4, 4}, canvas);
  CHECK_EQ(twice.at(1, 1), 0xFF0000FFu);
  CHECK_EQ(twice.at(2, 0), 0x80008000u);
  CHECK_EQ(twice.at(0, 3), 0x40FF0000u);
  CHECK_EQ(twice.at(3, 3), 0xFFFFFFFFu);

  // An empty canvas draws nothing.
  Target none(2, 2, 0x22222222u);
  win::DrawCanvas(none.dc.get(), RECT{0, 0, 2, 2}, swf::Canvas());
  CHECK_EQ(none.at(0, 0), 0x22222222u);
}

}  // namespace
