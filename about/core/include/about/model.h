// The About window's model: its settings, its elements (twips, fonts, colours,
// captions, stacking), its two views, the hover rules, the links, the keyboard
// order and the activation rule. The Windows layer draws what this holds and turns
// mouse and keys into its events; everything the window decides is decided here.
// Portable: no platform header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "swf/render.h"

namespace about {

// ---- Settings -----------------------------------------------------------------------

// The author's details and the links, fixed when the add-in is built.
struct Settings {
  const char16_t* author_name;
  const char16_t* contact_number;    // the author's instant-messenger account
  const char16_t* feedback_address;  // receives the feedback mail
  const char16_t* forum_link;
  const char16_t* shop_item_link;
  const char16_t* book_search_link;
  const char16_t* book_search_link2;
  const char16_t* book_page_link;
  const char16_t* shop_search_link;
  const char16_t* chat_link;
  const char16_t* site_link;
};
const Settings& BuiltInSettings();

// ---- Units and colours ----------------------------------------------------------------

constexpr int kTwipsPerInch = 1440;

struct TwipsRect {
  int left, top, width, height;
};
// Pixels, [x0, x1) x [y0, y1), in the rectangle type the banner and pictures are drawn in.
using PixelRect = swf::PixelRect;
// Twips to pixels at `dpi`, rounded to the nearest pixel (halves away from zero).
int TwipsToPixels(int twips, int dpi);
// Edges are rounded one by one, so that neighbours stay neighbours at every dpi.
PixelRect ToPixels(const TwipsRect& r, int dpi);
// The part in both; all zero where they do not overlap.
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// 0x00BBGGRR, or 0x800000nn for the user's system colour nn.
using Colour = uint32_t;
constexpr Colour kBackColour = 0x00FFC0C0;
constexpr Colour kNormalText = 0x80000012;  // system colour 18, button text
constexpr Colour kWindowFrame = 0x80000006; // system colour 6
constexpr Colour kRed = 0x000000FF;
constexpr Colour kBlue = 0x00FF0000;
constexpr Colour kTitleColour = 0x0000246B;
constexpr bool IsSystemColour(Colour c) { return (c & 0xFFFFFF00u) == 0x80000000u; }
constexpr int SystemColourIndex(Colour c) { return int(c & 0xFF); }

// ---- Elements -------------------------------------------------------------------------

// In stacking order, topmost first (the order of ElementTable()).
enum class Id : uint8_t {
  Check1,
  Frame2,
  Image1,
  Label2,
  Label4,
  Frame1,
  Label8,
  Label9,
  Label10,
  Label12,
  Label11,
  ShockwaveFlash1,
  Label13,
  lblExit,
  labEmail,
  Image2,
  imgBorder3,
  imgBorder1,
  imgTitleButton2,
  lblTitle,
  imgTitle,
  imgBorder0,
  Count,
  Background = Count,  // the window itself: no element under the mouse
};
constexpr size_t kElementCount = size_t(Id::Count);

enum class Kind : uint8_t { CheckBox, Panel, Picture, Label, MovieStrip };

// The window's pictures, stored in the module.
enum class Picture : uint8_t { None, Logo, Books, TitleStrip, CloseButton, BorderBottom, BorderSide };

enum class Pointer : uint8_t { Arrow, ArrowQuestion };

struct Font {
  const char16_t* face;  // null: the window's default font (DefaultFont())
  double points;
  int weight;  // 400 regular, 700 bold
  int charset; // 134 GB2312, 0 ANSI
};
// The window's default user-interface font, which the title and Frame1's caption use.
const Font& DefaultFont();

struct Element {
  Id id;
  const char* name;  // "Label8", "imgBorder(3)"
  Kind kind;
  Id parent;         // Background for the window itself
  TwipsRect rect;    // within the parent: the window's client area or the panel's own corner
  const char16_t* caption;  // labels, the check box, Frame1 (see Caption())
  Font font;
  Colour colour;     // the design text colour
  bool centred;
  bool border;       // panels
  Picture picture;
  const char16_t* tooltip;
  Pointer pointer;
};
// Every element, topmost first. Windowed elements (check box, panels, movie strip)
// stand above the labels and pictures of the same parent.
const std::array<Element, kElementCount>& ElementTable();
const Element& ElementOf(Id id);
// The caption as shown: Frame1's is the author's name followed by "著作新书".
std::u16string Caption(Id id, const Settings& settings);

struct WindowInfo {
  int client_width, client_height;  // twips
  Colour back_colour;
  const char16_t* title;            // drawn nowhere
};
const WindowInfo& Window();

// The element's rectangle in the window's client area at `dpi`.
PixelRect WindowRect(Id id, int dpi);

// ---- Captions --------------------------------------------------------------------------

// A label's caption broken into lines that fit `width`, as [begin, end) ranges of
// `text`. Lines break after blanks and between characters of the CJK scripts, but
// never before closing punctuation (，。》…) nor after opening punctuation (《（…);
// a word longer than the width is broken where it must. Blanks at the start of the
// first line stay; at a break they go. `measure(begin, count)` is the width of that
// part of the text.
struct Line {
  size_t begin, end;
};
std::vector<Line> WrapText(const std::u16string& text, int width,
                           const std::function<int(size_t begin, size_t count)>& measure);

// ---- Links ----------------------------------------------------------------------------

struct Link {
  Id element;                       // Background for a click with no element under the mouse
  const char16_t* Settings::*link;  // which setting
  bool quoted;                      // enclosed in double quotes on the command line
  int show;                         // 2 minimised, 3 maximised
};
const std::vector<Link>& LinkTable();
const Link* LinkOf(Id element);  // null when a click on it opens no link

// What the shell is started with: "explorer.exe " and the link, quoted or not.
std::u16string ExplorerCommandLine(const Link& link, const Settings& settings);
constexpr const char16_t* kExplorer = u"explorer.exe";

// ---- The window's state and events ------------------------------------------------------

struct ElementState {
  bool visible = true;
  Colour colour = 0;
  bool underline = false;
};

enum class View : uint8_t { Main, Books };

// What an event asks of the Windows layer beyond the state it changed.
struct Request {
  enum Kind : uint8_t {
    OpenLink,     // start `command_line` with `show` in the start-up information
    SendMail,     // the feedback mail of the e-mail label
    Close,        // CloseAnimation, then destroy the window
    Drag,         // release the capture and send WM_NCLBUTTONDOWN with HTCAPTION
    PlaceMovie,   // put the movie strip at its design place
  } kind;
  std::u16string command_line;
  int show = 0;
};

struct Outcome {
  std::vector<Request> requests;
  std::vector<Id> changed;  // elements whose visibility, colour or underline changed
  bool failed = false;      // an unguarded handler stopped at a change that failed
};

// A property a handler changes, for tests that make one change fail.
enum class Property : uint8_t { Visible, Colour, Underline };

class Model {
 public:
  explicit Model(const Settings& settings = BuiltInSettings());

