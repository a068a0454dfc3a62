/*
 * Turns activation, mouse and keyboard events on a fixed table of elements into changed display
 * state and requests that the caller must carry out. Handlers that alter the look go through a
 * Run, which writes the flags in states_, notes what changed and collects the requests. Positions
 * stay in twips and become pixels only when a dpi is given, so hit testing works from the same
 * table at any scale. Activate() has to come before the other events, since a new model starts
 * with every element visible, the photo included. Caption wrapping, link command lines and the
 * mail texts are free functions that keep no state.
 */
#include "about/model.h"

#include <algorithm>
#include <cmath>

namespace about {

// ---- Settings -----------------------------------------------------------------------

const Settings& BuiltInSettings() {
  // Example values: the addresses are on reserved example domains.
  static const Settings s{
      u"墨涵",
      u"12345678",
      u"feedback@example.com",
      u"http://forum.example.com/",
      u"http://shop.example.com/item.htm?id=10086",
      u"http://books.example.com/search?author=Mohan",
      u"http://books.example.net/search?key=Mohan",
      u"http://books.example.com/product/5",
      u"http://store.example.com/search?q=Mohan",
      u"tencent://message/?uin=12345678&Menu=yes",
      u"http://www.example.com/",
  };
  // The values above fill Settings by position, and all fields have the same type, so a swapped
  // pair would still compile. Being static, the object lives long enough for a Model to keep a
  // pointer to it.
  return s;
}

// ---- Units ----------------------------------------------------------------------------

int TwipsToPixels(int twips, int dpi) {
  // Multiplying before dividing keeps the fraction for the rounding: 52 twips at 96 dpi are 3.47
  // and give 3, 45 twips at 144 dpi are 4.5 and give 5.
  const double px = double(twips) * double(dpi) / double(kTwipsPerInch);
  return int(std::lround(px));
}

// Right and bottom are converted as positions, not as left plus a rounded width. ShockwaveFlash1
// at 96 dpi runs from 100 to 8900 twips, pixels 7 to 593; its width rounded alone is 587 and would
// end it at 594.
PixelRect ToPixels(const TwipsRect& r, int dpi) {
  return PixelRect{TwipsToPixels(r.left, dpi), TwipsToPixels(r.top, dpi), TwipsToPixels(r.left + r.width, dpi),
                   TwipsToPixels(r.top + r.height, dpi)};
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  // Whatever coordinates an empty intersection carries are replaced by zeros, so callers meet a
  // single form of "nothing in common".
  const PixelRect r = a.Intersection(b);
  return r.empty() ? PixelRect{} : r;
}

// ---- Elements -------------------------------------------------------------------------

namespace {

constexpr Font kSong12{u"宋体", 12, 400, 134};
constexpr Font kSong1425{u"宋体", 14.25, 400, 134};
constexpr Font kSong1425Bold{u"宋体", 14.25, 700, 134};
constexpr Font kSansBold{u"MS Sans Serif", 13.5, 700, 0};
// For elements without text of their own font: the null face sends the reader to DefaultFont(),
// and the zeros beside it are no real size or weight.
constexpr Font kDefault{nullptr, 0, 0, 0};

// Short name for the parent column below; a row with it has its rectangle measured from the client
// area's corner.
constexpr Id W = Id::Background;

// The indent is made of ideographic spaces, which IsBlank() does not count as blanks, so
// WrapText() treats them as ordinary characters.
constexpr char16_t kLabel2[] =
    u"\u3000\u3000Tessaly工具包括两个工具：插入GIF动画、插入FLASH动画。您可以不使用任何外置控件完成GIF动画和FLASH动画的嵌入工作，"
    u"操作快捷、方便。";
// These three leading blanks are ordinary ones; they survive because WrapText() drops blanks only
// after a break.
constexpr char16_t kLabel4[] =
    u"   插入的动画以活动单元格的位置为基准，所以插入动画前请选择适当的位置。GIF和Flash文件的大小可以自动计算出来，当然也可以"
    u"手工修改动画的显示大小。去试试吧，Let's Go!";

// A row's position is both its index for ElementOf() and its place in the stacking order that
// HitTest() searches, so rows cannot be moved without moving the Id too. Rectangles of panel
// children count from the panel's corner. Where two rows overlap, as Label12 (1440 + 375 = 1815)
// and Label11 (from 1800) do, the earlier one gets the mouse.
constexpr std::array<Element, kElementCount> kElements = {{
    {Id::Check1, "Check1", Kind::CheckBox, W, {7200, 5160, 1455, 375}, u"查看新书", kSong12, kNormalText, false, false,
     Picture::None, nullptr, Pointer::Arrow},
    {Id::Frame2, "Frame2", Kind::Panel, W, {120, 480, 8775, 2295}, nullptr, kDefault, kNormalText, false, true,
     Picture::None, nullptr, Pointer::Arrow},
    {Id::Image1, "Image1", Kind::Picture, Id::Frame2, {120, 240, 1950, 1440}, nullptr, kDefault, kNormalText, false,
     false, Picture::Logo, nullptr, Pointer::ArrowQuestion},
    {Id::Label2, "Label2", Kind::Label, Id::Frame2, {2280, 240, 6375, 1215}, kLabel2, kSong12, kNormalText, false,
     false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Label4, "Label4", Kind::Label, Id::Frame2, {2280, 1080, 6255, 1095}, kLabel4, kSong12, kNormalText, false,
     false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Frame1, "Frame1", Kind::Panel, W, {120, 3360, 8775, 2415}, nullptr, kDefault, kNormalText, false, true,
     Picture::None, nullptr, Pointer::Arrow},
    {Id::Label8, "Label8", Kind::Label, Id::Frame1, {240, 360, 4455, 255}, u"1.《Pellimar》", kSong1425, kNormalText,
     false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Label9, "Label9", Kind::Label, Id::Frame1, {240, 720, 5175, 255}, u"2.《Orsinthe》", kSong1425, kNormalText,
     false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Label10, "Label10", Kind::Label, Id::Frame1, {240, 1080, 5055, 255}, u"3.《Calvenor》", kSong1425,
     kNormalText, false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Label12, "Label12", Kind::Label, Id::Frame1, {240, 1440, 5295, 375}, u"4.《Dunmerrow》", kSong1425,
     kNormalText, false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Label11, "Label11", Kind::Label, Id::Frame1, {240, 1800, 4815, 375}, u"5.《Halvery》", kSong1425, kNormalText,
     false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::ShockwaveFlash1, "ShockwaveFlash1", Kind::MovieStrip, W, {100, 5980, 8800, 1155}, nullptr, kDefault,
     kNormalText, false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Label13, "Label13", Kind::Label, W, {2760, 2880, 2175, 375}, u"与作者QQ联系", kSong1425Bold, kNormalText,
     false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::lblExit, "lblExit", Kind::Label, W, {6480, 2880, 1890, 360}, u"作者其它工具", kSansBold, kWindowFrame, false,
     false, Picture::None, nullptr, Pointer::Arrow},
    {Id::labEmail, "labEmail", Kind::Label, W, {360, 2880, 1695, 375}, u"单击发邮件", kSong1425Bold, kWindowFrame,
     false, false, Picture::None, nullptr, Pointer::Arrow},
    {Id::Image2, "Image2", Kind::Picture, W, {0, 420, 9030, 6795}, nullptr, kDefault, kNormalText, false, false,
     Picture::Books, u"单击返回", Pointer::Arrow},
    {Id::imgBorder3, "imgBorder(3)", Kind::Picture, W, {0, 7200, 18000, 45}, nullptr, kDefault, kNormalText, false,
     false, Picture::BorderBottom, nullptr, Pointer::Arrow},
    {Id::imgBorder1, "imgBorder(1)", Kind::Picture, W, {9000, 0, 45, 13500}, nullptr, kDefault, kNormalText, false,
     false, Picture::BorderSide, nullptr, Pointer::Arrow},
    {Id::imgTitleButton2, "imgTitleButton(2)", Kind::Picture, W, {8640, 60, 255, 255}, nullptr, kDefault, kNormalText,
     false, false, Picture::CloseButton, u"单击关闭窗体哦", Pointer::Arrow},
    {Id::lblTitle, "lblTitle", Kind::Label, W, {0, 90, 8700, 285}, u"Tessaly工具", kDefault, kTitleColour, true, false,
     Picture::None, nullptr, Pointer::Arrow},
    {Id::imgTitle, "imgTitle", Kind::Picture, W, {52, 0, 18000, 420}, nullptr, kDefault, kNormalText, false, false,
     Picture::TitleStrip, nullptr, Pointer::Arrow},
    {Id::imgBorder0, "imgBorder(0)", Kind::Picture, W, {0, 0, 45, 13500}, nullptr, kDefault, kNormalText, false, false,
     Picture::BorderSide, nullptr, Pointer::Arrow},
}};

// Evaluated by the compiler for the assertion below. ElementOf() and states_ index by Id without
// searching, so a row out of place would silently give one element another's data; here it stops
// the build instead.
constexpr bool TableInOrder() {
  for (size_t i = 0; i < kElementCount; ++i)
    if (size_t(kElements[i].id) != i) return false;
  return true;
}
static_assert(TableInOrder(), "the element table stands in the order of Id");

}  // namespace

const Font& DefaultFont() {
  // What a form of this kind gets on the simplified Chinese systems it is made for.
  static const Font f{u"宋体", 9, 400, 134};
  return f;
}

const std::array<Element, kElementCount>& ElementTable() {
  return kElements;
}

// Background equals Count, one past the last row, so it must not be passed in; callers that may
// hold it test for it first.
const Element& ElementOf(Id id) { return kElements[size_t(id)]; }

// Frame1 has a null caption in the table because its text depends on the settings. Background is
// answered before the table is touched, since it has no row.
std::u16string Caption(Id id, const Settings& settings) {
  if (id == Id::Frame1) return std::u16string(settings.author_name) + u"著作新书";
  if (id == Id::Background) return {};
  const char16_t* c = ElementOf(id).caption;
  // A null caption becomes an empty string here, because a string cannot be built from a null
  // pointer.
  return c ? c : u"";
}

const WindowInfo& Window() {
  static const WindowInfo w{9060, 7230, kBackColour, u"AA"};
  return w;
}

// The parent's corner is added in twips and the sum rounded once, so a child's error does not add
// to its panel's. Image1 at 96 dpi: left 120 + 120 = 240 gives 16, top 240 + 480 = 720 gives 48.
// One level of parent is enough for this table. The result is not clipped; HitTest() does that for
// children.
PixelRect WindowRect(Id id, int dpi) {
  if (id == Id::Background) return ToPixels({0, 0, Window().client_width, Window().client_height}, dpi);
  const Element& e = ElementOf(id);
  TwipsRect r = e.rect;
  if (e.parent != Id::Background) {
    r.left += ElementOf(e.parent).rect.left;
    r.top += ElementOf(e.parent).rect.top;
  }
  return ToPixels(r, dpi);
}

// ---- Captions --------------------------------------------------------------------------

namespace {

// The first range also takes in the ideographic space and marks such as 《 and 》, the last one the
// full-width comma. Breaks beside these are then ruled by the punctuation tests that come first in
// CanBreakBefore().
bool IsCjk(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}
bool IsClosing(char16_t c) {
  static const std::u16string kClosing = u"，。、：；！？）》」』】〕〉”’…%,.:;!?)]}";
  return kClosing.find(c) != std::u16string::npos;
}
bool IsOpening(char16_t c) {
  static const std::u16string kOpening = u"（《「『【〔〈“‘([{";
  return kOpening.find(c) != std::u16string::npos;
}
// The ideographic space is left out on purpose of the rule: it is never trimmed at a line's end or
// skipped at a break.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A line may end before position i (0 < i < size).
bool CanBreakBefore(const std::u16string& t, size_t i) {
  const char16_t a = t[i - 1], b = t[i];
  if (IsBlank(b)) return false;  // blanks stay with the line before
  // Tested before the two permissions below, so punctuation wins even next to a blank or a CJK
  // character.
  if (IsClosing(b) || IsOpening(a)) return false;
  if (IsBlank(a)) return true;
  // One CJK neighbour is enough: "y工" may be parted, while "Te" may not.
  return IsCjk(a) || IsCjk(b);
}

}  // namespace

// Fills each line as far as it goes, then starts the next after the break. `measure` should not
// shrink as the text grows, because the search ends at the first width that is too large. Empty
// text gives no lines; text of blanks alone gives one empty line.
std::vector<Line> WrapText(const std::u16string& text, int width,
                           const std::function<int(size_t, size_t)>& measure) {
  std::vector<Line> lines;
  const size_t n = text.size();
  size_t start = 0;
  while (start < n) {
    // The furthest break that fits; blanks before it are not measured.
    size_t best = 0, fits = start;
    // `best` follows the last permitted break, `fits` the last position that fitted at all. With
    // width 4, "基准位置，所以插" fits up to 4, but the comma forbids a break there, so `best` stays at 3.
    for (size_t i = start + 1; i <= n; ++i) {
      size_t visible = i;
      while (visible > start && IsBlank(text[visible - 1])) --visible;
      // Trailing blanks are outside the measured part, so a word that just fits is not pushed down
      // by the blank behind it.
      if (visible > start && measure(start, visible - start) > width) break;
      fits = i;
      if (i == n || CanBreakBefore(text, i)) best = i;
    }
    // No permitted break fitted, so the word is cut where the width ends: "Tessaly" at width 6
    // gives "Tessal" first. Taking at least one character moves `start` forward even if that
    // character is too wide, which keeps the outer loop from running for ever.
    size_t end = best > start ? best : std::max(fits, start + 1);  // a word too long for the width
    size_t visible = end;
    while (visible > start && IsBlank(text[visible - 1])) --visible;
    lines.push_back({start, visible});
    // Moves past the blanks at the break, so lines after the first begin with a visible character.
    start = end;
    while (start < n && IsBlank(text[start])) ++start;
  }
  return lines;
}

// ---- Links ----------------------------------------------------------------------------

const std::vector<Link>& LinkTable() {
  // Elements missing here either have another action in Click() or none. The link column is a
  // pointer to a member, so one table serves whatever Settings the model was given.
  static const std::vector<Link> links = {
      {Id::Background, &Settings::forum_link, false, 2},
      {Id::Image1, &Settings::shop_item_link, true, 3},
      {Id::Label8, &Settings::book_search_link, true, 3},
      {Id::Label9, &Settings::book_search_link2, true, 3},
      {Id::Label10, &Settings::book_search_link, true, 3},
      {Id::Label11, &Settings::book_page_link, true, 3},
      {Id::Label12, &Settings::shop_search_link, true, 3},
      {Id::Label13, &Settings::chat_link, true, 3},
      {Id::lblExit, &Settings::site_link, false, 3},
  };
  return links;
}

// The pointer leads into the static table and stays valid after the call.
const Link* LinkOf(Id element) {
  for (const Link& l : LinkTable())
    if (l.element == element) return &l;
  return nullptr;
}

std::u16string ExplorerCommandLine(const Link& link, const Settings& settings) {
  // The member pointer stored in the row picks the field: `link.link` is evaluated first, then
  // applied to `settings`.
  const std::u16string text = settings.*link.link;
  return std::u16string(kExplorer) + u" " + (link.quoted ? u"\"" + text + u"\"" : text);
}

// ---- State and events -------------------------------------------------------------------

namespace {

// Thrown inside a handler without a guard when a change fails; caught at its end.
struct Stop {};

// Resets follow this order, so when an unguarded rule stops at a failure, the labels after that
// point keep their colour.
constexpr Id kBookLabels[] = {Id::Label8, Id::Label9, Id::Label10, Id::Label11, Id::Label12};
// What the two view switches turn over, in this order.
constexpr Id kSwitched[] = {Id::Frame1, Id::Frame2, Id::ShockwaveFlash1, Id::Image2, Id::labEmail, Id::lblExit};

}  // namespace

// The working record of one event: handlers change states through it rather than directly, so that
// fault rules and change notes apply alike. `guarded` is fixed for the whole event.
struct Model::Run {
  Model& model;
  bool guarded;
  Outcome out;

