// The About command and its window with the real add-in on the substitute host:
// what a user sees (captures of the screen, checked by pixels), the mouse and keys
// as a user gives them (the system's input queue), the links and the mail as the
// programs they start record them, the drag, closing, one instance, and leaks.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testhost/fixture.h"

using testhost::Outcome;
using testhost::U8;

namespace {

// ---- The window on the screen ---------------------------------------------------------

const wchar_t kClass[] = L"TessalyAbout2";

// The lookup goes by class name alone, whatever the title. A null result means that no such window
// exists, and the cases take it as proof that the window has closed.
HWND Window() { return FindWindowW(kClass, nullptr); }

// The LPARAM carries the address of the caller's counter. Returning TRUE keeps the enumeration
// going after a match, so a second window is counted as well.
BOOL CALLBACK CountOne(HWND w, LPARAM p) {
  wchar_t name[64];
  if (GetClassNameW(w, name, 64) && std::wstring(name) == kClass) ++*reinterpret_cast<int*>(p);
  return TRUE;
}
// FindWindowW stops at the first match and cannot show a duplicate, so the one-instance check
// counts through the enumeration instead. EnumWindows returns only when it is done, so the address
// of the local counter stays valid throughout.
int CountWindows() {
  int n = 0;
  EnumWindows(&CountOne, reinterpret_cast<LPARAM>(&n));
  return n;
}

// Dispatches this thread's messages for at least `ms` milliseconds. Input from SendInput has its
// effect only once it is dispatched here, so a plain Sleep in its place would leave the window
// idle. The queue is drained at least once, even for 0.
void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (GetTickCount() < end);
}

POINT ScreenPoint(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

// `at` is in screen pixels and is read only for absolute moves. A button event carries no position
// and happens wherever the pointer is.
INPUT MouseInput(DWORD flags, POINT at = {}) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    // Absolute moves run from 0 to 65535 over the primary screen, whatever its resolution. On a
    // screen 1024 wide, x = 1023 gives 65535 and x = 100 gives 6406. The 0.5 rounds to the nearest
    // unit before the cast cuts off the fraction.
    in.mi.dx = LONG((at.x * 65535.0) / (GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
    in.mi.dy = LONG((at.y * 65535.0) / (GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
  }
  return in;
}

void Send(INPUT in) { SendInput(1, &in, sizeof in); }

// The mouse moves to a point of the client area, as a user moves it.
void MoveTo(HWND w, int x, int y) {
  Send(MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ScreenPoint(w, x, y)));
  Pump(150);
}

// The move has to come first, because the button events act at the current pointer position. The
// pause between them lets the window handle the button-down before the release arrives, and the
// last one lets the outcome show.
void Press(HWND w, int x, int y, DWORD down, DWORD up) {
  MoveTo(w, x, y);
  Send(MouseInput(down));
  Pump(60);
  Send(MouseInput(up));
  Pump(200);
}
void Click(HWND w, int x, int y) { Press(w, x, y, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP); }

// Both events go in with one SendInput call, so no other input can slip in between press and
// release. They reach whatever window has the keyboard focus, so the caller must see to it that
// this is the right one.
void Key(WORD vk) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
  Pump(150);
}

// The client area as the screen shows it.
struct Capture {
  int width = 0, height = 0;
  // Rows are stored top first without padding, so width * height entries describe the whole image.
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  // There is no range check: the caller keeps x below width and y below height. The mask clears
  // the top byte, which a screen copy does not define and which Near() needs to be zero.
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
  // Pixels of a rectangle for which `match` holds.
  int Count(RECT r, const std::function<bool(int, int, int)>& match) const {
    int n = 0;
    // The rectangle is clipped to the image, so one that reaches outside is counted only where it
    // overlaps, and one wholly outside gives 0. Right and bottom are exclusive, as usual for a
    // RECT.
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(height, r.bottom); ++y)
        for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(width, r.right); ++x) {
        const uint32_t p = at(x, y);
        n += match(int(p >> 16), int((p >> 8) & 255), int(p & 255));
      }
    return n;
  }
  void SaveBmp(const std::string& path) const {
    std::ofstream f(path, std::ios::binary);
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = width;
    // A negative height marks the rows as stored top down, which is the order of `pixels`; a
    // positive one would turn the picture upside down.
    ih.biHeight = -height;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    // Rows of 32-bit pixels need no padding, so the size is the 54 bytes of the two headers plus 4
    // per pixel: 1164566 for a window of 604 x 482.
    fh.bfSize = fh.bfOffBits + DWORD(pixels.size() * 4);
    f.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    f.write(reinterpret_cast<const char*>(&ih), sizeof ih);
    std::vector<uint32_t> opaque(pixels);
    // Some viewers read the top byte as alpha and would show the picture as transparent. It is
    // filled in a copy, so the capture itself stays unchanged.
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    f.write(reinterpret_cast<const char*>(opaque.data()), std::streamsize(opaque.size() * 4));
  }
};