  const Settings& settings() const { return *settings_; }
  const ElementState& state(Id id) const { return states_[size_t(id)]; }
  // Visible itself and inside a visible parent.
  bool Shown(Id id) const;
  View view() const;

  // The element under a point of the client area at `dpi` (pixels): the topmost
  // shown one whose rectangle, clipped by its parent, holds it; Background if none.
  Id HitTest(int x, int y, int dpi) const;

  // Activation: the first show and every later About command while the window is
  // open. Puts the movie strip at its design place and shows the main view.
  Outcome Activate();
  Outcome MouseMove(Id over);
  Outcome Click(Id on);
  // Button 1 is the left one; `normal` is the window neither minimised nor maximised.
  Outcome MouseDown(Id on, int button, bool normal);

  // Keyboard: Tab and Shift+Tab move the focus among the shown elements that open
  // something (KeyOrder()); Enter opens the focused one; Esc closes the window.
  Outcome Tab(bool backwards);
  Outcome Enter();
  Outcome Escape();
  Id focus() const { return focus_; }  // Background: no focus mark
  static const std::vector<Id>& KeyOrder();

  // Tests: a change for which `fails` answers true fails. Guarded handlers skip it
  // and go on; the others stop there (Outcome::failed).
  void SetFaults(std::function<bool(Id, Property)> fails) { fails_ = std::move(fails); }
  // Tests: puts an element into a given state.
  void Restore(Id id, const ElementState& s) { states_[size_t(id)] = s; }

 private:
  struct Run;
  void SwitchToBooks(Run& run);
  void SwitchToMain(Run& run);
  void Hover(Id over, Run& run);
  void FocusFirst();

  const Settings* settings_;
  std::array<ElementState, kElementCount> states_;
  Id focus_ = Id::Background;
  std::function<bool(Id, Property)> fails_;
};

// ---- The feedback mail ------------------------------------------------------------------

// The two procedures that compose it: the public method 发邮件 of the add-in
// object, and the click on the e-mail label.
enum class Mail : uint8_t { Method, EmailLabel };

// The link: the seven pieces of the procedure, joined; nothing is percent-encoded.
std::u16string MailLink(Mail kind, const Settings& settings, const std::u16string& user_name,
                        const std::u16string& date);

// The arguments the link goes to the shell with.
struct MailHandOver {
  bool owner_is_window;      // the About window, else none
  const char16_t* verb;      // null: the link's default action
  const char16_t* parameters;  // null: none; u"" empty text
  bool working_folder_is_addin_folder;  // else none
  int show;                  // 1, show normally
};
const MailHandOver& HandOverOf(Mail kind);

// The warning when the link cannot be handed over: style 48 (OK, exclamation).
struct MailWarning {
  std::u16string prompt, title;
  unsigned style;
};
MailWarning WarningOf(Mail kind, const Settings& settings);

// The value of "username" in an environment of "NAME=value" entries, whatever the
// letter case of the name; empty when it is not there.
std::u16string UserNameFrom(const std::vector<std::u16string>& environment);

}  // namespace about
