/*
 * Keeps a single About window, a borderless popup that paints all its content itself, with movies
 * for its pictures and banner. ShowWindowNow creates it through AboutWindow::Open when g_window is
 * null, and Show brings it forward. Dispatch turns messages into calls on the model, whose Outcome
 * tells Apply what to repaint and what to carry out. Positions come from WindowRect at the current
 * dpi, and SetDpi drops what was prepared for the old scale. The object belongs to its window and
 * is deleted on WM_NCDESTROY, so code that may have run other messages must compare g_window with
 * itself before touching a member.
 */
#include "window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "about/model.h"
#include "com/error.h"
#include "com/server.h"
#include "core/wide.h"
#include "launch.h"
#include "wren_client/effects.h"
#include "resource_ids.h"
#include "swf/reader.h"
#include "swf/render.h"
#include "win/canvas.h"
#include "win/handles.h"
#include "win/window.h"

#ifndef WM_DPICHANGED
// Supplies the message number when the SDK headers target a Windows version that lacks it.
#define WM_DPICHANGED 0x02E0
#endif

namespace about {

const wchar_t kWindowClass[] = L"TessalyAbout2";

namespace {

constexpr UINT_PTR kBannerTimer = 1;
constexpr UINT kBannerTick = 15;              // ms; a frame is drawn when the next one is due
constexpr UINT kPrepare = WM_APP + 1;         // after the first paint: draw the photo ahead

// ---- Resources -------------------------------------------------------------------------

struct Bytes {
  // Points into the loaded module, so it needs no freeing and is valid only while the module stays
  // loaded.
  const uint8_t* data = nullptr;
  size_t size = 0;
};

Bytes Resource(int id) {
  const HMODULE module = com::ModuleInstance();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw com::Error(HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND), L"The About window's pictures are missing from the module");
  return {static_cast<const uint8_t*>(data), size_t(SizeofResource(module, found))};
}

// With no default branch, a compiler that checks enum switches can point out a newly added
// picture.
int ResourceOf(Picture p) {
  switch (p) {
    case Picture::Logo: return IDR_ABOUT_LOGO;
    case Picture::Books: return IDR_ABOUT_BOOKS;
    case Picture::TitleStrip: return IDR_ABOUT_TITLE;
    case Picture::CloseButton: return IDR_ABOUT_CLOSE;
    case Picture::BorderSide: return IDR_ABOUT_BORDER_SIDE;
    case Picture::BorderBottom: return IDR_ABOUT_BORDER_BOTTOM;
    case Picture::None: break;
  }
  return 0;
}

std::shared_ptr<const swf::Movie> LoadMovie(int id) {
  // Outside the try block, so a missing resource keeps its own error and is not reported as a
  // damaged one.
  const Bytes b = Resource(id);
  try {
    auto movie = std::make_shared<const swf::Movie>(swf::ParseMovie(b.data, b.size));
    // An empty stage is refused here because PictureCanvas divides by the stage's width.
    if (movie->info.frame.width() <= 0 || movie->info.frame.height() <= 0) throw swf::Error("empty stage");
    return movie;
  } catch (const std::exception&) {
    throw com::Error(E_FAIL, L"A picture of the About window in the module is damaged");
  }
}

// ---- DPI -----------------------------------------------------------------------------------

using SetContextFn = HANDLE(WINAPI*)(HANDLE);
using DpiForWindowFn = UINT(WINAPI*)(HWND);

template <typename F>
F User32(const char* name) {
  // Entry points that older Windows versions lack are looked up at run time, so the module still
  // loads there; callers must expect null.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// Per-monitor awareness for the windows this thread creates while it lives; the
// thread's own awareness comes back afterwards.
class PerMonitorAware {
 public:
  PerMonitorAware() : set_(User32<SetContextFn>("SetThreadDpiAwarenessContext")) {
    if (!set_) return;
    // Version 2 is tried first. A null answer means the system does not know it, and the older
    // form is tried. If both fail, previous_ stays null and the destructor restores nothing.
    previous_ = set_(reinterpret_cast<HANDLE>(-4));  // per monitor, version 2
    if (!previous_) previous_ = set_(reinterpret_cast<HANDLE>(-3));  // per monitor
  }
  ~PerMonitorAware() {
    if (set_ && previous_) set_(previous_);
  }
  PerMonitorAware(const PerMonitorAware&) = delete;
  PerMonitorAware& operator=(const PerMonitorAware&) = delete;

 private:
  SetContextFn set_;
  HANDLE previous_ = nullptr;
};

// The window's dpi, or the screen's when the newer call is missing or its answer lies outside 48
// to 960. A null window, as Open passes, gets 0 from the newer call and so takes the screen's
// value. The last resort is 96.
int DpiOf(HWND hwnd) {
  if (auto get = User32<DpiForWindowFn>("GetDpiForWindow")) {
    const UINT dpi = get(hwnd);
    if (dpi >= 48 && dpi <= 960) return int(dpi);
  }
  HDC dc = GetDC(hwnd);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(hwnd, dc);
  return dpi >= 48 && dpi <= 960 ? dpi : 96;
}

RECT ToRect(const PixelRect& r) { return RECT{r.x0, r.y0, r.x1, r.y1}; }

// System colours are looked up at each drawing, so a changed colour scheme shows with the next
// paint.
COLORREF Resolve(Colour c) { return IsSystemColour(c) ? GetSysColor(SystemColourIndex(c)) : COLORREF(c); }

void Blit(HDC dc, const swf::Canvas& c, int x, int y) { win::DrawCanvas(dc, RECT{x, y, x + c.width, y + c.height}, c); }

// Seconds on the performance counter, which changes to the system clock do not move. Only
// differences between two readings mean anything.
double Seconds() {
  LARGE_INTEGER t{}, f{};
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return double(t.QuadPart) / double(f.QuadPart ? f.QuadPart : 1);
}

// ---- The window ----------------------------------------------------------------------------

class AboutWindow;
// The one open window, or null. Open sets it and WM_NCDESTROY clears it, so it also tells whether
// an AboutWindow still exists.
AboutWindow* g_window = nullptr;
RECT Placement(int dpi);

void DescribeClass(WNDCLASSEXW& wc);
win::WindowClass g_class(&DescribeClass);

class AboutWindow {
 public:
  static void Open();
  void Show();
  // WM_NCDESTROY arrives inside this call, so the object is already deleted when it returns.
  void Destroy() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }

 private:
  friend struct win::WindowObject<AboutWindow>;

  AboutWindow() = default;
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);