// Copies from the screen and not from the window's own device context, so anything lying over the
// window is captured too. The pump at the start gives pending painting time to reach the screen.
// With `save_as` the capture is also written to that file.
Capture Grab(HWND w, const char* save_as = nullptr) {
  Pump(120);
  Capture c;
  RECT r{};
  GetClientRect(w, &r);
  c.width = r.right;
  c.height = r.bottom;
  POINT origin = ScreenPoint(w, 0, 0);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = c.width;
  // Top-down rows again, so that y = 0 in the capture is the top of the client area.
  info.bmiHeader.biHeight = -c.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, c.width, c.height, screen, origin.x, origin.y, SRCCOPY);
  // GDI may batch its drawing. Without the flush the bits read directly on the next line could
  // still lack the copied picture.
  GdiFlush();
  c.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(c.width) * size_t(c.height));
  // The bits belong to the bitmap, so they are copied out before it goes, and the bitmap must
  // leave the device context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (save_as) c.SaveBmp(save_as);
  return c;
}

// Element rectangles at 96 dpi (the prefix's scale), from their twips.
RECT Twips(int left, int top, int width, int height) {
  // At 96 dpi a pixel is 15 twips, and adding 7 rounds to the nearest one. The edges are converted
  // rather than the sizes, so elements that share an edge in twips share it in pixels.
  auto px = [](int t) { return LONG((t + 7) / 15); };
  return RECT{px(left), px(top), px(left + width), px(top + height)};
}
// Works out as left 480, top 344, right 577, bottom 369: the right edge, for example, is (7200 +
// 1455 + 7) / 15 = 577.
const RECT kCheck1 = Twips(7200, 5160, 1455, 375);
const RECT kLabel9 = Twips(120 + 240, 3360 + 720, 5175, 255);
const RECT kLabel8 = Twips(120 + 240, 3360 + 360, 4455, 255);
const RECT kLblExit = Twips(6480, 2880, 1890, 360);
const RECT kLabEmail = Twips(360, 2880, 1695, 375);
const RECT kTitle = Twips(0, 90, 8700, 285);
const RECT kClose = Twips(8640, 60, 255, 255);
const RECT kImage1 = Twips(120 + 120, 480 + 240, 1950, 1440);

// Halves are cut off: kClose spans 576 to 593 and 4 to 21, so its centre is (584, 12).
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Each channel must lie within the tolerance by itself, so a large error in one is not evened out
// by the others. Red is taken without a mask, hence both colours need an empty top byte.
bool Near(uint32_t rgb, uint32_t want, int tolerance = 24) {
  auto d = [](int a, int b) { return a > b ? a - b : b - a; };
  return d(int(rgb >> 16), int(want >> 16)) <= tolerance && d(int((rgb >> 8) & 255), int((want >> 8) & 255)) <= tolerance &&
         d(int(rgb & 255), int(want & 255)) <= tolerance;
}
const uint32_t kBack = 0xC0C0FF;     // 0x00FFC0C0 as RGB
const uint32_t kBlueBook = 0x2F5D8C;  // the first book of the photo

