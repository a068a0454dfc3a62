// The About window's model: layout in twips and pixels, the two views, every row of
// the hover table, the guards, the links, hit testing, the drag, the keys, and the
// feedback mail's links and warnings.
#include <map>
#include <string>
#include <vector>

#include "about/model.h"
#include "testkit.h"

using namespace about;

namespace {

// The labels whose colour the hover rules can change; the tests below run over this list to catch
// side effects on labels a rule should leave alone.
const Id kHoverLabels[] = {Id::Label8,  Id::Label9,  Id::Label10,  Id::Label11,
                           Id::Label12, Id::Label13, Id::lblExit, Id::labEmail};

// Activation is part of the setup because a bare Model has the photo visible and would count as
// being in the books view.
Model Opened() {
  Model m;
  m.Activate();
  return m;
}

// The elements shown, by name.
std::vector<std::string> ShownNames(const Model& m) {
  // Collected in table order, so a comparison with the lists below checks the stacking order along
  // with the visibility.
  std::vector<std::string> names;
  for (const Element& e : ElementTable())
    if (m.Shown(e.id)) names.push_back(e.name);
  return names;
}

// Everything but Image2, 21 of the 22 elements. Panel children are listed too, since Shown() holds
// for them while their panel is visible.
const std::vector<std::string> kMainView = {
    "Check1",  "Frame2",  "Image1",   "Label2",       "Label4",       "Frame1",            "Label8",
    "Label9",  "Label10", "Label12",  "Label11",      "ShockwaveFlash1", "Label13",        "lblExit",
    "labEmail", "imgBorder(3)", "imgBorder(1)", "imgTitleButton(2)", "lblTitle", "imgTitle", "imgBorder(0)"};
// The children of both panels are absent although their own flags are still set; the hidden panels
// take them away.
const std::vector<std::string> kBooksView = {"Image2",   "imgBorder(3)", "imgBorder(1)", "imgTitleButton(2)",
                                             "lblTitle", "imgTitle",     "imgBorder(0)"};

// The centre of an element at 96 dpi.
std::pair<int, int> Centre(Id id) {
  // Halving the sum of the edges drops any fraction, which still leaves a pixel inside the
  // rectangle.
  PixelRect r = WindowRect(id, 96);
  return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

}  // namespace

// ---- Layout -------------------------------------------------------------------------

TEST_CASE("window and elements in pixels: 604 x 482 at 96 dpi, one and a half times that at 144") {
  // 9060 and 7230 twips divided by 15 twips a pixel give 604 and 482; at 144 dpi a pixel is 10
  // twips.
  CHECK(WindowRect(Id::Background, 96) == (PixelRect{0, 0, 604, 482}));
  CHECK(WindowRect(Id::Background, 144) == (PixelRect{0, 0, 906, 723}));
  struct Row {
    Id id;
    PixelRect at96, at144;
  };
  // The 144 dpi column holds the halves that must round up: Check1 ends at 8655 twips, 865.5
  // pixels, expected 866, and imgBorder1 at 9045 twips, 904.5 pixels, expected 905.
  const Row rows[] = {
      {Id::Check1, {480, 344, 577, 369}, {720, 516, 866, 554}},
      {Id::Image1, {16, 48, 146, 144}, {24, 72, 219, 216}},  // in Frame2: the logo's 130 x 96 pixels
      {Id::Label8, {24, 248, 321, 265}, {36, 372, 482, 398}},  // in Frame1
      {Id::Image2, {0, 28, 602, 481}, {0, 42, 903, 722}},     // the photo's 602 x 453 pixels
      {Id::imgTitleButton2, {576, 4, 593, 21}, {864, 6, 890, 32}},
      {Id::imgTitle, {3, 0, 1203, 28}, {5, 0, 1805, 42}},    // 52 twips: 3.47 and 5.2 pixels
      {Id::imgBorder1, {600, 0, 603, 900}, {900, 0, 905, 1350}},
      {Id::imgBorder3, {0, 480, 1200, 483}, {0, 720, 1800, 725}},
      {Id::ShockwaveFlash1, {7, 399, 593, 476}, {10, 598, 890, 714}},
  };
  for (const Row& r : rows) {
    testkit::note(ElementOf(r.id).name);
    CHECK(WindowRect(r.id, 96) == r.at96);
    CHECK(WindowRect(r.id, 144) == r.at144);
  }
  // Label12 and Label11 overlap by 15 twips, one pixel row at 96 dpi; Label8 and
  // Label9 leave a strip of the panel between them.
  CHECK_EQ(WindowRect(Id::Label12, 96).y1 - WindowRect(Id::Label11, 96).y0, 1);
  // Label9 starts at y = 272 and Label8 ends at 265, so the mouse going from one to the other
  // crosses the panel and triggers its rule.
  CHECK(WindowRect(Id::Label9, 96).y0 > WindowRect(Id::Label8, 96).y1);
}

TEST_CASE("fonts, colours, captions and pictures of the elements") {
  CHECK(std::u16string(ElementOf(Id::Label2).font.face) == u"宋体");
  CHECK_EQ(ElementOf(Id::Label2).font.points, 12.0);
  CHECK_EQ(ElementOf(Id::Label9).font.points, 14.25);
  CHECK_EQ(ElementOf(Id::Label13).font.weight, 700);
  CHECK(std::u16string(ElementOf(Id::lblExit).font.face) == u"MS Sans Serif");
  CHECK_EQ(ElementOf(Id::lblExit).font.charset, 0);
  CHECK_EQ(ElementOf(Id::lblExit).font.points, 13.5);
  CHECK_EQ(ElementOf(Id::labEmail).font.charset, 134);
  // Checked as a null pointer, because that is how the table asks for DefaultFont().
  CHECK(ElementOf(Id::lblTitle).font.face == nullptr);  // the default font
  CHECK(ElementOf(Id::lblTitle).centred);
  CHECK_EQ(ElementOf(Id::lblTitle).colour, Colour(0x0000246B));
  CHECK_EQ(Window().back_colour, Colour(0x00FFC0C0));
  CHECK(Caption(Id::Frame1, BuiltInSettings()) == std::u16string(BuiltInSettings().author_name) + u"著作新书");
  CHECK(Caption(Id::Check1, BuiltInSettings()) == u"查看新书");
  // Nine characters: two ideographic spaces and the seven letters. The indent belongs to the
  // caption and must not be lost.
  CHECK(Caption(Id::Label2, BuiltInSettings()).substr(0, 9) == u"\u3000\u3000Tessaly");
  CHECK(Caption(Id::Label4, BuiltInSettings()).substr(0, 5) == u"   插入");
  CHECK(Caption(Id::Label12, BuiltInSettings()) == u"4.《Dunmerrow》");
  CHECK(std::u16string(ElementOf(Id::Image2).tooltip) == u"单击返回");
  CHECK(std::u16string(ElementOf(Id::imgTitleButton2).tooltip) == u"单击关闭窗体哦");
  CHECK(ElementOf(Id::Image1).pointer == Pointer::ArrowQuestion);
  CHECK(ElementOf(Id::Image1).parent == Id::Frame2);
  CHECK(ElementOf(Id::Label11).parent == Id::Frame1);
  // Design colours: every label normal, but labEmail and lblExit in system colour 6.
  Model m;
  // Read from a model that was never activated, so the colours can only come from the constructor.
  for (Id id : kHoverLabels) {
    const Colour want = id == Id::labEmail || id == Id::lblExit ? kWindowFrame : kNormalText;
    CHECK_EQ(m.state(id).colour, want);
    CHECK(!m.state(id).underline);
  }
}

TEST_CASE("captions wrap between CJK characters and at blanks, keeping punctuation with its word") {
  // Every character one unit wide, the width six.
  auto wrap = [](const std::u16string& t, int width) {
    std::vector<std::u16string> out;
    // Reporting the count as the width makes each expected line countable by eye, with no real
    // font involved.
    for (const Line& l : WrapText(t, width, [](size_t, size_t count) { return int(count); }))
      out.push_back(t.substr(l.begin, l.end - l.begin));
    return out;
  };
  // The first six characters fill the line exactly; a width equal to the limit still fits.
  CHECK(wrap(u"插入的动画以活动单元格", 6) == (std::vector<std::u16string>{u"插入的动画以", u"活动单元格"}));
  // Leading blanks of the caption stay; a break eats the blanks at it.
  CHECK(wrap(u"   插入的动画以活", 6) == (std::vector<std::u16string>{u"   插入的", u"动画以活"}));
  // Three cases in one: the ideographic spaces form a line of their own, since a break is allowed
  // before "T" but none inside the word; "Tessaly" is then cut at six; and the leftover "y" is
  // joined by the characters behind it.
  CHECK(wrap(u"\u3000\u3000Tessaly工具", 6) == (std::vector<std::u16string>{u"\u3000\u3000", u"Tessal", u"y工具"}));
  // A comma never starts a line: it takes its character along.
  CHECK(wrap(u"基准位置，所以插", 5) == (std::vector<std::u16string>{u"基准位置，", u"所以插"}));
  // Four characters would fit, but the fifth is the comma, so the break moves back to three and
  // "置，所以" fills the second line.
  CHECK(wrap(u"基准位置，所以插", 4) == (std::vector<std::u16string>{u"基准位", u"置，所以", u"插"}));
  // The straight apostrophe is no closing mark and no break either, so "Let's" stays whole, and
  // the blank after it vanishes at the break. The "!" is held to "Go" as closing punctuation.
  CHECK(wrap(u"去试试吧，Let's Go!", 6) == (std::vector<std::u16string>{u"去试试吧，", u"Let's", u"Go!"}));
  // Twelve characters in a width of twenty: the brackets inside cause no break when everything
  // fits.
  CHECK(wrap(u"1.《Pellimar》", 20) == (std::vector<std::u16string>{u"1.《Pellimar》"}));
  // No text means no line at all, not one empty line.
  CHECK(wrap(u"", 6).empty());
}

// ---- Views ----------------------------------------------------------------------------

TEST_CASE("views: main on activation, books after one move over Check1, main again after a click on the photo") {
  Model m;
  Outcome a = m.Activate();
  // Placing the movie strip is the one request of an activation, sent on the first as on later
  // ones.
  REQUIRE_EQ(a.requests.size(), size_t(1));
  CHECK(a.requests[0].kind == Request::PlaceMovie);
  CHECK(ShownNames(m) == kMainView);
  CHECK(m.view() == View::Main);

  Outcome b = m.MouseMove(Id::Check1);
  CHECK(ShownNames(m) == kBooksView);
  CHECK(m.view() == View::Books);
  // Six elements turned over by the switch plus Check1 and Label13, which it hides outright.
  // Labels inside Frame1 are not counted, as their own flags do not change.
  CHECK_EQ(b.changed.size(), size_t(8));
  // Check1 hid itself: the mouse is now over the photo, nothing else follows.
  auto [x, y] = Centre(Id::Check1);
  // This is what keeps the view steady: if the point still hit Check1, the next move would switch
  // again.
  CHECK(m.HitTest(x, y, 96) == Id::Image2);
  // The check box works by hovering, so a click on it asks for nothing.
  CHECK(m.Click(Id::Check1).requests.empty());

  m.Click(Id::Image2);
  CHECK(ShownNames(m) == kMainView);
}

TEST_CASE("an activation in the books view brings the whole main view back") {
  // Covers Activate() setting the elements visible instead of turning them over, which is what
  // makes it work from either view.
  Model m = Opened();
  m.MouseMove(Id::Check1);
  m.Activate();
  CHECK(ShownNames(m) == kMainView);
  // And the switches work from there as from the first opening.
  m.MouseMove(Id::Check1);
  // The switch turns over what it finds, so it comes out right only if the activation left all six
  // elements as in a first opening.
  CHECK(ShownNames(m) == kBooksView);
}

// ---- Hover rules --------------------------------------------------------------------------

TEST_CASE("hover table: every row sets and resets exactly its own labels") {
  // A colour that no rule assigns, so a label still showing it was certainly not touched.
  const Colour dirty = 0x00123456;
  struct Expect {
    Colour colour;
    bool underline;
  };
  // Every label starts out underlined here. Red therefore expects the underline to remain, as the
  // red rule sets the colour alone; N marks a reset that clears both.
  const Expect N{kNormalText, false}, Red{kRed, true}, Blue{kBlue, true}, Keep{dirty, true};
  // Book labels are never underlined by a rule: red keeps the underline it had
  // (here the dirty one), and a reset without underline keeps it too.
  const Expect Nc{kNormalText, true};
  struct Row {
    Id over;
    std::map<Id, Expect> expect;  // every hover label not named keeps its dirty state
  };
  // The rows differ in ways that are easy to smooth over by mistake: Label10 also clears labEmail
  // and lblExit but resets only the colour of Label13, and Label11 resets Label12 alone, leaving
  // Label8 to Label10 dirty.
  const Row rows[] = {
      {Id::Background, {{Id::labEmail, N}, {Id::lblExit, N}, {Id::Label13, N}}},
      {Id::Frame1,
       {{Id::Label8, Nc}, {Id::Label9, Nc}, {Id::Label10, Nc}, {Id::Label11, Nc}, {Id::Label12, Nc},
        {Id::labEmail, N}, {Id::lblExit, N}, {Id::Label13, N}}},
      {Id::Frame2, {{Id::lblExit, N}}},
      {Id::Label8, {{Id::Label8, Red}, {Id::Label9, Nc}, {Id::Label10, Nc}, {Id::Label11, Nc}, {Id::Label12, Nc}}},
      {Id::Label9, {{Id::Label9, Red}, {Id::Label8, Nc}, {Id::Label10, Nc}, {Id::Label11, Nc}, {Id::Label12, Nc}}},
      {Id::Label10,
       {{Id::Label10, Red}, {Id::Label8, Nc}, {Id::Label9, Nc}, {Id::Label11, Nc}, {Id::Label12, Nc},
        {Id::labEmail, N}, {Id::lblExit, N}, {Id::Label13, Nc}}},
      {Id::Label11, {{Id::Label11, Red}, {Id::Label12, Nc}}},
      {Id::Label12, {{Id::Label12, Red}, {Id::Label8, Nc}, {Id::Label9, Nc}, {Id::Label10, Nc}, {Id::Label11, Nc}}},
      {Id::Label13,
       {{Id::Label13, Blue}, {Id::Label8, Nc}, {Id::Label9, Nc}, {Id::Label10, Nc}, {Id::Label11, Nc},
        {Id::Label12, Nc}, {Id::labEmail, N}, {Id::lblExit, N}}},
      {Id::lblExit, {{Id::lblExit, Blue}}},
      {Id::labEmail, {{Id::labEmail, Blue}}},
      // Moves over elements without a rule change nothing.
      {Id::Label2, {}},
      {Id::Image1, {}},
      {Id::lblTitle, {}},
      {Id::ShockwaveFlash1, {}},
  };
  for (const Row& row : rows) {
    testkit::note(std::string("over ") + (row.over == Id::Background ? "the window" : ElementOf(row.over).name));
    // A new model for each row, so one rule's effects cannot hide what another fails to do.
    Model m = Opened();
    // Makes all eight labels dirty after the activation, directly and without running any rule.
    for (Id id : kHoverLabels) m.Restore(id, ElementState{true, dirty, true});
    m.MouseMove(row.over);
    for (Id id : kHoverLabels) {
      auto it = row.expect.find(id);
      // A label missing from the row must keep its dirty state, which turns each row into a test
      // of what the rule leaves alone.
      const Expect want = it == row.expect.end() ? Keep : it->second;
      if (!CHECK_EQ(m.state(id).colour, want.colour) || !CHECK_EQ(m.state(id).underline, want.underline))
        testkit::note(std::string("  label ") + ElementOf(id).name);
    }
  }
}

TEST_CASE("hover sequences: Label9 then the panel; Label12 and Label11 reset each other; labEmail's design colour") {
  Model m = Opened();
  m.MouseMove(Id::Label9);
  CHECK_EQ(m.state(Id::Label9).colour, kRed);
  m.MouseMove(Id::Frame1);
  // The panel's rule resets all five book labels, whichever of them was red.
  for (Id b : {Id::Label8, Id::Label9, Id::Label10, Id::Label11, Id::Label12}) CHECK_EQ(m.state(b).colour, kNormalText);

  // No move over Frame1 comes in between, so the reset has to come from the labels' own rules.
  m.MouseMove(Id::Label12);
  m.MouseMove(Id::Label11);  // straight across the shared pixel row
  CHECK_EQ(m.state(Id::Label11).colour, kRed);
  CHECK_EQ(m.state(Id::Label12).colour, kNormalText);
  m.MouseMove(Id::Label12);
  CHECK_EQ(m.state(Id::Label12).colour, kRed);
  CHECK_EQ(m.state(Id::Label11).colour, kNormalText);

  // labEmail and lblExit keep system colour 6 until the first reset.
  Model d = Opened();
  // Label8's rule touches only the book labels, so both contact labels should still have their
  // design colours afterwards.
  d.MouseMove(Id::Label8);
  d.MouseMove(Id::Frame2);  // resets lblExit only
  CHECK_EQ(d.state(Id::labEmail).colour, kWindowFrame);
  CHECK_EQ(d.state(Id::lblExit).colour, kNormalText);
  d.MouseMove(Id::lblExit);
  CHECK_EQ(d.state(Id::lblExit).colour, kBlue);
  // The blue rule sets colour and underline together, and the move to the window's background
  // below must undo both.
  CHECK(d.state(Id::lblExit).underline);
  d.MouseMove(Id::Background);
  CHECK_EQ(d.state(Id::lblExit).colour, kNormalText);
  CHECK(!d.state(Id::lblExit).underline);
  // Resets lead to the normal text colour, not back to system colour 6: once reset, the design
  // colour does not return by hovering.
  CHECK_EQ(d.state(Id::labEmail).colour, kNormalText);
  // A move that changes nothing reports nothing to repaint.
  CHECK(d.MouseMove(Id::Background).changed.empty());
}

TEST_CASE("guards: the books switch and five hover rules skip a failing change, the other handlers stop there") {
  {
    Model m = Opened();
    // Fails one property of one element, so everything else in the same handler shows whether it
    // went on.
    m.SetFaults([](Id id, Property p) { return id == Id::Frame2 && p == Property::Visible; });
    Outcome o = m.MouseMove(Id::Check1);  // guarded
    CHECK(!o.failed);
    // Frame2 keeps its old value while the elements after it in the switch order are still turned
    // over.
    CHECK(m.state(Id::Frame2).visible);  // skipped
    CHECK(!m.state(Id::Frame1).visible);
    CHECK(m.state(Id::Image2).visible);
    CHECK(!m.state(Id::Check1).visible);
    CHECK(!m.state(Id::Label13).visible);
  }
  {
    Model m = Opened();
    // The switch to the books view runs before the fault is set, so it is complete and only the
    // way back can fail.
    m.MouseMove(Id::Check1);
    m.SetFaults([](Id id, Property p) { return id == Id::Frame2 && p == Property::Visible; });
    Outcome o = m.Click(Id::Image2);  // not guarded: Frame1 turned over, then it stops
    // Frame2 comes second in the order, so Frame1 is back while the movie strip and Check1 have
    // not been reached. The half-done state stays as it is.
    CHECK(o.failed);
    CHECK(m.state(Id::Frame1).visible);
    CHECK(!m.state(Id::ShockwaveFlash1).visible);
    CHECK(!m.state(Id::Check1).visible);
  }
  struct Row {
    Id over;
    bool guarded;
  };
  // Each rule's own colour change fails; a guarded rule still resets the others.
  const Row rows[] = {{Id::Label8, true},  {Id::Label9, true},   {Id::Label10, true}, {Id::Label12, true},
                      {Id::Label13, true}, {Id::Label11, false}, {Id::lblExit, false}};
  for (const Row& r : rows) {
    testkit::note(ElementOf(r.over).name);
    Model m = Opened();
    // A rule can prove that it went on only by resetting something, so another label is made red
    // first. Label8 serves for all rows but its own, where Label9 takes its place.
    m.MouseMove(Id::Label8 == r.over ? Id::Label9 : Id::Label8);  // something red to reset
    // Label11's rule resets Label12 and no other, so that one has to be the red label; moving
    // there also turns Label8 back to normal.
    if (r.over == Id::Label11) m.MouseMove(Id::Label12);
    std::vector<Id> red_before;
    for (Id b : kHoverLabels)
      if (b != r.over && m.state(b).colour == kRed) red_before.push_back(b);
    // Without a red label the loop further down would prove nothing, hence the hard requirement.
    REQUIRE(!red_before.empty());
    // A copy for the lambda, which is stored inside the model.
    const Id failing = r.over;
    m.SetFaults([failing](Id id, Property p) { return id == failing && p == Property::Colour; });
    // The label's own colour is the first change of its rule, so an unguarded rule stops before
    // any reset.
    Outcome o = m.MouseMove(r.over);
    CHECK_EQ(o.failed, !r.guarded);
    // Guarded or not, the failed change itself must not have taken effect.
    CHECK(m.state(r.over).colour != kRed && m.state(r.over).colour != kBlue);
    bool any_reset = false;
    for (Id b : red_before) any_reset |= m.state(b).colour == kNormalText;
    // lblExit's rule resets no other label, so for it the resets say nothing about the guard;
    // o.failed above covers that row.
    if (r.over != Id::lblExit) CHECK_EQ(any_reset, r.guarded);
  }
}

// ---- Hit testing, links, drag, close --------------------------------------------------------

TEST_CASE("hit testing follows the stacking order, the panels and what is shown") {
  // All points are in client pixels, and 15 twips make a pixel at 96 dpi, which allows the numbers
  // below to be read off the table.
  Model m = Opened();
  auto at = [&](Id id) { return Centre(id); };
  for (Id id : {Id::Check1, Id::Image1, Id::Label8, Id::Label9, Id::Label10, Id::Label11, Id::Label13, Id::lblExit,
                Id::labEmail, Id::imgTitleButton2, Id::lblTitle}) {
    auto [x, y] = at(id);
    if (!CHECK(m.HitTest(x, y, 96) == id)) testkit::note(ElementOf(id).name);
  }
  // The strip between Label8 and Label9 is Frame1's background; outside the panels
  // and labels it is the window's.
  CHECK(m.HitTest(100, (WindowRect(Id::Label8, 96).y1 + WindowRect(Id::Label9, 96).y0) / 2, 96) == Id::Frame1);
  // Frame2 starts at y = 32 and its first children at 48, so this point lies on the panel above
  // them.
  CHECK(m.HitTest(300, 35, 96) == Id::Frame2);
  // labEmail ends at x = 137 and Label13 starts at 184, in a row that neither panel reaches.
  CHECK(m.HitTest(160, 200, 96) == Id::Background);  // between the contact labels
  // The shared row of Label12 and Label11 belongs to Label12, the upper one.
  CHECK(m.HitTest(100, WindowRect(Id::Label11, 96).y0, 96) == Id::Label12);
  // Label12 ends at y = 345, exclusive, so row 344 is shared and row 345 is the first that Label11
  // has for itself.
  CHECK(m.HitTest(100, WindowRect(Id::Label11, 96).y0 + 1, 96) == Id::Label11);
  // The close button lies over the end of the title text; the title strip elsewhere.
  CHECK(m.HitTest(590, 10, 96) == Id::imgTitleButton2);
  // Left of the side border, which starts at x = 600, and beyond the title text, which ends at
  // 580: only the strip is left.
  CHECK(m.HitTest(598, 25, 96) == Id::imgTitle);
  // The left border is the last row of the table, so it is found only where nothing above it
  // covers the point.
  CHECK(m.HitTest(1, 200, 96) == Id::imgBorder0);
  // At 144 dpi the same elements, one and a half times as far.
  CHECK(m.HitTest(int(Centre(Id::Label9).first * 1.5), int(Centre(Id::Label9).second * 1.5), 144) == Id::Label9);
  // In the books view the photo covers what it hid.
  m.MouseMove(Id::Check1);
  auto [x, y] = at(Id::Label8);
  // The label's own flag is still set here; its hidden panel is what removes it from the search.
  CHECK(m.HitTest(x, y, 96) == Id::Image2);
  // The photo begins at y = 28 and the title text at 6, so the title strip stays reachable in the
  // books view too.
  CHECK(m.HitTest(10, 3, 96) == Id::imgTitle);
}

TEST_CASE("links: command line and window style of every linked element") {
  const Settings& s = BuiltInSettings();
  struct Row {
    Id on;
    std::u16string command_line;
    int show;
  };
  // Spells the quoted form out by hand instead of calling ExplorerCommandLine(), so the test does
  // not repeat the code it checks.
  auto q = [](const char16_t* t) { return u"explorer.exe \"" + std::u16string(t) + u"\""; };
  const Row rows[] = {
      {Id::Background, u"explorer.exe " + std::u16string(s.forum_link), 2},
      {Id::Image1, q(s.shop_item_link), 3},
      {Id::Label8, q(s.book_search_link), 3},
      {Id::Label9, q(s.book_search_link2), 3},
      {Id::Label10, q(s.book_search_link), 3},  // the same as Label8
      {Id::Label11, q(s.book_page_link), 3},
      {Id::Label12, q(s.shop_search_link), 3},
      {Id::Label13, q(s.chat_link), 3},
      {Id::lblExit, u"explorer.exe " + std::u16string(s.site_link), 3},
  };
  for (const Row& r : rows) {
    Model m = Opened();
    Outcome o = m.Click(r.on);
    REQUIRE_EQ(o.requests.size(), size_t(1));
    CHECK(o.requests[0].kind == Request::OpenLink);
    CHECK_EQ(o.requests[0].command_line, r.command_line);
    CHECK_EQ(o.requests[0].show, r.show);
    // Following a link leaves the window as it was, so there is nothing to repaint.
    CHECK(o.changed.empty());
  }
  Model m = Opened();
  // at() throws on an empty list, where plain indexing would be undefined if the request were
  // missing.
  CHECK(m.Click(Id::labEmail).requests.at(0).kind == Request::SendMail);
  CHECK(m.Click(Id::imgTitleButton2).requests.at(0).kind == Request::Close);
  // Clicks on these do nothing, unlike clicks on the bare window, which open a link: an element
  // without an action does not fall through to the background.
  for (Id none : {Id::Label2, Id::Label4, Id::Frame1, Id::Frame2, Id::lblTitle, Id::imgTitle, Id::ShockwaveFlash1})
    CHECK(m.Click(none).requests.empty());
  // Every link setting is filled in.
  for (const Link& l : LinkTable()) CHECK(!std::u16string(s.*l.link).empty());
}

TEST_CASE("drag: only the left button on the title text of a normal window") {
  Model m = Opened();
  // The one accepted combination; the three checks that follow change one condition each, the
  // button, the window's state and the element.
  Outcome left = m.MouseDown(Id::lblTitle, 1, true);
  REQUIRE_EQ(left.requests.size(), size_t(1));
  CHECK(left.requests[0].kind == Request::Drag);
  CHECK(m.MouseDown(Id::lblTitle, 2, true).requests.empty());
  CHECK(m.MouseDown(Id::lblTitle, 1, false).requests.empty());
  // The strip behind the title text does not drag, although the text lies on top of it.
  CHECK(m.MouseDown(Id::imgTitle, 1, true).requests.empty());
}

// ---- Keys ------------------------------------------------------------------------------

TEST_CASE("keys: Tab walks the shown links, Enter opens the focused one, Esc closes") {
  Model m = Opened();
  CHECK(m.focus() == Id::Background);  // no focus mark until the keyboard is used
  std::vector<Id> seen;
  // Ten elements can be reached in the main view, so the eleventh press must wrap round to Image1,
  // passing over the hidden photo.
  for (int i = 0; i < 11; ++i) {
    m.Tab(false);
    seen.push_back(m.focus());
  }
  const std::vector<Id> order = {Id::Image1,  Id::labEmail, Id::Label13, Id::lblExit, Id::Label8, Id::Label9,
                                 Id::Label10, Id::Label12,  Id::Label11, Id::Check1,  Id::Image1};
  CHECK(seen == order);
  // Backwards from Image1 the first candidate is the photo at the end of the list; it is hidden,
  // so the search takes one more step to Check1.
  m.Tab(true);
  CHECK(m.focus() == Id::Check1);
  m.Tab(true);
  CHECK(m.focus() == Id::Label11);
  // Label11 has a row in the link table, so Enter must give the same request as a click on it.
  Outcome o = m.Enter();
  REQUIRE_EQ(o.requests.size(), size_t(1));
  CHECK(o.requests[0].command_line == u"explorer.exe \"" + std::u16string(BuiltInSettings().book_page_link) + u"\"");

  // Enter on the check box switches, and the photo takes the focus; Enter there
  // switches back to the check box.
  m.Tab(false);
  REQUIRE(m.focus() == Id::Check1);
  m.Enter();
  CHECK(m.view() == View::Books);
  CHECK(m.focus() == Id::Image2);
  m.Tab(false);
  // The search goes full circle and ends where it began instead of dropping the focus.
  CHECK(m.focus() == Id::Image2);  // the one thing to reach here
  m.Enter();
  CHECK(m.view() == View::Main);
  // The focus returns to the element that started the switch, so Enter pressed again would go back
  // to the photo.
  CHECK(m.focus() == Id::Check1);

  // Escape does not depend on the focus: it stands for a click on the close button wherever the
  // focus is.
  Outcome esc = m.Escape();
  REQUIRE_EQ(esc.requests.size(), size_t(1));
  CHECK(esc.requests[0].kind == Request::Close);
}

// ---- Mail --------------------------------------------------------------------------------

TEST_CASE("mail links of both procedures, with and without a user name, in two date formats") {
  const std::u16string lead14 = u"%0A              　　　　　　　　　　  ";
  const std::u16string lead18 = u"%0A                  　　　　　　　　　　  ";
  // Counts the blanks in the literal above, since a missing one could not be seen by eye and would
  // make the comparisons below fail without an obvious cause.
  REQUIRE_EQ(lead14.size(), size_t(3 + 14 + 10 + 2));
  REQUIRE_EQ(lead18.size(), size_t(3 + 18 + 10 + 2));
  const std::u16string to = u"mailto:" + std::u16string(BuiltInSettings().feedback_address);
  struct Row {
    Mail kind;
    std::u16string user, date, link;
  };
  // The two procedures differ in more than their labels: the method's text has one more %0A after
  // the third point, a blank before "&body" and a narrower indent. The dates show that the text is
  // put in unchanged, whatever its format.
  const Row rows[] = {
      {Mail::Method, u"alice", u"2024/5/1",
       to + u"?subject= Corvane工具 &body= >  关于 《Corvane工具》，我有如下三点建议:%0A1:%0A2:%0A3:%0A%0A" + lead14 +
           u"发件人：alice" + lead14 + u"发送时间：2024/5/1"},
      {Mail::Method, u"", u"01.05.2024",
       to + u"?subject= Corvane工具 &body= >  关于 《Corvane工具》，我有如下三点建议:%0A1:%0A2:%0A3:%0A%0A" + lead14 +
           u"发件人：" + lead14 + u"发送时间：01.05.2024"},
      {Mail::EmailLabel, u"张三", u"2024/5/1",
       to + u"?subject= Tessaly工具&body= >     关于 《Tessaly工具》，我有如下三点建议:%0A1:%0A2:%0A3:%0A" + lead18 +
           u"用户：张三" + lead18 + u"日期：2024/5/1"},
      {Mail::EmailLabel, u"", u"01.05.2024",
       to + u"?subject= Tessaly工具&body= >     关于 《Tessaly工具》，我有如下三点建议:%0A1:%0A2:%0A3:%0A" + lead18 +
           u"用户：" + lead18 + u"日期：01.05.2024"},
  };
  for (const Row& r : rows) CHECK_EQ(MailLink(r.kind, BuiltInSettings(), r.user, r.date), r.link);
}

TEST_CASE("mail: hand-over arguments and warnings of both procedures") {
  const MailHandOver& method = HandOverOf(Mail::Method);
  CHECK(!method.owner_is_window);
  // Null and the label's "open" are different requests to the shell, so each is checked in its own
  // form.
  CHECK(method.verb == nullptr);
  CHECK(method.parameters == nullptr);
  CHECK(!method.working_folder_is_addin_folder);
  CHECK_EQ(method.show, 1);
  const MailHandOver& label = HandOverOf(Mail::EmailLabel);
  CHECK(label.owner_is_window);
  CHECK(std::u16string(label.verb) == u"open");
  // Tests the pointer before building the string, and so tells empty text apart from no text at
  // all.
  CHECK(label.parameters != nullptr && std::u16string(label.parameters).empty());
  CHECK(label.working_folder_is_addin_folder);
  CHECK_EQ(label.show, 1);

  // A copy with its own name and number, so the expected sentences do not depend on the built-in
  // values.
  Settings s = BuiltInSettings();
  s.author_name = u"作者";
  s.contact_number = u"10001";
  MailWarning w = WarningOf(Mail::Method, s);
  CHECK_EQ(w.prompt, std::u16string(u"没有安装Outlook Express程序，请用与作者QQ联系：10001。"));
  CHECK_EQ(w.title, std::u16string(u"作者（QQ：10001）"));
  CHECK_EQ(w.style, 48u);
  w = WarningOf(Mail::EmailLabel, s);
  CHECK_EQ(w.prompt, std::u16string(u"没有安装邮件程序。请与作者QQ联系：10001"));
  // The title from the label ends with a blank, and the comparison insists on it.
  CHECK_EQ(w.title, std::u16string(u"作者 QQ：10001 "));
  CHECK_EQ(w.style, 48u);
}

TEST_CASE("the user's name: \"username\" in any letter case, empty when absent") {
  // The first entry starts with "=" and the second has a name of the wrong length; both have to be
  // passed over before the match.
  CHECK_EQ(UserNameFrom({u"=C:=C:\\x", u"PATH=c:\\", u"USERNAME=alice"}), std::u16string(u"alice"));
  // With two spellings of the same name, the earlier entry counts.
  CHECK_EQ(UserNameFrom({u"UserName=张三", u"username=later"}), std::u16string(u"张三"));
  // Near misses: a longer name, a shorter one, a leading "=" and the right name without any "=".
  CHECK_EQ(UserNameFrom({u"usernames=no", u"user=no", u"=username=no", u"USERNAME"}), std::u16string());
  // An empty value gives the same result as a missing variable, so callers cannot tell the two
  // apart.
  CHECK_EQ(UserNameFrom({u"username="}), std::u16string());
  CHECK_EQ(UserNameFrom({}), std::u16string());
}