  void SetDpi(int dpi);
  void Place();
  void Apply(const Outcome& o);
  void Close();
  void AddTips();
  void UpdateTips();
  void UpdateBannerTimer();
  void Tick();

  void Paint(HDC dc, const RECT& clip);
  void DrawElement(HDC dc, const Element& e, const RECT& clip);
  void DrawLabel(HDC dc, const Element& e, const PixelRect& r, const RECT& clip);
  void DrawCheckBox(HDC dc, const Element& e, const PixelRect& r);
  void DrawPanel(HDC dc, const Element& e, const PixelRect& r);
  const swf::Canvas& PictureCanvas(Picture p, const PixelRect& r);
  const swf::Canvas& BannerCanvas(const PixelRect& r);
  HFONT FontOf(const Element& e, bool underline);
  const std::vector<Line>& LinesOf(HDC dc, const Element& e, int width);
  PixelRect Client() const { return WindowRect(Id::Background, dpi_); }
  void Invalidate(Id id);

  // Declared first and so destroyed last: the module stays loaded while all the other members
  // release what they hold.
  com::ModuleLock lock_;
  win::ClassUse class_;  // given back before the module
  HWND hwnd_ = nullptr;
  HWND tips_ = nullptr;
  Model model_;
  int dpi_ = 96;
  win::UniqueGdiObject<HBRUSH> back_;
  std::map<int, win::UniqueGdiObject<HFONT>> fonts_;  // by element and underline, at dpi_
  // Wrapped text by element, measured with the fonts of dpi_.
  std::map<int, std::vector<Line>> lines_;
  std::map<Picture, swf::Canvas> pictures_;  // at dpi_
  // The parsed movies do not depend on the scale, so they outlive a dpi change and only the
  // canvases are drawn again.
  std::map<Picture, std::shared_ptr<const swf::Movie>> picture_movies_;
  std::shared_ptr<const swf::Movie> banner_movie_;
  std::unique_ptr<swf::MoviePlayer> banner_;
  swf::Canvas banner_canvas_;
  int banner_drawn_ = -1;  // frame in banner_canvas_
  // Set once in Open. Each frame is worked out from the time since then, so missed ticks never
  // slow the banner down.
  double banner_start_ = 0;
  // True while the timer runs, so that it is neither set twice nor killed twice.
  bool banner_timer_ = false;
  // The whole client area is composed here and then copied to the screen, so half-drawn states are
  // not seen.
  win::UniqueBitmap buffer_;
  SIZE buffer_size_{};
  // Id::Count stands for no element.
  Id pressed_ = Id::Count;  // where the left button went down
  bool painted_ = false;
};