bool MainView(const Capture& c) {
  // The window's back colour between the contact labels, the logo's green header,
  // and no photo where the first book would stand.
  return Near(c.at(160, 200), kBack, 4) && c.Count(Twips(240 + 150, 720 + 180, 1000, 120), [](int r, int g, int b) {
           // Green only has to lead the other channels by a margin, which allows for blended
           // edges. The rectangle is 67 x 8 pixels, so 50 matches are under a tenth of its 536.
           return g > r + 40 && g > b + 30;
         }) > 50 &&
         !Near(c.at(100, 300), kBlueBook);
}
bool BooksView(const Capture& c) {
  // Tests the same two points as MainView() with the opposite outcome, so no capture passes both.
  // In addition the check box's rectangle, 97 x 25 pixels, may show fewer than 10 pixels of the
  // back colour.
  return Near(c.at(100, 300), kBlueBook, 40) && !Near(c.at(160, 200), kBack, 4) &&
         c.Count(kCheck1, [](int r, int g, int b) { return Near(uint32_t(r << 16 | g << 8 | b), kBack, 4); }) < 10;
}

// ---- The programs the window starts ---------------------------------------------------------

struct Started {
  // One line of the log, in the order in which its fields are written there.
  std::string program;
  int show;
  std::string command_line;
};

// Points the stand-ins at a log of their own while it lives.
class Standins {
 public:
  // Child processes inherit the environment, so the variable has to be set before the window
  // starts anything. The cases therefore create this object ahead of the add-in's session.
  Standins() : dir_(L"standins"), log_(dir_.file(L"started.log")) {
    SetEnvironmentVariableW(L"TESSALY_STANDIN_LOG", log_.c_str());
  }
  ~Standins() { SetEnvironmentVariableW(L"TESSALY_STANDIN_LOG", nullptr); }
  // What has started so far, after waiting (bounded) for `n` of them.
  std::vector<Started> Wait(size_t n, DWORD ms = 8000) {
    // Returns as soon as `n` entries are there, else at the time limit with what there is, so
    // callers check the size. A short limit serves to show that nothing has started. Waiting with
    // Pump() keeps the window responsive meanwhile.
    std::vector<Started> got;
    const DWORD end = GetTickCount() + ms;
    do {
      got = Read();
      if (got.size() >= n) break;
      Pump(50);
    } while (GetTickCount() < end);
    return got;
  }
  // Wait() counts from the start of the log, so old entries must go before the next start is
  // awaited. A missing file reads as an empty list.
  void Clear() { DeleteFileW(log_.c_str()); }
  std::wstring folder() const { return dir_.path(); }

 private:
  std::vector<Started> Read() const {
    std::vector<Started> out;
    std::ifstream f(U8(log_));
    std::string line;
    while (std::getline(f, line)) {
      // Only the first two bars separate fields; later ones stay in the command line.
      // "a.exe|2|a.exe x|y" gives the program a.exe, the show state 2 and the command line "a.exe
      // x|y".
      size_t a = line.find('|'), b = line.find('|', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      out.push_back({line.substr(0, a), std::atoi(line.substr(a + 1, b - a - 1).c_str()), line.substr(b + 1)});
    }
    return out;
  }
  // Must stay ahead of log_: members are initialised in the order of declaration, and the log's
  // path is made from this folder.
  testhost::TempDir dir_;
  std::wstring log_;
};

// The folder of the running test program, without the closing backslash.
std::wstring TestFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  return p.substr(0, p.find_last_of(L'\\'));
}

// The mailto handler of the system, replaced by the stand-in while this lives.
class MailHandler {
 public:
  MailHandler() {
    // The shell puts the link in place of %1. The quotes keep a program path or a link with blanks
    // in it together as one argument.
    const std::wstring command = L"\"" + TestFolder() + L"\\mailto-standin.exe\" \"%1\"";
    // The system merges both roots into its view of the classes, with the user's entries first. A
    // root that cannot be opened for writing is passed over.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const std::wstring key = L"Software\\Classes\\mailto\\shell\\open\\command";
      Saved s{root, false, {}};
      // The old command has to be read before the write below replaces it.
      s.had = testhost::ReadString(root, key, nullptr, s.old);
      HKEY k;
      if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       DWORD((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
        // The shell recognises a link scheme by the presence of this value on its key. For the
        // machine it is written only if no command was registered there.
        if (root == HKEY_CURRENT_USER || !s.had) {
          HKEY top;
          if (RegCreateKeyExW(root, L"Software\\Classes\\mailto", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &top, nullptr) ==
              ERROR_SUCCESS) {
            RegSetValueExW(top, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
            RegCloseKey(top);
          }
        }
        // Only roots whose key could be opened are noted, so the destructor leaves the others
        // alone.
        saved_.push_back(s);
      }
    }
  }
  ~MailHandler() {
    for (const Saved& s : saved_) {
      const std::wstring key = L"Software\\Classes\\mailto\\shell\\open\\command";
      if (s.had) {
        HKEY k;
        if (RegOpenKeyExW(s.root, key.c_str(), 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
          RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.old.c_str()),
                         DWORD((s.old.size() + 1) * sizeof(wchar_t)));
          RegCloseKey(k);
        }
      } else {
        RegDeleteTreeW(s.root, L"Software\\Classes\\mailto");
      }
    }
  }