  // An element whose colour and underline both change is listed once, at the place of its first
  // change.
  void Note(Id id) {
    if (std::find(out.changed.begin(), out.changed.end(), id) == out.changed.end()) out.changed.push_back(id);
  }
  // One change. A failing one is skipped under a guard; otherwise the handler stops.
  bool Allowed(Id id, Property p) {
    if (!model.fails_ || !model.fails_(id, p)) return true;
    if (guarded) return false;
    // Set before the throw so that the outcome still tells of the stop after the catch. Changes
    // made earlier in the handler stay; nothing is rolled back.
    out.failed = true;
    throw Stop{};
  }
  void Visible(Id id, bool v) {
    if (!Allowed(id, Property::Visible)) return;
    ElementState& s = model.states_[size_t(id)];
    // Notes real differences alone, so repeating an event with the same effect leaves the list
    // empty.
    if (s.visible != v) Note(id);
    s.visible = v;
  }
  // The type needs its namespace because inside Run the plain name means this method.
  void Colour(Id id, about::Colour c) {
    if (!Allowed(id, Property::Colour)) return;
    ElementState& s = model.states_[size_t(id)];
    if (s.colour != c) Note(id);
    s.colour = c;
  }
  void Underline(Id id, bool u) {
    if (!Allowed(id, Property::Underline)) return;
    ElementState& s = model.states_[size_t(id)];
    if (s.underline != u) Note(id);
    s.underline = u;
  }
  // Goes to kNormalText, not to the design colour, and leaves the underline as it is.
  void Reset(Id id) { Colour(id, kNormalText); }
  void ResetWithUnderline(Id id) {
    Colour(id, kNormalText);
    Underline(id, false);
  }
  // Turns over whatever is there, so a view switch gives the right result only when it starts from
  // the opposite view. Activate() sets values outright for this reason.
  void Toggle(Id id) {
    if (!Allowed(id, Property::Visible)) return;
    ElementState& s = model.states_[size_t(id)];
    s.visible = !s.visible;
    Note(id);
  }
  void Request(Request::Kind kind, std::u16string command_line = {}, int show = 0) {
    out.requests.push_back(about::Request{kind, std::move(command_line), show});
  }
};

// Keeps the address, not a copy: the settings must outlive the model. Image2 also starts visible,
// so view() says Books until Activate() has run.
Model::Model(const Settings& settings) : settings_(&settings) {
  for (const Element& e : ElementTable()) {
    ElementState& s = states_[size_t(e.id)];
    s.visible = true;
    s.colour = e.colour;
    s.underline = false;
  }
}

// Children keep their own flag when their panel is hidden; asking the parent is what hides Label8
// along with Frame1.
bool Model::Shown(Id id) const {
  if (id == Id::Background) return true;
  const Element& e = ElementOf(id);
  return state(id).visible && (e.parent == Id::Background || state(e.parent).visible);
}

// Derived from the photo's visibility, so there is no second flag that could disagree with it.
View Model::view() const { return state(Id::Image2).visible ? View::Books : View::Main; }

Id Model::HitTest(int x, int y, int dpi) const {
  // Needed because some elements reach beyond the window: imgTitle ends at x = 1203 at 96 dpi,
  // while the client area ends at 604.
  if (!WindowRect(Id::Background, dpi).Contains(x, y)) return Id::Background;
  for (const Element& e : ElementTable()) {
    // Children are skipped here and looked at only through their panel, so they take part at the
    // panel's height in the stacking order.
    if (e.parent != Id::Background || !Shown(e.id)) continue;
    const PixelRect r = WindowRect(e.id, dpi);
    if (!r.Contains(x, y)) continue;
    // A child wins over its panel, but only inside the panel's rectangle; a point on no child
    // belongs to the panel itself.
    if (e.kind == Kind::Panel) {
      for (const Element& child : ElementTable())
        if (child.parent == e.id && Shown(child.id) && Intersect(WindowRect(child.id, dpi), r).Contains(x, y))
          return child.id;
    }
    return e.id;
  }
  return Id::Background;
}

// Expects the main view. Check1 hides itself at the end, so the next mouse move falls on the photo
// and does not switch again.
void Model::SwitchToBooks(Run& run) {
  for (Id id : kSwitched) run.Toggle(id);
  run.Visible(Id::Check1, false);
  run.Visible(Id::Label13, false);
}

void Model::SwitchToMain(Run& run) {
  for (Id id : kSwitched) run.Toggle(id);
  run.Visible(Id::Label13, true);
  run.Visible(Id::Check1, true);
}

// A rule colours its own label first and resets others afterwards. The sets differ by element, so
// a label can stay coloured until the mouse crosses an element whose rule names it.
void Model::Hover(Id over, Run& run) {
  auto all_books = [&] {
    for (Id b : kBookLabels) run.Reset(b);
  };
  auto books_but = [&](Id self) {
    for (Id b : {Id::Label8, Id::Label9, Id::Label10, Id::Label11, Id::Label12})
      if (b != self) run.Reset(b);
  };
  auto red = [&](Id self) { run.Colour(self, kRed); };
  auto blue = [&](Id self) {
    run.Colour(self, kBlue);
    run.Underline(self, true);
  };
  switch (over) {
    case Id::Background:
      for (Id l : {Id::labEmail, Id::lblExit, Id::Label13}) run.ResetWithUnderline(l);
      return;
    case Id::Frame1:
      all_books();
      for (Id l : {Id::labEmail, Id::lblExit, Id::Label13}) run.ResetWithUnderline(l);
      return;
    case Id::Frame2: run.ResetWithUnderline(Id::lblExit); return;
    case Id::Label8:
    case Id::Label9:
    case Id::Label12:
      red(over);
      books_but(over);
      return;
    case Id::Label10:
      red(over);
      books_but(over);
      run.ResetWithUnderline(Id::labEmail);
      run.ResetWithUnderline(Id::lblExit);
      // Colour only: an underline that Label13 got from its own rule stays.
      run.Reset(Id::Label13);
      return;
    case Id::Label11:
      red(over);
      run.Reset(Id::Label12);
      return;
    case Id::Label13:
      blue(over);
      all_books();
      run.ResetWithUnderline(Id::labEmail);
      run.ResetWithUnderline(Id::lblExit);
      return;
    case Id::lblExit:
    case Id::labEmail: blue(over); return;
    default: return;
  }
}

namespace {
// Says which moves go on after a failing change. It has to be known before the handler starts, as
// Run takes it when built.
bool GuardedMove(Id over) {
  switch (over) {
    case Id::Check1:
    case Id::Label8:
    case Id::Label9:
    case Id::Label10:
    case Id::Label12:
    case Id::Label13: return true;
    default: return false;
  }
}
}  // namespace

Outcome Model::Activate() {
  Run run{*this, false, {}};
  try {
    // Asked for before any change, so the request goes out even if a later change fails.
    run.Request(Request::PlaceMovie);
    // The second test catches a switch that stopped halfway, with the photo already hidden but
    // Check1 not yet back. On the first activation the branch is entered too and finds the
    // elements visible.
    if (view() == View::Books || !state(Id::Check1).visible) {
      // Activated again while the books view shows: back to the whole main view.
      for (Id id : {Id::Frame1, Id::Frame2, Id::ShockwaveFlash1, Id::labEmail, Id::lblExit, Id::Label13, Id::Check1})
        run.Visible(id, true);
    }
    run.Visible(Id::Image2, false);
  } catch (const Stop&) {
  }
  // A focus left on the photo, for example, would otherwise mark something that is no longer
  // shown.
  if (!Shown(focus_)) focus_ = Id::Background;
  // A member of a local is not moved by a plain return; the explicit move saves copying both
  // vectors.
  return std::move(run.out);
}

Outcome Model::MouseMove(Id over) {
  Run run{*this, GuardedMove(over), {}};
  try {
    // The check box acts on the mouse merely passing over it; Click() has nothing for it.
    if (over == Id::Check1) SwitchToBooks(run);
    else Hover(over, run);
  } catch (const Stop&) {
  }
  return std::move(run.out);
}

Outcome Model::Click(Id on) {
  Run run{*this, false, {}};
  try {
    // The table is asked first, and it has a row for Background, so a click beside the elements
    // opens a link as well.
    if (const Link* link = LinkOf(on)) {
      run.Request(Request::OpenLink, ExplorerCommandLine(*link, *settings_), link->show);
    } else if (on == Id::labEmail) {
      run.Request(Request::SendMail);
    } else if (on == Id::Image2) {
      SwitchToMain(run);
    } else if (on == Id::imgTitleButton2) {
      run.Request(Request::Close);
    }
  } catch (const Stop&) {
  }
  return std::move(run.out);
}

Outcome Model::MouseDown(Id on, int button, bool normal) {
  Outcome out;
  // Builds the request without a Run, since no display state changes and nothing can fail.
  if (on == Id::lblTitle && button == 1 && normal) out.requests.push_back(Request{Request::Drag, {}, 0});
  return out;
}

// One list serves both views: in the full main view the photo is hidden, in the full books view
// all the others are, and the callers skip what is not shown.
const std::vector<Id>& Model::KeyOrder() {
  // Reading order: the logo, the contact line, the books, the check box; the photo.
  static const std::vector<Id> order = {Id::Image1,  Id::labEmail, Id::Label13, Id::lblExit, Id::Label8, Id::Label9,
                                        Id::Label10, Id::Label12,  Id::Label11, Id::Check1,  Id::Image2};
  return order;
}

Outcome Model::Tab(bool backwards) {
  Outcome out;
  const std::vector<Id>& order = KeyOrder();
  const int n = int(order.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (order[size_t(i)] == focus_) at = i;
  const Id before = focus_;
  focus_ = Id::Background;
  for (int step = 1; step <= n; ++step) {
    // Without a focus, forwards starts at 0 and backwards at n - 1. Otherwise the index wraps; the
    // extra + n is there because % keeps the sign: from 0 backwards, -1 becomes 10 with 11
    // entries. The last step returns to the start, so a lone shown element keeps the focus.
    int i = at < 0 ? (backwards ? n - step : step - 1) : ((at + (backwards ? -step : step)) % n + n) % n;
    if (Shown(order[size_t(i)])) {
      focus_ = order[size_t(i)];
      break;
    }
  }
  // Both the old and the new holder need repainting, as the focus mark belongs to neither one's
  // state flags.
  if (before != Id::Background) out.changed.push_back(before);
  if (focus_ != Id::Background && focus_ != before) out.changed.push_back(focus_);
  return out;
}

void Model::FocusFirst() {
  focus_ = Id::Background;
  for (Id id : KeyOrder())
    if (Shown(id)) {
      focus_ = id;
      return;
    }
}

Outcome Model::Enter() {
  const Id on = focus_;
  // The mouse can switch the view without touching the focus, so the focused element may be hidden
  // by now; Enter then does nothing.
  if (on == Id::Background || !Shown(on)) return {};
  Outcome out;
  if (on == Id::Check1) {
    // Takes the mouse's path, so the switch is guarded and follows the same rules.
    out = MouseMove(Id::Check1);
    FocusFirst();  // the photo, the one thing the books view offers
  } else {
    out = Click(on);
    // If the switch back stopped early, the check box may still be hidden, and the focus is given
    // up.
    if (on == Id::Image2) focus_ = Shown(Id::Check1) ? Id::Check1 : Id::Background;
  }
  // Added without looking for duplicates: Check1 is already listed by the switch, and a link that
  // keeps the focus is listed twice. Users of the list must bear repeats.
  out.changed.push_back(on);
  if (focus_ != Id::Background) out.changed.push_back(focus_);
  return out;
}

Outcome Model::Escape() { return Click(Id::imgTitleButton2); }

// ---- The feedback mail ------------------------------------------------------------------

namespace {

// The literal %0A is a line feed in link form; blanks and ten ideographic spaces then push the
// text to the right. Lead(14) is 3 + 14 + 10 + 2 = 29 characters long.
std::u16string Lead(int spaces) { return u"%0A" + std::u16string(size_t(spaces), u' ') + std::u16string(10, u'\u3000') + u"  "; }

}  // namespace

std::u16string MailLink(Mail kind, const Settings& settings, const std::u16string& user_name,
                        const std::u16string& date) {
  std::u16string link = u"mailto:" + std::u16string(settings.feedback_address);
  if (kind == Mail::Method) {
    link += u"?subject= Corvane工具 ";
    link += u"&body= >  关于 《Corvane工具》，我有如下三点建议:%0A1:%0A2:%0A3:%0A%0A";
    link += Lead(14) + u"发件人：";
    // An empty name leaves its label standing with nothing behind it; the line is not dropped.
    link += user_name;
    link += Lead(14) + u"发送时间：";
  } else {
    link += u"?subject= Tessaly工具";
    link += u"&body= >     关于 《Tessaly工具》，我有如下三点建议:%0A1:%0A2:%0A3:%0A";
    link += Lead(18) + u"用户：";
    link += user_name;
    link += Lead(18) + u"日期：";
  }
  // Both forms end with their date label, so the date can be joined on here for either.
  link += date;
  return link;
}

const MailHandOver& HandOverOf(Mail kind) {
  static const MailHandOver method{false, nullptr, nullptr, false, 1};
  // The empty text for the parameters is a real pointer and differs from the null in the row
  // above.
  static const MailHandOver label{true, u"open", u"", true, 1};
  return kind == Mail::Method ? method : label;
}

MailWarning WarningOf(Mail kind, const Settings& s) {
  // Turned into strings first, because + cannot join two plain character pointers.
  const std::u16string qq = s.contact_number, author = s.author_name;
  if (kind == Mail::Method)
    return {u"没有安装Outlook Express程序，请用与作者QQ联系：" + qq + u"。", author + u"（QQ：" + qq + u"）", 48};
  return {u"没有安装邮件程序。请与作者QQ联系：" + qq, author + u" QQ：" + qq + u" ", 48};
}

std::u16string UserNameFrom(const std::vector<std::u16string>& environment) {
  // Must stay in lower case: only the entry's letters are folded before the comparison.
  static const std::u16string kName = u"username";
  for (const std::u16string& entry : environment) {
    // "=C:=C:\..." and other entries that start with "=" name no variable.
    const size_t eq = entry.find(u'=', 1);
    // The position of "=" doubles as the name's length, so a name of other than 8 characters drops
    // out at once. An entry without "=" gives npos and drops out here too.
    if (entry.empty() || entry[0] == u'=' || eq != kName.size()) continue;
    bool same = true;
    for (size_t i = 0; i < eq && same; ++i) {
      char16_t c = entry[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
      same = c == kName[i];
    }
    // The first match ends the search, even with an empty value, which then looks the same as no
    // entry.
    if (same) return entry.substr(eq + 1);
  }
  return {};
}

}  // namespace about