void DescribeClass(WNDCLASSEXW& wc) {
  wc.lpfnWndProc = &win::WindowObject<AboutWindow>::Proc;
  wc.hInstance = com::ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  // The icon's two images: 24 pixels for the task bar and the switcher, 16 for small places.
  wc.hIcon = static_cast<HICON>(LoadImageW(com::ModuleInstance(), MAKEINTRESOURCEW(IDI_ABOUT), IMAGE_ICON, 24, 24, LR_SHARED));
  // Shared icons belong to the system and must not be destroyed here.
  wc.hIconSm = static_cast<HICON>(LoadImageW(com::ModuleInstance(), MAKEINTRESOURCEW(IDI_ABOUT), IMAGE_ICON, 16, 16, LR_SHARED));
}

// Requires that g_window is null. Until the window exists, a throw simply unwinds `self`; after
// that only DestroyWindow may free the object.
void AboutWindow::Open() {
  win::ClassUse class_use(g_class);
  if (!class_use)
    throw com::Error(HRESULT_FROM_WIN32(class_use.error()), L"Cannot register the About window's class");

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  std::unique_ptr<AboutWindow> self(new AboutWindow);
  // The class registration moves into the object, so it is held as long as the window that needs
  // it.
  self->class_ = std::move(class_use);
  // Everything the first paint needs is loaded before the window exists.
  self->banner_movie_ = LoadMovie(IDR_ABOUT_BANNER);
  self->banner_ = std::make_unique<swf::MoviePlayer>(self->banner_movie_);
  for (Picture p : {Picture::Logo, Picture::Books, Picture::TitleStrip, Picture::CloseButton, Picture::BorderSide,
                    Picture::BorderBottom})
    self->picture_movies_[p] = LoadMovie(ResourceOf(p));
  self->back_.reset(CreateSolidBrush(COLORREF(Window().back_colour)));
  self->banner_start_ = Seconds();

  HWND hwnd;
  {
    // A window keeps the awareness its thread had at creation, so this block ends right after the
    // call and the host's later windows are not affected.
    PerMonitorAware aware;
    // Made where it will stand, at the size of the scale it will most likely have.
    const RECT at = Placement(DpiOf(nullptr));
    // A task bar entry lets the user find the window again behind the host.
    hwnd = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, core::Wide(Window().title).c_str(),
                           WS_POPUP | WS_CLIPSIBLINGS, at.left, at.top, at.right - at.left, at.bottom - at.top, nullptr,
                           nullptr, com::ModuleInstance(), self.get());
  }
  if (!hwnd) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create the About window");
  g_window = self.release();  // the window owns it from here; WM_NCDESTROY deletes it
  try {
    // Only now is the dpi of the monitor under the window known; Place corrects the size if the
    // first guess was wrong.
    g_window->SetDpi(DpiOf(hwnd));
    g_window->Place();
  } catch (...) {
    // This also deletes the object and clears g_window, so nothing else needs freeing before the
    // error goes on.
    DestroyWindow(hwnd);
    throw;
  }
}

// The tooltips of the photo and the close button: made after the first paint.
void AboutWindow::AddTips() {
  if (tips_) return;
  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                          0, hwnd_, nullptr, com::ModuleInstance(), nullptr);
  // Without the tooltip control the window works as before; UpdateTips then does nothing.
  if (!tips_) return;
  for (Id id : {Id::Image2, Id::imgTitleButton2}) {
    TOOLINFOW tool{};
    // Older versions of the common controls reject the longer structure that newer headers define,
    // so the size of version 2 is given.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The control watches the window's mouse messages itself, and clicks on a tip pass through to
    // the window.
    tool.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT;
    tool.hwnd = hwnd_;
    tool.uId = UINT_PTR(id);
    tool.lpszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(ElementOf(id).tooltip));
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The tools were added without a rectangle; this gives them their places.
  UpdateTips();
}