 private:
  struct Saved {
    HKEY root;
    // Tells a command that was absent from one that was there but empty; the destructor treats the
    // two differently.
    bool had;
    std::wstring old;
  };
  std::vector<Saved> saved_;
};

std::string Utf8(const std::wstring& w) { return U8(w); }

// An About command through the ribbon with the add-in connected, the recording
// player standing in for the overlay: Start() runs it and tells whether the window
// opened.
struct Opened {
  explicit Opened(const std::wstring& files = fixture::kEveryFile) : s(L"12.0", files) {}
  // True only if the command succeeded and the window exists. The text of a failure goes to the
  // notes, since the caller sees just the false. The pump gives the window time to appear and
  // paint.
  bool Start() {
    Outcome o = s.addin.Click(L"Button7");
    if (!o.ok()) testkit::note("About: " + U8(o.Text()));
    Pump(200);
    return o.ok() && Window() != nullptr;
  }
  fixture::RecordedSession s;
};

}  // namespace

TEST_CASE("the About command plays effect 7 and opens the window in the main view, as the screen shows it") {
  fixture::RequireAddin();
  Opened a;
  REQUIRE(a.Start());
  HWND w = Window();
  // The order matters: what is playing is closed first, then the effect is started with the file
  // from the installation folder.
  std::vector<std::wstring> expected = {L"CloseFlash()", L"PlayFlash(I2 0, \"" + a.s.inst.file(L"G.dll") + L"\")"};
  CHECK(a.s.player.journal() == expected);
  CHECK_EQ(a.s.player.live(), 0L);
  RECT r{};
  GetClientRect(w, &r);
  CHECK_EQ(r.right, 604L);
  CHECK_EQ(r.bottom, 482L);
  // With no caption, system menu or sizing frame, the title and the close button lie in the client
  // area, which is why the cases reach them by client coordinates.
  CHECK_EQ(GetWindowLongW(w, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0L);
  CHECK(GetWindow(w, GW_OWNER) == nullptr);
  wchar_t title[16] = L"";
  GetWindowTextW(w, title, 16);
  CHECK_WEQ(title, L"AA");
  CHECK(GetClassLongPtrW(w, GCLP_HICON) != 0);
  CHECK(GetClassLongPtrW(w, GCLP_HICONSM) != 0);
  Capture c = Grab(w, "about-main.bmp");
  CHECK(MainView(c));
  // The title in its colour 0x0000246B, the close button red, the banner strip white.
  CHECK(c.Count(kTitle, [](int r, int g, int b) { return r > g + 30 && r > b + 30; }) > 15);
  // The button covers 17 x 17 = 289 pixels, so the limit of 60 leaves room for the cross and for
  // smoothed edges.
  CHECK(c.Count(kClose, [](int r, int g, int b) { return r > 180 && g < 120 && b < 110; }) > 60);
  // The strip is 586 x 77 = 45122 pixels, of which somewhat under half must be nearly white; the
  // rest may be the banner's content.
  CHECK(c.Count(Twips(100, 5980, 8800, 1155), [](int r, int g, int b) { return r > 245 && g > 245 && b > 245; }) >
        20000);
  // The captions are drawn as text, not as boxes: the check box's caption has dark
  // strokes of several sizes.
  CHECK(c.Count(Twips(7200 + 300, 5160, 1155, 375), [](int r, int g, int b) { return r + g + b < 200; }) > 40);
  // Ended by hand rather than by the destructor, so that the effect of the shutdown can still be
  // checked.
  a.s.End();
  CHECK(Window() == nullptr);  // the host shut the add-in down: the window went with it
}

TEST_CASE("at 144 dpi the window, its pictures, fonts and hit areas are one and a half times as large") {
  fixture::RequireAddin();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi != 144) SKIP("the system runs at " + std::to_string(dpi) + " dpi; about_dpi144_test runs this case at 144");
  Opened a;
  REQUIRE(a.Start());
  HWND w = Window();
  RECT r{};
  GetClientRect(w, &r);
  // 604 x 482 at 96 dpi, times 144 / 96.
  CHECK_EQ(r.right, 906L);
  CHECK_EQ(r.bottom, 723L);
  // Scales the rounded 96 dpi pixels and cuts off halves: kCheck1 goes from 480, 344, 577, 369 to
  // 720, 516, 865, 553.
  auto scaled = [](RECT x) { return RECT{x.left * 3 / 2, x.top * 3 / 2, x.right * 3 / 2, x.bottom * 3 / 2}; };
  Capture c = Grab(w);
  // The point (160, 200) of MainView() at one and a half times the scale.
  CHECK(Near(c.at(240, 300), kBack, 4));
  CHECK(c.Count(scaled(kClose), [](int r, int g, int b) { return r > 180 && g < 120 && b < 110; }) > 140);
  // The logo's green header (76 x 11 pixels at 96 dpi), drawn at the scale: 2.25 times the pixels.
  CHECK(c.Count(scaled(kImage1), [](int r, int g, int b) { return g > r + 40 && g > b + 30; }) > 1500);
  // The caption of the check box in its 18-pixel font: ink in its lower half too.
  RECT check = scaled(kCheck1);
  // The 30 pixels left out at the side are the 300 twips that the 96 dpi case skips, so the box
  // itself does not count as ink.
  CHECK(c.Count(RECT{check.left + 30, (check.top + check.bottom) / 2, check.right, check.bottom},
                [](int r, int g, int b) { return r + g + b < 200; }) > 40);
  // Hit areas follow: the mouse over the scaled Label9 turns it red.
  POINT l9 = Centre(scaled(kLabel9));
  MoveTo(w, l9.x, l9.y);
  CHECK(Grab(w).Count(scaled(kLabel9), [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; }) > 40);
  a.s.End();
}

