// tessaly-host: runs the add-in in the substitute Excel host and tells what happens.
//
//   tessaly-host.exe ADDIN_FOLDER [RECORDING_PLAYER_DLL]
//
// The add-in must be registered (scripts/run-demo.sh does it). With wren.dll in the
// add-in folder the real player is used and its overlay window is watched; without
// it the recording player stands in and its journal is shown. Message boxes are
// recorded, not shown, so the run never waits for a click.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "com/handles.h"
#include "testhost/addin.h"
#include "testhost/gif_facts.h"
#include "testhost/host.h"
#include "testhost/msgbox.h"
#include "testhost/pictures.h"
#include "testhost/support.h"

namespace {

using testhost::U8;

// Passes the byte length to fwrite and flushes after each line, so the output so far is already
// out if a later step hangs or ends the process.
void Say(const std::wstring& text) {
  std::string s = U8(text) + "\n";
  fwrite(s.data(), 1, s.size(), stdout);
  fflush(stdout);
}

void Section(const std::wstring& title) { Say(L"\n== " + title); }

// Lets windows of the player process their messages for a moment.
void Pump(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  while (GetTickCount() < end) {
    MSG msg;
    // The null window takes messages for every window of this thread. The inner loop empties the
    // queue before sleeping, so a slow handler can make the wait longer than `ms`.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

// Looks the window up by class among all top-level windows of the desktop, whichever process or
// thread made it.
bool OverlayShown() { return FindWindowW(L"ReelixOverlay", nullptr) != nullptr; }

// What the overlay shows: its window is titled with the movie's file name and owns
// a window for each tile of the stage that holds anything.
std::wstring OverlayState() {
  HWND w = FindWindowW(L"ReelixOverlay", nullptr);
  if (!w) return L"none";
  wchar_t title[MAX_PATH] = L"";
  GetWindowTextW(w, title, MAX_PATH);
  // Carries the search state through EnumWindows: the address travels as the LPARAM and Visit,
  // static because the API wants a plain function, casts it back. Owned windows are top-level
  // themselves, so EnumWindows reaches them.
  struct Tiles {
    HWND owner;
    int count = 0;
    RECT covered{};
    static BOOL CALLBACK Visit(HWND hwnd, LPARAM self) {
      Tiles* t = reinterpret_cast<Tiles*>(self);
      RECT r{};
      if (GetWindow(hwnd, GW_OWNER) == t->owner && IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r)) {
        ++t->count;
        // UnionRect ignores an empty rectangle, so the zeroed start value does not stretch the
        // result to the screen's corner at 0,0.
        UnionRect(&t->covered, &t->covered, &r);
      }
      return TRUE;
    }
  } tiles{w};
  EnumWindows(&Tiles::Visit, reinterpret_cast<LPARAM>(&tiles));
  const RECT& r = tiles.covered;
  // With no tiles `covered` is still empty and its position and size would mean nothing, so only
  // the title is given.
  if (!tiles.count) return std::wstring(L"playing \"") + title + L"\" (nothing drawn on the stage yet)";
  return std::wstring(L"playing \"") + title + L"\" in " + std::to_wstring(tiles.count) + L" tile windows over " +
         std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" size " + std::to_wstring(r.right - r.left) + L"x" +
         std::to_wstring(r.bottom - r.top);
}

// ---- The About window, driven with the system's mouse -----------------------------------

HWND AboutWindow() { return FindWindowW(L"TessalyAbout2", nullptr); }

// The mouse moves to a point of the window's client area (pixels at 96 dpi scaled
// to the window's own size), as a user moves it; optionally clicks there.
void MouseAt(HWND w, int twips_x, int twips_y, bool click) {
  // The point is given on a fixed 9060 x 7230 grid and scaled to the real client size. In a client
  // area 604 pixels wide, x = 1860 becomes 1860 * 604 / 9060 = 124.
  RECT r{};
  GetClientRect(w, &r);
  POINT p{MulDiv(twips_x, r.right, 9060), MulDiv(twips_y, r.bottom, 7230)};
  ClientToScreen(w, &p);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  // Absolute mouse input runs from 0 to 65535 across the primary screen, so the last pixel maps to
  // 65535, and adding 0.5 rounds. On a screen 1920 wide, pixel 960 gives 960 * 65535 / 1919 =
  // 32784.6, sent as 32785.
  in.mi.dx = LONG(p.x * 65535.0 / (GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
  in.mi.dy = LONG(p.y * 65535.0 / (GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
  SendInput(1, &in, sizeof in);
  // Windows of this thread see the move only when its queue is pumped, so hover effects need this
  // wait before anything is read from the screen.
  Pump(300);
  if (!click) return;
  // Reuses the same INPUT with other flags. Without the move flag dx and dy are not used as a
  // position, and the button acts where the pointer already stands.
  in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof in);
  Pump(60);
  in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
  Pump(300);
}

// How many pixels of a rectangle (twips of the client area) the screen shows in a
// colour close to `rgb`.
int PixelsLike(HWND w, int left, int top, int width, int height, COLORREF rgb, int tolerance = 60) {
  RECT r{};
  GetClientRect(w, &r);
  // Uses the same grid as MouseAt, so a label's position can be given to both in the same numbers.
  POINT o{MulDiv(left, r.right, 9060), MulDiv(top, r.bottom, 7230)};
  ClientToScreen(w, &o);
  const int cw = MulDiv(width, r.right, 9060), ch = MulDiv(height, r.bottom, 7230);
  // Reads the screen, not the window's own DC, so anything lying over the window is counted in its
  // place. Callers have to clear the view first.
  HDC screen = GetDC(nullptr);
  int n = 0;
  for (int y = 0; y < ch; y += 1)
    for (int x = 0; x < cw; x += 1) {
      COLORREF c = GetPixel(screen, o.x + x, o.y + y);
      // Each channel must differ by less than the tolerance. For pure red and 60 that accepts red
      // 196 to 255 with green and blue 0 to 59. A point off the screen gives CLR_INVALID, whose
      // three channels read 255, so it matches neither colour asked for here.
      if (abs(int(GetRValue(c)) - int(GetRValue(rgb))) < tolerance &&
          abs(int(GetGValue(c)) - int(GetGValue(rgb))) < tolerance && abs(int(GetBValue(c)) - int(GetBValue(rgb))) < tolerance)
        ++n;
    }
  ReleaseDC(nullptr, screen);
  return n;
}

// With TESSALY_DEMO_CAPTURES set to a folder, the window's client area as the screen
// shows it is saved there as NAME.bmp (the README's pictures come from here).
void SaveCapture(HWND w, const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"TESSALY_DEMO_CAPTURES", folder, MAX_PATH);
  // Zero means the variable is unset or empty; a value of MAX_PATH or more means the buffer was
  // too small and holds no usable path. Either way no picture is taken, and the demo does not
  // count that as a problem.
  if (n == 0 || n >= MAX_PATH) return;
  RECT r{};
  GetClientRect(w, &r);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = r.right;
  // The negative height asks for rows from top to bottom, in memory and in the file, so the pixels
  // can be written as they lie.
  info.bmiHeader.biHeight = -r.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, r.right, r.bottom, screen, o.x, o.y, SRCCOPY);
  // GDI may still hold the BitBlt in its batch; it has to be finished before `bits` is read
  // directly.
  GdiFlush();
  // Rows of a bitmap are padded to a multiple of four bytes: a width of 601 needs 1803 bytes and
  // takes 1804.
  const DWORD stride = DWORD((r.right * 3 + 3) & ~3), size = stride * DWORD(r.bottom);
  // The fields are the signature, the size of the whole file, two reserved zeros and the offset of
  // the pixels. The offset is 14 + 40 = 54, the two headers written ahead of them.
  BITMAPFILEHEADER fh{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0, 0,
                      DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
  HANDLE f = CreateFileW((std::wstring(folder) + L"\\" + name + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(f, &fh, sizeof fh, &written, nullptr);
    WriteFile(f, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
    WriteFile(f, bits, size, &written, nullptr);
    CloseHandle(f);
  }
  // The bitmap must be out of the DC before it is deleted. The memory DC was created and is
  // deleted; the screen DC was borrowed and is released.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Holds what the sections share. ChoosePlayer has to run before the host sections, because Report
// and RefusingHost read `real_player` and `recorder`. Each section builds its own host and add-in,
// so nothing but these fields passes from one to the next.
struct Demo {
  std::wstring folder;
  bool real_player = false;
  // Null when the real player is used or no recording DLL was named; Report then prints no player
  // calls.
  std::unique_ptr<testhost::RecordingPlayer> recorder;
  bool ok = true;

  // Records the problem and lets the run go on. `ok` never returns to true, and wmain turns it
  // into the exit code.
  void Fail(const std::wstring& what) {
    ok = false;
    Say(L"  PROBLEM: " + what);
  }

  void ShowRegistration() {
    Section(L"Registration");
    const wchar_t key[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\Corvane.Connect";
    std::wstring name;
    DWORD load = 0;
    // Both values must be readable; if either is missing, the whole key is reported as missing.
    if (testhost::ReadString(HKEY_CURRENT_USER, key, L"FriendlyName", name) &&
        testhost::ReadDword(HKEY_CURRENT_USER, key, L"LoadBehavior", load))
      Say(L"  Excel's add-in list names \"" + name + L"\", load behaviour " + std::to_wstring(load) +
          L" (load at every start)");
    else
      Fail(L"the add-in key HKCU\\" + std::wstring(key) + L" is missing");
    // This line only informs: an unknown ProgID leaves `ok` as it is, and shows up as a failure
    // when Start tries to load the add-in.
    Say(std::wstring(L"  \"Corvane.Connect\" ") +
        (testhost::ProgIdResolves(L"Corvane.Connect") ? L"is known to COM" : L"is NOT known to COM"));
  }

  void ChoosePlayer(const std::wstring& recplayer) {
    Section(L"Animation player");
    // The presence of this one file decides for the whole run which player is expected.
    real_player = testhost::FileExists(folder + L"\\wren.dll");
    if (real_player) {
      Say(L"  wren.dll lies beside the add-in: the real player plays the effects");
      if (!testhost::ProgIdResolves(L"Reelix.CoReelix")) Fail(L"\"Reelix.CoReelix\" is not registered");
      return;
    }
    Say(L"  no wren.dll beside the add-in: the recording player stands in (closing the overlay does nothing,");
    Say(L"  since the add-in looks for wren.dll before it closes anything)");
    if (recplayer.empty()) return;
    recorder = std::make_unique<testhost::RecordingPlayer>(recplayer);
    if (!recorder->ok()) Fail(L"the recording player could not be registered");
  }

  // Prints one action's outcome, then the message boxes and player calls that came with it, and
  // empties both records so that the next report starts clean. A failed outcome is printed here
  // but does not touch `ok`; callers that care call Fail themselves.
  void Report(const std::wstring& action, const testhost::Outcome& o, testhost::MessageBoxRecorder* boxes) {
    Say(L"  " + action + L": " + (o.ok() ? L"done" : L"failed, " + o.Text()));
    if (boxes) {
      for (const testhost::MessageBox& b : boxes->boxes())
        Say(L"    message box \"" + b.prompt + L"\", title \"" + b.title + L"\", style " + std::to_wstring(b.style));
      boxes->clear();
    }
    if (recorder) {
      for (const std::wstring& call : recorder->journal()) Say(L"    player: " + call);
      recorder->Reset();
    }
    if (real_player) {
      // Gives the player's windows time to appear or go before their state is read.
      Pump(300);
      Say(L"    overlay: " + OverlayState());
    }
  }

  // Loads and connects the add-in; false when that fails.
  bool Start(testhost::Host& host, testhost::AddinHost& addin, std::unique_ptr<testhost::MessageBoxRecorder>& boxes) {
    Say(L"  Excel " + host.version() + L" creates \"Corvane.Connect\"");
    // The order is load, patch, connect: the recorder needs the loaded module to patch, and it
    // must be in place before Connect runs the add-in's own code. On any failure the caller skips
    // its clicks but still calls Finish.
    testhost::Outcome o = addin.Load();
    if (!o.ok()) {
      Fail(L"loading failed: " + o.Text());
      return false;
    }
    wchar_t path[MAX_PATH] = L"?";
    GetModuleFileNameW(addin.module(), path, MAX_PATH);
    Say(std::wstring(L"  loaded from ") + path);
    boxes = std::make_unique<testhost::MessageBoxRecorder>(addin.module());
    // A message box that is not recorded would wait for a click that never comes.
    if (!boxes->patched()) {
      Fail(L"the add-in's MessageBoxW import cannot be recorded");
      return false;
    }
    o = addin.Connect();
    if (!o.ok()) {
      Fail(L"connection failed: " + o.Text());
      return false;
    }
    Say(L"  connected; the add-in listens to workbook closes (" + std::to_wstring(host.application_sinks()) +
        L" sink)");
    return true;
  }

  void Finish(testhost::Host& host, testhost::AddinHost& addin, std::unique_ptr<testhost::MessageBoxRecorder>& boxes) {
    // The recorder was built on the add-in's module, so it goes before Shutdown lets the add-in
    // go.
    boxes.reset();
    testhost::Outcome o = addin.Shutdown();
    Say(L"  Excel shuts down: disconnect " + o.Text() + L", add-in released");
    // Asked after the shutdown, when the add-in should hold nothing of the host; whatever is left
    // is listed and fails the demo.
    if (host.outstanding().empty()) {
      Say(L"  every reference the add-in took on the host has been given back");
    } else {
      Fail(L"references still held:");
      Say(host.DescribeOutstanding());
    }
  }

  void RibbonHost() {
    Section(L"Excel 12.0 (ribbon)");
    // Locals are destroyed in reverse order, so the add-in, which is built on the host, goes
    // before it.
    testhost::Host host(L"12.0");
    testhost::AddinHost addin(host);
    std::unique_ptr<testhost::MessageBoxRecorder> boxes;
    if (Start(host, addin, boxes)) {
      std::vector<testhost::XmlElement> tags = testhost::ParseTags(addin.ribbon_xml());
      int buttons = 0;
      for (const testhost::XmlElement& t : tags) {
        if (t.name == L"tab")
          Say(L"  ribbon tab \"" + t.attribute(L"label") + L"\" after " + t.attribute(L"insertAfterMso"));
        if (t.name == L"group") Say(L"  group label \"" + t.attribute(L"label") + L"\"");
        if (t.name == L"button")
          Say(L"    " + std::to_wstring(++buttons) + L". " + t.attribute(L"label") + L"  (" + t.attribute(L"id") +
              L" -> " + t.attribute(L"onAction") + L")");
      }
      // A wrong count fails the demo, but the clicks below still run.
      if (buttons != 17) Fail(L"the ribbon has " + std::to_wstring(buttons) + L" buttons, not 17");
      Say(L"  clicks:");
      for (const wchar_t* id : {L"Button1", L"Button2", L"Button16"}) {
        std::wstring label;
        // The label is taken from the ribbon XML by id, so the report names the button as the user
        // would see it; an id that is not there leaves the label empty.
        for (const testhost::XmlElement& t : tags)
          if (t.name == L"button" && t.attribute(L"id") == id) label = t.attribute(L"label");
        Report(L"ribbon \"" + label + L"\"", addin.Click(id), boxes.get());
      }
      About(addin, boxes.get());
      testhost::EventResult closed = host.CloseWorkbook(L"Book1.xlsx");
      // Puts the event's result into the form Report takes. An Outcome has no place for the cancel
      // flag, so it goes into the action's text.
      testhost::Outcome as_outcome{closed.hr, S_OK, closed.description};
      Report(L"workbook \"Book1.xlsx\" closes (cancelled: " + std::wstring(closed.cancel ? L"yes" : L"no") + L")",
             as_outcome, boxes.get());
    }
    Finish(host, addin, boxes);
  }

  void MenuHost() {
    Section(L"Excel 11.0 (classic menu)");
    testhost::Host host(L"11.0");
    testhost::AddinHost addin(host);
    std::unique_ptr<testhost::MessageBoxRecorder> boxes;
    if (Start(host, addin, boxes)) {
      std::wstring bar;
      for (testhost::Control* c : host.menu_bar()) bar += L" [" + c->caption() + L"]";
      Say(L"  worksheet menu bar:" + bar);
      // Excel's own menus are named in the line above; only what was added to the bar is shown in
      // full.
      for (testhost::Control* c : host.menu_bar())
        if (!c->built_in()) ShowMenu(c, L"    ");
      // Effect 1, effect 13 and the close item, in this order.
      for (const wchar_t* tag : {L"Button1", L"Button16", L"Button17"})
        for (testhost::Control* c : host.added_buttons())
          if (c->tag() == tag) Report(L"menu \"" + c->caption() + L"\"", ToOutcome(host.Click(c)), boxes.get());
    }
    Finish(host, addin, boxes);
  }

  // The About window: opened by its ribbon button, then the mouse goes over a book
  // and the check box, back to the main view and onto a link, and the close button.
  void About(testhost::AddinHost& addin, testhost::MessageBoxRecorder* boxes) {
    Say(L"  the About window:");
    // The shell program the links start is a stand-in beside this host, which notes
    // its command line here.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"tessaly-demo-started.log";
    // A log left from an earlier run would be taken for the answer to this run's click.
    DeleteFileW(log.c_str());
    // Set in this process's environment, which a program started from it inherits by default.
    SetEnvironmentVariableW(L"TESSALY_STANDIN_LOG", log.c_str());
    Report(L"ribbon \"关于本工具\"", addin.Click(L"Button7"), boxes);
    HWND w = AboutWindow();
    if (!w) {
      Fail(L"the About window did not open");
      return;
    }
    RECT r{};
    GetWindowRect(w, &r);
    Say(L"    window \"TessalyAbout2\" at " + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L", " +
        std::to_wstring(r.right - r.left) + L" x " + std::to_wstring(r.bottom - r.top) + L" pixels, the banner playing");
    // Effect 7 plays over the window; it is closed so that the screen shows the window.
    Pump(1500);
    Report(L"ribbon \"关闭动画\"", addin.Click(L"Button16"), boxes);
    Pump(1500);
    SaveCapture(w, L"about-main");
    // The label's corner is at 120 + 240, 3360 + 720, as in the count below; the pointer goes 1500
    // right and 120 down from it, inside the 5175 x 255 label.
    MouseAt(w, 120 + 240 + 1500, 3360 + 720 + 120, false);  // 2.《Orsinthe》
    const int red = PixelsLike(w, 120 + 240, 3360 + 720, 5175, 255, RGB(255, 0, 0));
    Say(L"    mouse over \"2.《Orsinthe》\": " + std::wstring(red > 20 ? L"it turns red" : L"it did NOT turn red"));
    // More than 20 matching pixels are asked for, so a few stray ones do not pass for a red label.
    if (red <= 20) Fail(L"the book label did not turn red");
    MouseAt(w, 7200 + 700, 5160 + 180, false);  // 查看新书
    // With a tolerance of 20 the channels may be 28 to 66, 74 to 112 and 121 to 159. In a 604 x
    // 482 client area the rectangle is 80 x 160 = 12800 pixels, so more than 1000 means about a
    // twelfth of it shows this colour.
    const int books = PixelsLike(w, 900, 2400, 1200, 2400, RGB(0x2F, 0x5D, 0x8C), 20);
    Say(L"    mouse over \"查看新书\": " + std::wstring(books > 1000 ? L"the books view, only the photo shows" : L"NO books view"));
    if (books <= 1000) Fail(L"the books view did not show");
    SaveCapture(w, L"about-books");
    Pump(1500);
    MouseAt(w, 4500, 4500, true);
    // The limit is far below the 1000 used above, so a view that has only partly gone does not
    // pass as the main view.
    const bool main_again = PixelsLike(w, 900, 2400, 1200, 2400, RGB(0x2F, 0x5D, 0x8C), 20) < 100;
    Say(L"    click on the photo: " + std::wstring(main_again ? L"the main view again" : L"still the books view"));
    if (!main_again) Fail(L"the click on the photo did not bring the main view back");
    MouseAt(w, 120 + 240 + 1000, 3360 + 360 + 120, true);  // 1.《Pellimar》
    std::string started;
    // The started program writes the log in its own time, so this looks up to 100 times with 50 ms
    // between, about five seconds. A log that is missing or still empty just means another round.
    for (int i = 0; i < 100 && started.empty(); ++i) {
      Pump(50);
      // Sharing for writing lets the open succeed while the other program still has the log open
      // for writing.
      HANDLE f = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (f == INVALID_HANDLE_VALUE) continue;
      char buffer[2048];
      DWORD got = 0;
      ReadFile(f, buffer, sizeof buffer - 1, &got, nullptr);
      CloseHandle(f);
      // Uses the length that was read, so the buffer needs no terminator; a failed read leaves
      // `got` at 0 and the text empty.
      started.assign(buffer, got);
    }
    if (started.empty()) {
      Fail(L"the link started nothing");
    } else {
      // program|window style|command line
      const size_t a = started.find('|'), b = started.find('|', a + 1);
      // Takes everything after the second bar, so bars inside the command line survive. For
      // "prog|3|cmd a" the bars are at 4 and 6, the style is "3" and the rest "cmd a".
      std::string line = started.substr(b + 1);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      std::wstring wline(line.begin(), line.end());
      Say(L"    click on \"1.《Pellimar》\": the shell program starts with " + wline + L" (window style " +
          std::wstring(started.begin() + long(a) + 1, started.begin() + long(b)) + L", maximised)");
    }
    MouseAt(w, 8640 + 120, 60 + 120, true);  // the close button
    // Asks by class again instead of using `w`, whose window should be gone by now; MouseAt has
    // already pumped messages after the click.
    Say(std::wstring(L"    close button: ") + (AboutWindow() ? L"the window is still open" : L"the window is closed"));
    if (AboutWindow()) Fail(L"the close button did not close the window");
    // A null value removes the variable, so programs started later do not inherit it.
    SetEnvironmentVariableW(L"TESSALY_STANDIN_LOG", nullptr);
    DeleteFileW(log.c_str());
  }

  static testhost::Outcome ToOutcome(const testhost::EventResult& e) { return {e.hr, S_OK, e.description}; }

  // The animated GIF the user picks: 100 x 50 pixels, three frames.
  std::wstring WriteAnimation(const testhost::TempDir& dir) {
    // The name has a space and letters outside ASCII, so both insertion commands' hosts hand the
    // add-in a path of that kind.
    const std::wstring gif = dir.file(L"跳舞的 猫.gif");
    const pictures::Bytes animation = pictures::Gif(100, 50, {true, 3});
    if (!testhost::WriteFileText(gif, std::string(animation.begin(), animation.end())))
      Fail(L"could not write " + gif);
    // The path is returned even when writing failed; the problem is on record by then and the
    // insertion goes on to show its effect.
    return gif;
  }

  // The two insertion commands: a Flash movie (one of the effect movies beside the
  // add-in) and a GIF animation the demo writes, each picked in the host's dialog;
  // what Excel receives is printed from the host's journal and objects.
  void EmbeddingHost() {
    Section(L"Excel 12.0: inserting a Flash movie and a GIF picture at the active cell");
    testhost::Host host(L"12.0");
    testhost::AddinHost addin(host);
    std::unique_ptr<testhost::MessageBoxRecorder> boxes;
    // The folder object lives to the end of the section, past Finish, so the picked file is not
    // removed while the add-in is still loaded.
    testhost::TempDir pictures_dir(L"Tessaly demo");
    const std::wstring gif = WriteAnimation(pictures_dir);
    if (Start(host, addin, boxes)) {
      host.set_active_cell(45.0, 120.5);
      Say(L"  the active cell's top-left corner lies at 45 x 120.5 points");
      const std::wstring movie = folder + L"\\A.dll";
      Insert(host, addin, boxes.get(), L"Button22", L"插入Flash动画", movie);
      Say(L"  the browser will be busy for its first three readings of Busy");
      // The answers to successive readings: busy three times, then ready. Set just before the GIF
      // command, so that command has to get past a busy browser.
      host.set_browser_busy({true, true, true, false});
      Insert(host, addin, boxes.get(), L"Button21", L"插入GIF动画", gif);
    }
    Finish(host, addin, boxes);
  }

  // The same two commands on an Excel that refuses ActiveX controls, as Office 2024
  // and Microsoft 365 do by default: both insert an animated picture instead, the
  // Flash movie converted by the player first.
  void RefusingHost() {
    Section(L"Excel 16.0 with ActiveX controls disabled: both commands insert animated pictures");
    testhost::Host host(L"16.0");
    testhost::AddinHost addin(host);
    std::unique_ptr<testhost::MessageBoxRecorder> boxes;
    testhost::TempDir pictures_dir(L"Tessaly demo");
    const std::wstring gif = WriteAnimation(pictures_dir);
    if (Start(host, addin, boxes)) {
      // Set after the connection and before the first click, so both insertions meet the refusal.
      host.set_activex_refused(true);
      host.set_active_cell(45.0, 120.5);
      Say(L"  OLEObjects.Add answers Excel's error 1004 \"Cannot insert object.\"; the active cell lies at 45 x 120.5 points");
      // Converting the movie needs the real player, so leaving this step out is not counted as a
      // problem.
      if (real_player) {
        InsertPicture(host, addin, boxes.get(), L"Button22", L"插入Flash动画", folder + L"\\E.dll");
      } else {
        Say(L"  (no wren.dll beside the add-in: the Flash movie cannot be converted; skipped)");
      }
      InsertPicture(host, addin, boxes.get(), L"Button21", L"插入GIF动画", gif);
    }
    Finish(host, addin, boxes);
  }

  void InsertPicture(testhost::Host& host, testhost::AddinHost& addin, testhost::MessageBoxRecorder* boxes,
                     const wchar_t* button, const wchar_t* label, const std::wstring& path) {
    // The dialog's answer has to be ready before the click, because the command asks for the file
    // while Click runs.
    host.set_open_filename(path);
    // Journal, pictures and status texts pile up over the host's life; these sizes mark where this
    // command's share begins.
    const size_t from = host.journal().size(), pictures = host.pictures().size(),
                 statuses = host.status_bar_history().size();
    Say(L"  ribbon \"" + std::wstring(label) + L"\", the user picks \"" + path + L"\"");
    const ULONGLONG start = GetTickCount64();
    testhost::Outcome o = addin.Click(button);
    const ULONGLONG took = GetTickCount64() - start;
    for (size_t i = from; i < host.journal().size(); ++i) {
      const testhost::Call& c = host.journal()[i];
      if (c.member == L"Add" || c.member == L"AddPicture" || c.member == L"ProtectContents")
        Say(L"    Excel receives " + c.Text() + (FAILED(c.result) ? L": refused" : L""));
    }
    const auto history = host.status_bar_history();
    if (history.size() > statuses) {
      Say(L"    the status bar shows, in turn (" + std::to_wstring(history.size() - statuses) + L" texts):");
      for (size_t i = statuses; i < history.size(); ++i)
        if (i < statuses + 3 || i + 2 >= history.size())
          Say(L"      " + (history[i] ? L"\"" + *history[i] + L"\"" : std::wstring(L"False (given back to Excel)")));
        else if (i == statuses + 3)
          Say(L"      ...");
    }
    const std::vector<testhost::Picture> all = host.pictures();
    // Exactly one new picture is expected; with none or several the details are left out and the
    // check at the end fails.
    if (all.size() == pictures + 1) {
      const testhost::Picture& p = all.back();
      const testhost::GifFacts facts = testhost::ReadGifFacts(p.bytes);
      // The time is put together digit by digit to keep its zeros: 207 hundredths give 2, then 20
      // % 10 = 0, then 7, printed as 2.07 s.
      Say(L"    the picture \"" + p.name + L"\" on " + p.sheet + L": a GIF of " + std::to_wstring(facts.width) + L" x " +
          std::to_wstring(facts.height) + L" pixels, " + std::to_wstring(facts.frames) + L" frames, " +
          std::to_wstring(p.bytes.size()) + L" bytes, " + std::to_wstring(facts.centiseconds() / 100) + L"." +
          std::to_wstring(facts.centiseconds() / 10 % 10) + std::to_wstring(facts.centiseconds() % 10) + L" s" +
          (facts.loops_forever ? L", looping" : L"") + L"; the command took " + std::to_wstring(took) + L" ms");
      if (!facts.valid) Fail(L"the picture is not a whole GIF file");
      // A file name other than the picked one means the add-in inserted a temporary copy, which
      // must be gone once the command is over. The user's own file is expected to stay.
      if (p.filename != path && testhost::FileExists(p.filename)) Fail(L"the temporary picture " + p.filename + L" was left behind");
    }
    Report(std::wstring(L"ribbon \"") + label + L"\"", o, boxes);
    // The count is checked as well as the outcome, since a command can end without an error and
    // still insert nothing.
    if (!o.ok() || all.size() != pictures + 1) Fail(std::wstring(label) + L" inserted no picture");
  }

  void Insert(testhost::Host& host, testhost::AddinHost& addin, testhost::MessageBoxRecorder* boxes,
              const wchar_t* button, const wchar_t* label, const std::wstring& path) {
    host.set_open_filename(path);
    // Marks the end of the journal and of the object list, so only what this click adds is printed
    // below.
    const size_t from = host.journal().size(), objects = host.ole_objects().size();
    Say(L"  ribbon \"" + std::wstring(label) + L"\", the user picks \"" + path + L"\"");
    testhost::Outcome o = addin.Click(button);
    for (size_t i = from; i < host.journal().size(); ++i) {
      const testhost::Call& c = host.journal()[i];
      if (c.member == L"GetOpenFilename" || c.member == L"Add" || c.type == L"ShockwaveFlash" ||
          c.member == L"Navigate" || c.member == L"Visible")
        Say(L"    Excel receives " + c.Text());
    }
    if (host.ole_objects().size() == objects + 1) {
      const testhost::OleObject* added = host.ole_objects().back();
      Say(L"    the object \"" + added->name() + L"\" of class " + added->class_type() + L" is selected");
      // The page is printed only for an object whose Busy property was read, which keeps this part
      // out of the report for other objects.
      if (added->busy_readings())
        Say(L"    Busy was read " + std::to_wstring(added->busy_readings()) + L" times; the page written:");
      int n = 0;
      for (const std::wstring& line : added->page()) {
        const std::wstring number = std::to_wstring(++n);
        // Pads the number to eight columns, seven spaces before "1" and six before "12", so the
        // page's lines start in one column.
        Say(std::wstring(8 - number.size(), L' ') + number + L"  " + line);
      }
    }
    Report(std::wstring(L"ribbon \"") + label + L"\"", o, boxes);
    if (!o.ok()) Fail(std::wstring(label) + L" failed");
  }

  // Prints a control and then its children, two spaces deeper at each level. Type 1 is Office's
  // plain button, and style and icon show as "-" when they were not set.
  void ShowMenu(testhost::Control* c, const std::wstring& indent) {
    std::wstring line = indent + (c->begin_group() ? L"---- " : L"") + c->caption();
    if (c->type() == 1)
      line += L"   [tag " + c->tag() + L", style " + (c->style() ? std::to_wstring(*c->style()) : L"-") + L", icon " +
              (c->face_id() ? std::to_wstring(*c->face_id()) : L"-") + L"]";
    else if (c->temporary())
      line += L"   (temporary)";
    Say(line);
    for (testhost::Control* child : c->children()) ShowMenu(child, indent + L"  ");
  }
};

}  // namespace

// Returns 2 for a missing argument, 1 when COM cannot start or a section reported a problem, and 0
// otherwise.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Say(L"usage: tessaly-host ADDIN_FOLDER [RECORDING_PLAYER_DLL]");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int rc = 0;
  {
    // The inner block ends the demo's life, and with it the recording player's, before
    // CoUninitialize closes COM on this thread.
    Demo demo;
    // Trailing separators are cut because the sections append "\\" and a file name themselves;
    // "C:\\addin\\" becomes "C:\\addin".
    demo.folder = argv[1];
    while (!demo.folder.empty() && (demo.folder.back() == L'\\' || demo.folder.back() == L'/')) demo.folder.pop_back();
    Say(L"Tessaly in the substitute Excel host; add-in folder " + demo.folder);
    demo.ShowRegistration();
    demo.ChoosePlayer(argc > 2 ? argv[2] : L"");
    demo.RibbonHost();
    demo.MenuHost();
    demo.EmbeddingHost();
    demo.RefusingHost();
    if (demo.real_player) {
      Pump(200);
      Say(std::wstring(L"\nOverlay window at the end: ") + (OverlayShown() ? L"still showing" : L"none"));
    }
    Say(demo.ok ? L"\nDemo finished: everything worked." : L"\nDemo finished with problems (see above).");
    rc = demo.ok ? 0 : 1;
  }
  CoUninitialize();
  return rc;
}