// Discards all that was measured or drawn for the old scale. It neither resizes nor repaints the
// window, so the caller does that next. The banner's canvas may stay, since BannerCanvas checks
// its size, but frame -1 forces a new drawing.
void AboutWindow::SetDpi(int dpi) {
  dpi_ = dpi;
  fonts_.clear();
  lines_.clear();
  pictures_.clear();
  banner_drawn_ = -1;
  buffer_.reset();
  UpdateTips();
}

// The window's rectangle at `dpi`: centred on the work area of the monitor that
// holds the host's window.
RECT Placement(int dpi) {
  const PixelRect c = WindowRect(Id::Background, dpi);
  HMONITOR monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The primary screen serves when the monitor cannot be asked.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(monitor, &info)) work = info.rcWork;
  // On a work area 1920 wide a window of 600 starts 660 from its left edge. One wider than the
  // area would get a negative offset, so it is held at 0 and its top left corner stays in view.
  const int x = work.left + std::max(0L, (work.right - work.left - c.width()) / 2);
  const int y = work.top + std::max(0L, (work.bottom - work.top - c.height()) / 2);
  return RECT{x, y, x + c.width(), y + c.height()};
}

// The monitor where the window stands may have another scale than the one it was
// made for: then it takes that scale's size, still centred.
void AboutWindow::Place() {
  RECT now{};
  GetWindowRect(hwnd_, &now);
  const PixelRect c = Client();
  // With the right size already, the window is left where it stands.
  if (now.right - now.left == c.width() && now.bottom - now.top == c.height()) return;
  const RECT at = Placement(dpi_);
  SetWindowPos(hwnd_, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void AboutWindow::Show() {
  Apply(model_.Activate());
  // Applying the outcome can destroy the window, and then no member may be used.
  if (g_window != this) return;
  ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  // Paints at once instead of waiting for the host's next turn of its message loop.
  UpdateWindow(hwnd_);
}

void AboutWindow::Invalidate(Id id) {
  PixelRect r = WindowRect(id, dpi_);
  RECT rc = ToRect(r);
  InflateRect(&rc, 2, 2);  // the focus mark lies just outside
  // No erasing is asked for, because Paint fills the background itself.
  InvalidateRect(hwnd_, &rc, FALSE);
}

// Marks the changed elements for repainting first, then carries out the requests in order. The
// object may be gone on return, so callers touch no member afterwards.
void AboutWindow::Apply(const Outcome& o) {
  bool shown_changed = false;
  for (Id id : o.changed) {
    Invalidate(id);
    shown_changed = true;
  }
  if (shown_changed) {
    // Both depend on which elements are shown, which the change may have altered.
    UpdateTips();
    UpdateBannerTimer();
  }
  for (const Request& r : o.requests) {
    switch (r.kind) {
      case Request::OpenLink: OpenLink(core::Wide(r.command_line), r.show); break;
      case Request::SendMail: SendMail(Mail::EmailLabel, hwnd_); break;
      // Close normally deletes this object, so the remaining requests are dropped.
      case Request::Close: Close(); return;
      case Request::Drag:
        // With the capture released, a press on a pretended title bar starts the system's own move
        // loop. SendMessageW returns only when that loop has ended.
        ReleaseCapture();
        SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        break;
      case Request::PlaceMovie: Invalidate(Id::ShockwaveFlash1); break;
    }
    if (g_window != this) return;  // a message loop on the way destroyed the window
  }
}

// The close button: the overlay closes (when the player is installed), then the
// window goes. A player that fails to close the overlay does not keep the window.
void AboutWindow::Close() {
  try {
    wren_client::CloseAnimation();
  } catch (...) {
  }
  // The window may have gone while the overlay was closing, so it is destroyed only if it is still
  // the current one.
  if (g_window == this) DestroyWindow(hwnd_);
}

void AboutWindow::UpdateTips() {
  if (!tips_) return;
  for (Id id : {Id::Image2, Id::imgTitleButton2}) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = hwnd_;
    tool.uId = UINT_PTR(id);
    // A hidden element gets an empty rectangle, which the mouse can never be in, so its tip stays
    // away without removing the tool.
    tool.rect = model_.Shown(id) ? ToRect(WindowRect(id, dpi_)) : RECT{};
    SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// The banner keeps its time while hidden, but only a shown strip draws.
void AboutWindow::UpdateBannerTimer() {
  // A movie with a single frame never changes and needs no timer.
  const bool want = model_.Shown(Id::ShockwaveFlash1) && banner_ && banner_movie_->info.frame_count > 1;
  // If the timer cannot be set the flag stays false, and the next change of what is shown tries
  // again.
  if (want && !banner_timer_) banner_timer_ = SetTimer(hwnd_, kBannerTimer, kBannerTick, nullptr) != 0;
  if (!want && banner_timer_) {
    KillTimer(hwnd_, kBannerTimer);
    banner_timer_ = false;
  }
}

// Only asks for a repaint when another frame is due; BannerCanvas draws it during WM_PAINT.
// Several ticks between two paints therefore cost one drawing.
void AboutWindow::Tick() {
  if (!banner_ || !model_.Shown(Id::ShockwaveFlash1)) return;
  const int frames = banner_->frame_count();
  // The limits keep a missing or extreme rate in the movie from stopping the banner or racing it.
  const double fps = std::clamp(banner_movie_->info.fps(), 1.0, 120.0);
  // At 24 frames a second, 5 seconds after the start make 120; in a movie of 100 frames that is
  // frame 20, so the banner loops.
  const int due = int(std::fmod((Seconds() - banner_start_) * fps, double(frames)));
  if (due == banner_drawn_) return;
  Invalidate(Id::ShockwaveFlash1);
}

const swf::Canvas& AboutWindow::BannerCanvas(const PixelRect& r) {
  const int frames = banner_->frame_count();
  const double fps = std::clamp(banner_movie_->info.fps(), 1.0, 120.0);
  // Worked out anew instead of taken from Tick, since paints also come for other reasons and may
  // come later than the tick.
  const int due = std::clamp(int(std::fmod((Seconds() - banner_start_) * fps, double(frames))), 0, frames - 1);
  if (banner_canvas_.width != r.width() || banner_canvas_.height != r.height()) {
    banner_canvas_ = swf::Canvas(std::max(0, r.width()), std::max(0, r.height()));
    // A new canvas is blank, so the frame must be drawn even if its number has not changed.
    banner_drawn_ = -1;
  }
  if (due != banner_drawn_) {
    banner_->Seek(due);
    swf::View view = swf::FitView(banner_movie_->info.frame, banner_canvas_.width, banner_canvas_.height);
    view.quality = swf::Quality::High;
    banner_->Render(banner_canvas_, view, false);
    banner_drawn_ = due;
  }
  return banner_canvas_;
}

// Renders a picture on first use at the current scale and returns the stored canvas after that.
// The reference holds until SetDpi clears the map.
const swf::Canvas& AboutWindow::PictureCanvas(Picture p, const PixelRect& r) {
  auto found = pictures_.find(p);
  if (found != pictures_.end()) return found->second;
  // Parts of the element beyond the window's edge are never seen, so the canvas leaves them out.
  const PixelRect visible = Intersect(r, Client());
  swf::Canvas canvas(std::max(0, visible.width()), std::max(0, visible.height()));
  const swf::Movie& movie = *picture_movies_.at(p);
  swf::MoviePlayer player(picture_movies_.at(p));
  swf::View view;
  // The picture fills its element, whose size is the picture's own at 96 dpi.
  view.scale = double(r.width()) / double(movie.info.frame.width());
  // Moves the stage's own origin to the canvas corner. A stage 4000 units wide from xmin 100, in
  // an element 300 pixels wide and wholly inside the window, has scale 0.075 and offset -7.5.
  view.offset_x = -double(movie.info.frame.xmin) * view.scale - double(visible.x0 - r.x0);
  view.offset_y = -double(movie.info.frame.ymin) * view.scale - double(visible.y0 - r.y0);
  player.Render(canvas, view, false);
  return pictures_.emplace(p, std::move(canvas)).first->second;
}

HFONT AboutWindow::FontOf(const Element& e, bool underline) {
  // Each element has two neighbouring keys: id 5 uses 10 for plain and 11 for underlined.
  const int key = int(e.id) * 2 + (underline ? 1 : 0);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second.get();
  const Font& f = e.font.face ? e.font : DefaultFont();
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading. 8 points at 144 dpi
  // are 8 * 144 / 72 = 16 pixels, so -16.
  lf.lfHeight = -LONG(std::lround(f.points * dpi_ / 72.0));
  lf.lfWeight = f.weight;
  lf.lfCharSet = BYTE(f.charset);
  lf.lfUnderline = underline;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  const std::wstring face = core::Wide(f.face);
  // The structure was zeroed and the last place is never written, so a long name is cut but still
  // terminated.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  // The stock font is not stored, because the map would delete what it holds; the next call tries
  // to create the real font again.
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  else fonts_.emplace(key, win::UniqueGdiObject<HFONT>(font));
  return font;
}

// The element's plain font must already be selected into `dc`, as the widths are measured with it.
// The cache goes by element alone, so a new width or caption at the same dpi would need lines_
// cleared.
const std::vector<Line>& AboutWindow::LinesOf(HDC dc, const Element& e, int width) {
  auto found = lines_.find(int(e.id));
  if (found != lines_.end()) return found->second;
  const std::u16string text = Caption(e.id, model_.settings());
  // WrapText asks through this callback how many pixels a run of characters takes.
  std::vector<Line> lines = WrapText(text, width, [&](size_t begin, size_t count) {
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()) + begin, int(count), &size);
    return int(size.cx);
  });
  return lines_.emplace(int(e.id), std::move(lines)).first->second;
}

void AboutWindow::DrawLabel(HDC dc, const Element& e, const PixelRect& r, const RECT& clip) {
  const ElementState& s = model_.state(e.id);
  // Lines are broken with the plain font, so switching the underline on or off cannot move a
  // break. The font actually shown is selected afterwards.
  SelectObject(dc, FontOf(e, false));
  const std::vector<Line>& lines = LinesOf(dc, e, r.width());
  SelectObject(dc, FontOf(e, s.underline));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SetTextColor(dc, Resolve(s.colour));
  SetBkMode(dc, TRANSPARENT);
  RECT box = ToRect(r);
  // Text is cut both at the element's edge and at the area being repainted.
  IntersectRect(&box, &box, &clip);
  const std::u16string text = Caption(e.id, model_.settings());
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
  int y = r.y0;
  for (const Line& l : lines) {
    // Lines further down lie outside the repainted area, so the loop can stop.
    if (y >= box.bottom) break;
    int x = r.x0;
    if (e.centred) {
      SIZE size{};
      GetTextExtentPoint32W(dc, w + l.begin, int(l.end - l.begin), &size);
      x = r.x0 + (r.width() - size.cx) / 2;
    }
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, w + l.begin, UINT(l.end - l.begin), nullptr);
    y += tm.tmHeight;
  }
}