TEST_CASE("views and hover colours on the screen: books after a move over Check1, back after a click on the photo") {
  fixture::RequireAddin();
  Opened a;
  REQUIRE(a.Start());
  HWND w = Window();
  // Puts the pointer on the plain background first, so the move onto the check box starts from a
  // known place, wherever the previous case left the mouse.
  MoveTo(w, 160, 200);
  POINT check = Centre(kCheck1);
  MoveTo(w, check.x, check.y);
  Capture books = Grab(w, "about-books.bmp");
  CHECK(BooksView(books));
  Pump(1500);  // long enough for the photo's tooltip to show
  Click(w, 300, 300);  // on the photo
  Capture main = Grab(w);
  CHECK(MainView(main));

  POINT l9 = Centre(kLabel9);
  MoveTo(w, l9.x, l9.y);
  Capture red = Grab(w, "about-label9.bmp");
  CHECK(red.Count(kLabel9, [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; }) > 20);
  // The neighbouring label must not have a single red pixel: the colour follows the one under the
  // mouse.
  CHECK(red.Count(kLabel8, [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; }) == 0);

  POINT exit = Centre(kLblExit);
  MoveTo(w, exit.x, exit.y);
  Capture blue = Grab(w, "about-lblexit.bmp");
  auto is_blue = [](int r, int g, int b) { return b > 180 && r < 90 && g < 90; };
  CHECK(blue.Count(kLblExit, is_blue) > 40);
  // The underline: one row of the label that is blue across most of the text.
  int longest = 0;
  // Counts the blue pixels of each one-pixel row and keeps the highest count. The label is 126
  // pixels wide; letter strokes leave gaps in a row, while an underline fills it, so more than 60
  // points to the line.
  for (LONG y = kLblExit.top; y < kLblExit.bottom; ++y)
    longest = std::max(longest, blue.Count(RECT{kLblExit.left, y, kLblExit.right, y + 1}, is_blue));
  CHECK(longest > 60);
  MoveTo(w, 160, 200);  // the window background resets it
  CHECK(Grab(w).Count(kLblExit, is_blue) == 0);
  a.s.End();
}