void AboutWindow::DrawCheckBox(HDC dc, const Element& e, const PixelRect& r) {
  RECT rc = ToRect(r);
  FillRect(dc, &rc, back_.get());
  // MulDiv rounds to the nearest pixel: 13 at 96 dpi becomes 20 at 144.
  const int box = MulDiv(13, dpi_, 96);
  // The box stands at the left edge, centred over the element's height.
  RECT mark{r.x0, r.y0 + (r.height() - box) / 2, r.x0 + box, r.y0 + (r.height() - box) / 2 + box};
  DrawFrameControl(dc, &mark, DFC_BUTTON, DFCS_BUTTONCHECK);
  RECT caption{mark.right + MulDiv(4, dpi_, 96), r.y0, r.x1, r.y1};
  SelectObject(dc, FontOf(e, model_.state(e.id).underline));
  SetTextColor(dc, Resolve(model_.state(e.id).colour));
  SetBkMode(dc, TRANSPARENT);
  const std::wstring text = core::Wide(Caption(e.id, model_.settings()));
  DrawTextW(dc, text.c_str(), int(text.size()), &caption, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

void AboutWindow::DrawPanel(HDC dc, const Element& e, const PixelRect& r) {
  RECT rc = ToRect(r);
  FillRect(dc, &rc, back_.get());
  const std::wstring caption = core::Wide(Caption(e.id, model_.settings()));
  SelectObject(dc, FontOf(e, false));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT border = rc;
  // The frame's top edge runs through the middle of the caption's height.
  if (!caption.empty()) border.top += tm.tmHeight / 2;
  DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
  if (caption.empty()) return;
  SIZE size{};
  GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &size);
  const int gap = MulDiv(2, dpi_, 96), x = r.x0 + MulDiv(8, dpi_, 96);
  // This patch of background interrupts the frame behind the caption. It ends at least 2 pixels
  // before the right edge, and the text is clipped to it, so a long caption cannot cover the
  // corner.
  RECT behind{x - gap, r.y0, std::min<LONG>(x + size.cx + gap, r.x1 - 2), r.y0 + tm.tmHeight};
  FillRect(dc, &behind, back_.get());
  SetTextColor(dc, Resolve(kNormalText));
  SetBkMode(dc, TRANSPARENT);
  ExtTextOutW(dc, x, r.y0, ETO_CLIPPED, &behind, caption.c_str(), UINT(caption.size()), nullptr);
}

void AboutWindow::DrawElement(HDC dc, const Element& e, const RECT& clip) {
  const PixelRect r = WindowRect(e.id, dpi_);
  RECT rc = ToRect(r), hit{};
  // Elements outside the repainted area are skipped, so a banner frame does not redraw the rest of
  // the window.
  if (!IntersectRect(&hit, &rc, &clip)) return;
  switch (e.kind) {
    case Kind::Picture: {
      const swf::Canvas& c = PictureCanvas(e.picture, r);
      Blit(dc, c, r.x0, r.y0);
      break;
    }
    case Kind::Label: DrawLabel(dc, e, r, clip); break;
    case Kind::CheckBox: DrawCheckBox(dc, e, r); break;
    case Kind::Panel: DrawPanel(dc, e, r); break;
    case Kind::MovieStrip: Blit(dc, BannerCanvas(r), r.x0, r.y0); break;
  }
}

void AboutWindow::Paint(HDC dc, const RECT& clip) {
  const RECT client = ToRect(Client());
  FillRect(dc, &client, back_.get());
  const auto& table = ElementTable();
  // Bottom up: the table lists the topmost first; a panel's children over it.
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    // Elements inside a panel are passed over here; the inner loop draws them right after their
    // panel.
    if (it->parent != Id::Background || !model_.Shown(it->id)) continue;
    DrawElement(dc, *it, clip);
    if (it->kind != Kind::Panel) continue;
    RECT inside = ToRect(WindowRect(it->id, dpi_));
    IntersectRect(&inside, &inside, &clip);
    if (IsRectEmpty(&inside)) continue;
    // The saved state brings back the wider clip area once the panel's children, which must not
    // draw beyond it, are done.
    SaveDC(dc);
    IntersectClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
    for (auto child = table.rbegin(); child != table.rend(); ++child)
      if (child->parent == it->id && model_.Shown(child->id)) DrawElement(dc, *child, inside);
    RestoreDC(dc, -1);
  }
  // Id::Background as the focus means that no mark is drawn.
  if (model_.focus() != Id::Background) {
    RECT mark = ToRect(WindowRect(model_.focus(), dpi_));
    InflateRect(&mark, 1, 1);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // DrawFocusRect works by XOR, so a second drawing would wipe the mark out. Here it always
    // falls on content that was just repainted.
    DrawFocusRect(dc, &mark);
  }
}