TEST_CASE("links start the shell program found first on the host's path, with their window style") {
  fixture::RequireAddin();
  Standins standins;
  Opened a;
  REQUIRE(a.Start());
  HWND w = Window();
  POINT l8 = Centre(kLabel8);
  Click(w, l8.x, l8.y);
  // Clicked after the label, because the entries are compared by their place in the log.
  Click(w, 160, 200);  // the window background: the forum
  std::vector<Started> got = standins.Wait(2);
  REQUIRE_EQ(got.size(), size_t(2));
  CHECK_EQ(got[0].program, std::string("explorer.exe"));
  CHECK_EQ(got[0].command_line, std::string("explorer.exe \"http://books.example.com/search?author=Mohan\""));
  // 3 is the shell's maximised show state; the 2 expected of the forum's entry is the minimised
  // one.
  CHECK_EQ(got[0].show, 3);
  CHECK_EQ(got[1].command_line, std::string("explorer.exe http://forum.example.com/"));
  CHECK_EQ(got[1].show, 2);
  // Tab to the first link (the logo), Enter opens it.
  standins.Clear();
  // The log was emptied before this, otherwise Wait(1) would return at once with the two earlier
  // starts.
  Key(VK_TAB);
  Key(VK_RETURN);
  got = standins.Wait(1);
  REQUIRE_EQ(got.size(), size_t(1));
  CHECK_EQ(got[0].command_line, std::string("explorer.exe \"http://shop.example.com/item.htm?id=10086\""));
  a.s.End();
}

TEST_CASE("the mail: the e-mail label and 发邮件 hand their links to the mailto handler") {
  fixture::RequireAddin();
  // Code page 936 holds the link and it goes to the shell's ANSI entry; any other
  // gets it in its wide form.
  testkit::note("ANSI code page " + std::to_string(GetACP()));
  Standins standins;
  MailHandler handler;
  Opened a;
  REQUIRE(a.Start());
  HWND w = Window();
  POINT mail = Centre(kLabEmail);
  Click(w, mail.x, mail.y);
  std::vector<Started> got = standins.Wait(1);
  REQUIRE_EQ(got.size(), size_t(1));
  CHECK_EQ(got[0].program, std::string("mailto-standin.exe"));
  CHECK_EQ(got[0].show, 1);
  wchar_t user[256] = L"";
  GetEnvironmentVariableW(L"USERNAME", user, 256);
  wchar_t date[64] = L"";
  // Formatted with the user's own short date, so the expected text follows the regional settings
  // of the machine.
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64);
  // Starts both the user's and the date's line of the mail: an encoded line feed, blanks and ten
  // ideographic spaces.
  const std::string lead = "%0A                  " + Utf8(std::wstring(10, L'\u3000')) + "  ";
  const std::string label_link = "mailto:feedback@example.com?subject= Tessaly工具&body= >     关于 《Tessaly工具》，我有如下三点建议:"
                                 "%0A1:%0A2:%0A3:%0A" + lead + "用户：" + Utf8(user) + lead + "日期：" + Utf8(date);
  testkit::note(got[0].command_line);
  CHECK(got[0].command_line.find(label_link) != std::string::npos);

  standins.Clear();
  // Called by name, so this link does not depend on the window or the mouse.
  CHECK(a.s.addin.CallByName(L"发邮件").ok());
  got = standins.Wait(1);
  REQUIRE_EQ(got.size(), size_t(1));
  CHECK(got[0].command_line.find("mailto:feedback@example.com?subject= Corvane工具 &body= >  关于 《Corvane工具》") !=
        std::string::npos);
  CHECK(got[0].command_line.find("发送时间：" + Utf8(date)) != std::string::npos);
  CHECK(a.s.messages().empty());
  a.s.End();
}

namespace {
// The genuine function, to which the hook passes all other requests. It must be set before the
// hook is put in place.
FARPROC(WINAPI* g_real_get_proc)(HMODULE, LPCSTR) = nullptr;
FARPROC WINAPI NoShellExecute(HMODULE m, LPCSTR name) {
  // GetProcAddress also accepts an ordinal, which arrives as a number up to 0xFFFF and must not be
  // read as text; hence this test comes first. The prefix comparison covers the ANSI, wide and Ex
  // forms alike.
  if (reinterpret_cast<UINT_PTR>(name) > 0xFFFF && std::string(name).rfind("ShellExecute", 0) == 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return g_real_get_proc(m, name);
}
}  // namespace

TEST_CASE("when the shell's entry cannot be reached, each procedure shows its own warning") {
  fixture::RequireAddin();
  Standins standins;
  MailHandler handler;
  Opened a;
  REQUIRE(a.Start());
  // The slot belongs to the import table of the add-in's module alone, so calls from other modules
  // still reach the real function.
  void** slot = testhost::FindImport(a.s.addin.module(), "KERNEL32.dll", "GetProcAddress");
  REQUIRE(slot != nullptr);
  g_real_get_proc = reinterpret_cast<decltype(g_real_get_proc)>(*slot);
  DWORD old = 0;
  // Import tables are usually mapped read-only, so the page is opened for writing and gets its old
  // protection back afterwards.
  REQUIRE(VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old));
  *slot = reinterpret_cast<void*>(&NoShellExecute);
  POINT mail = Centre(kLabEmail);
  // The label comes first and the named procedure second, which fixes the order of the two
  // messages checked below.
  Click(Window(), mail.x, mail.y);
  CHECK(a.s.addin.CallByName(L"发邮件").ok());
  *slot = reinterpret_cast<void*>(g_real_get_proc);
  VirtualProtect(slot, sizeof(void*), old, &old);
  std::vector<testhost::MessageBox> boxes = a.s.messages();
  REQUIRE_EQ(boxes.size(), size_t(2));
  CHECK_WEQ(boxes[0].prompt, L"没有安装邮件程序。请与作者QQ联系：12345678");
  CHECK_WEQ(boxes[0].title, L"墨涵 QQ：12345678 ");
  // 48 is the warning icon with a single OK button.
  CHECK_EQ(boxes[0].style, UINT(48));
  CHECK_WEQ(boxes[1].prompt, L"没有安装Outlook Express程序，请用与作者QQ联系：12345678。");
  CHECK_WEQ(boxes[1].title, L"墨涵（QQ：12345678）");
  CHECK_EQ(boxes[1].style, UINT(48));
  // Half a second without an entry in the log: no mail program was started on some other way.
  CHECK(standins.Wait(1, 500).empty());
  CHECK(Window() != nullptr);  // the window stays open
  a.s.End();
}

TEST_CASE("the title drag: the left button moves the window, the right does not") {
  fixture::RequireAddin();
  Opened a;
  REQUIRE(a.Start());
  HWND w = Window();
  RECT before{}, after{};
  GetWindowRect(w, &before);
  // 100 pixels from the left is inside the title and far from the close button, which begins at
  // 576.
  POINT t = {100, Centre(kTitle).y};
  Press(w, t.x, t.y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  GetWindowRect(w, &after);
  CHECK_EQ(after.left, before.left);
  CHECK_EQ(after.top, before.top);

  MoveTo(w, t.x, t.y);
  // Kept in screen coordinates, because client coordinates would shift along with the window
  // during the drag.
  const POINT start = ScreenPoint(w, t.x, t.y);
  // The window system's move loop runs inside the button-down; the mouse goes on
  // from another thread.
  std::thread mover([start] {
    // Leaves the main thread time to dispatch the button-down and enter the move loop before the
    // pointer moves.
    Sleep(300);
    for (int i = 1; i <= 8; ++i) {
      // Eight steps of 10 and 5 pixels add up to the 80 and 40 checked at the end.
      Send(MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, POINT{start.x + 10 * i, start.y + 5 * i}));
      Sleep(40);
    }
    Send(MouseInput(MOUSEEVENTF_LEFTUP));
  });
  // Sent after the thread has been started: dispatching it in the pump below does not return until
  // the button is released, so nothing on this thread could move the mouse. The thread needs about
  // 620 ms, well within the 1500.
  Send(MouseInput(MOUSEEVENTF_LEFTDOWN));
  Pump(1500);
  mover.join();
  Pump(200);
  GetWindowRect(w, &after);
  CHECK_EQ(after.left - before.left, 80L);
  CHECK_EQ(after.top - before.top, 40L);
  a.s.End();
}