// Nothing thrown here reaches the host's message loop (win::WindowObject ends it).
LRESULT AboutWindow::Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages sent during creation already need the handle, long before CreateWindowExW returns it
  // to Open.
  if (msg == WM_NCCREATE) hwnd_ = hwnd;
  if (msg == WM_NCDESTROY) {
    if (g_window == this) g_window = nullptr;
    delete this;  // releases the module last of all
    // Only the parameters are used here, since the object no longer exists.
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return Dispatch(msg, wp, lp);
}

// Branches that call Apply or Close do so as their last step and return a constant, because either
// call may have deleted the object.
LRESULT AboutWindow::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      if (!dc) return 0;
      const PixelRect c = Client();
      // The bitmap is kept between paints and made anew after SetDpi dropped it or when the size
      // differs.
      if (!buffer_ || buffer_size_.cx != c.width() || buffer_size_.cy != c.height()) {
        buffer_.reset(CreateCompatibleBitmap(dc, c.width(), c.height()));
        buffer_size_ = SIZE{c.width(), c.height()};
      }
      win::UniqueDc memory(CreateCompatibleDC(dc));
      if (buffer_ && memory) {
        HGDIOBJ old_bitmap = SelectObject(memory.get(), buffer_.get());
        HGDIOBJ old_font = SelectObject(memory.get(), GetStockObject(DEFAULT_GUI_FONT));
        // Drawing is limited to the area that is copied to the screen below.
        IntersectClipRect(memory.get(), ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        // A failure leaves this paint short but still ends it: no endless WM_PAINT.
        try {
          Paint(memory.get(), ps.rcPaint);
        } catch (...) {
        }
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory.get(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        // The old objects go back in because a bitmap or font still selected into a device context
        // cannot be deleted properly.
        SelectObject(memory.get(), old_font);
        SelectObject(memory.get(), old_bitmap);
      }
      EndPaint(hwnd_, &ps);
      if (!painted_) {
        painted_ = true;
        // Posted, not sent, so this paint is finished before the slower work starts; painted_
        // makes it happen once per window.
        PostMessageW(hwnd_, kPrepare, 0, 0);
      }
      return 0;
    }
    case kPrepare: {
      // The tooltips, and the photo drawn ahead, so that the first switch shows it at once.
      AddTips();
      // Called only to fill the cache. After a dpi change the photo is drawn when it is first
      // needed.
      PictureCanvas(Picture::Books, WindowRect(Id::Image2, dpi_));
      return 0;
    }
    // Claims the erasing as done; a separate fill before the paint would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (wp == kBannerTimer) Tick();
      return 0;
    case WM_MOUSEMOVE:
      // The macros keep the sign, which matters while the mouse is captured and moves left of or
      // above the window.
      Apply(model_.MouseMove(model_.HitTest(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), dpi_)));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const Id on = model_.HitTest(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), dpi_);
      const int button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 4;
      if (msg == WM_LBUTTONDOWN) {
        pressed_ = on;
        // The capture brings the button's release here even when it happens outside the window.
        SetCapture(hwnd_);
      }
      // The last argument is true only while the window is neither minimised nor maximised.
      const Outcome o = model_.MouseDown(on, button, !IsIconic(hwnd_) && !IsZoomed(hwnd_));
      if (!o.requests.empty()) pressed_ = Id::Count;  // the drag takes the button
      Apply(o);
      return 0;
    }
    case WM_LBUTTONUP: {
      const Id pressed = std::exchange(pressed_, Id::Count);  // before the capture goes, which clears it
      if (GetCapture() == hwnd_) ReleaseCapture();
      const Id on = model_.HitTest(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), dpi_);
      // A click counts only when the button is released over the element where it went down;
      // sliding off cancels it.
      if (on == pressed) Apply(model_.Click(on));
      return 0;
    }
    case WM_CAPTURECHANGED: pressed_ = Id::Count; return 0;
    case WM_KEYDOWN:
      switch (wp) {
        // A negative key state means that Shift is held down.
        case VK_TAB: Apply(model_.Tab(GetKeyState(VK_SHIFT) < 0)); return 0;
        case VK_RETURN:
        case VK_SPACE: Apply(model_.Enter()); return 0;
        case VK_ESCAPE: Apply(model_.Escape()); return 0;
        default: break;
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        POINT p{};
        // This message carries no position, so the pointer's place is asked for and converted to
        // client coordinates.
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        const Id over = model_.HitTest(p.x, p.y, dpi_);
        const bool help = over != Id::Background && ElementOf(over).pointer == Pointer::ArrowQuestion;
        SetCursor(LoadCursorW(nullptr, help ? IDC_HELP : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      // Must come before Client, which computes with dpi_.
      SetDpi(HIWORD(wp));
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      const PixelRect c = Client();
      // The suggested corner is used, but the size comes from Client so that it agrees with the
      // elements' own rounding.
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, c.width(), c.height(), SWP_NOZORDER | SWP_NOACTIVATE);
      // Repaints everything, even if the size happens to stay the same.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_CLOSE: Close(); return 0;  // Alt+F4, the task bar's close: as the close button
    case WM_DESTROY:
      if (banner_timer_) KillTimer(hwnd_, kBannerTimer);
      banner_timer_ = false;
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace

void ShowWindowNow() {
  if (!g_window) AboutWindow::Open();
  // Tested again because messages handled while opening could already have destroyed the window.
  if (g_window) g_window->Show();
}

void DestroyWindowNow() noexcept {
  // On the window's own thread g_window is null afterwards, so a second call does nothing.
  if (g_window) g_window->Destroy();
}


}  // namespace about