TEST_CASE("one window for two commands; Esc closes it; the close button closes the overlay only with wren.dll") {
  fixture::RequireAddin();
  for (bool with_player_file : {true, false}) {
    testkit::note(with_player_file ? "wren.dll beside the add-in" : "no wren.dll");
    Opened a(with_player_file ? L"wren.dll G" : L"G");
    REQUIRE(a.Start());
    CHECK(a.s.addin.Click(L"Button7").ok());
    Pump(200);
    CHECK_EQ(CountWindows(), 1);
    // Empties the journal of the two commands, so what it holds after the click comes from closing
    // alone.
    a.s.player.Reset();
    HWND w = Window();
    POINT close = Centre(kClose);
    Click(w, close.x, close.y);
    CHECK(Window() == nullptr);
    CHECK_EQ(a.s.player.journal().size(), size_t(with_player_file ? 1 : 0));
    // A later command starts from the design state; Esc closes like the button.
    CHECK(a.s.addin.Click(L"Button7").ok());
    Pump(200);
    REQUIRE(Window() != nullptr);
    CHECK(MainView(Grab(Window())));
    // Keys go to the foreground window, and this one was opened by a command and has not been
    // clicked yet.
    SetForegroundWindow(Window());
    Key(VK_ESCAPE);
    CHECK(Window() == nullptr);
    a.s.End();
  }
}

TEST_CASE("G.dll missing: nothing plays, the window opens; a player that fails: the command fails, no window") {
  fixture::RequireAddin();
  {
    Opened a(L"wren.dll ABC");
    REQUIRE(a.Start());
    // Without the file no player object is even created, which says more than an empty journal.
    CHECK_EQ(a.s.player.created(), 0L);
    CHECK(a.s.messages().empty());
    a.s.End();
  }
  {
    Opened a(L"wren.dll G");
    // The command has to pass on the player's own error code, and it must do so before the window
    // opens.
    a.s.player.FailCall(L"PlayFlash", 0, DISP_E_EXCEPTION);
    Outcome o = a.s.addin.Click(L"Button7");
    CHECK_EQ(o.hr, DISP_E_EXCEPTION);
    CHECK(Window() == nullptr);
    a.s.End();
  }
  {
    // The classic menu's entry behaves alike.
    fixture::RecordedSession s(L"11.0", L"wren.dll G");
    s.player.FailCreate(REGDB_E_CLASSNOTREG);
    CHECK(FAILED(s.host.Click(s.MenuButton(L"Button15")).hr));
    CHECK(Window() == nullptr);
    // Takes back the arranged failure, so the same menu entry can now succeed within the same
    // session.
    s.player.Reset();
    CHECK_EQ(s.host.Click(s.MenuButton(L"Button15")).hr, S_OK);
    Pump(200);
    CHECK(Window() != nullptr);
    // The same two calls as through the ribbon: the close, then the play.
    CHECK_EQ(s.player.journal().size(), size_t(2));
    s.End();
    CHECK(Window() == nullptr);
  }
}

TEST_CASE("nothing is left behind: the module may unload after the window and the add-in are gone") {
  fixture::RequireAddin();
  Opened a;
  REQUIRE(a.Start());
  HMODULE module = a.s.addin.module();
  HMODULE pinned = nullptr;
  // Takes a reference of its own on the module, with the base address serving as an address inside
  // it. It keeps the code mapped, so that DllCanUnloadNow can still be called after the add-in has
  // gone. FreeLibrary at the end gives it back.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module), &pinned);
  auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  REQUIRE(can_unload != nullptr);
  // Taken while the window is open; the count after closing must not exceed it.
  const DWORD gdi_open = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  // The window holds the module while it lives; the host's shutdown closes it.
  POINT check = Centre(kCheck1);
  // Goes through the books view and back, so that whatever this view creates is part of what has
  // to be released.
  MoveTo(Window(), check.x, check.y);
  Click(Window(), 300, 300);
  CHECK_EQ(can_unload(), S_FALSE);
  a.s.End();
  CHECK(Window() == nullptr);
  CHECK_EQ(can_unload(), S_OK);
  const DWORD gdi_closed = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  testkit::note("GDI objects with the window " + std::to_string(gdi_open) + ", after " + std::to_string(gdi_closed));
  CHECK(gdi_closed <= gdi_open);
  FreeLibrary(pinned);
}
