// The classic menu of hosts before version 12, and the two entries of every command.
#include "testhost/fixture.h"

using fixture::Installation;
using fixture::Session;

namespace {

// The tests pick rows by index, so position carries meaning: 0 and 1 come before the submenu, 2 to
// 15 fill it and 16 follows it. A new row means changing the loop bounds and the sizes checked
// below as well.
struct MenuRow {
  bool in_submenu;
  const wchar_t* caption;
  const wchar_t* tag;
  // With 0 the second test expects no Style call at all, and the first reads an unset style as 0.
  long style;  // 0: never set
  long face_id;
  bool begin_group;
};

const MenuRow kMenu[] = {
    {false, L"插入GIF动画(&GIF)", L"Button13", 3, 36, false},
    {false, L"插入Flash动画(&Flash)", L"Button14", 3, 721, false},
    {true, L"飞鹰展翅(&A)", L"Button1", 3, 80, false},
    {true, L"圣诞礼物(&B)", L"Button2", 3, 81, false},
    {true, L"红花漂落(&C)", L"Button3", 3, 82, false},
    {true, L"蜻蜓纷飞(&D)", L"Button4", 3, 83, false},
    {true, L"美丽花框(&E)", L"Button5", 3, 84, false},
    {true, L"精致时钟(&F)", L"Button6", 3, 85, false},
    {true, L"双蝶隐现(&G)", L"Button7", 3, 86, false},
    {true, L"可爱小鸟(&H)", L"Button8", 3, 87, false},
    {true, L"蝶戏花间(&I)", L"Button9", 3, 88, false},
    {true, L"兰花与蝶(&J)", L"Button10", 3, 89, false},
    {true, L"花辨纷飞(&K)", L"Button11", 3, 90, false},
    {true, L"礼花绽放(&L)", L"Button12", 3, 91, false},
    {true, L"金鱼漫游(&M)", L"Button16", 3, 92, false},
    {true, L"关闭动画(&N)", L"Button17", 3, 93, false},
    {false, L"关于本插件(&About)", L"Button15", 0, 483, true},
};

// Each command: its ribbon button id, its menu tag, and the movie it plays ("" for
// the close command, null for the commands that are not effects).
struct Command {
  // The two numberings differ, so a ribbon id must not be used as a menu tag: ribbon Button10 and
  // menu Button7 both stand for G.dll, while menu Button10 is J.dll.
  const wchar_t* ribbon_id;
  const wchar_t* menu_tag;
  const wchar_t* movie;
};

// Rows run from first to last against the same two sessions, so a command starts from the state
// its predecessor left. The close command follows M.dll.
const Command kCommands[] = {
    {L"Button1", L"Button1", L"A.dll"},   {L"Button2", L"Button2", L"B.dll"},
    {L"Button3", L"Button3", L"C.dll"},   {L"Button4", L"Button4", L"D.dll"},
    {L"Button5", L"Button5", L"E.dll"},   {L"Button6", L"Button6", L"F.dll"},
    {L"Button10", L"Button7", L"G.dll"},  {L"Button11", L"Button8", L"H.dll"},
    {L"Button12", L"Button9", L"I.dll"},  {L"Button13", L"Button10", L"J.dll"},
    {L"Button14", L"Button11", L"K.dll"}, {L"Button15", L"Button12", L"L.dll"},
    {L"Button17", L"Button16", L"M.dll"}, {L"Button16", L"Button17", L""},
    {L"Button21", L"Button13", nullptr},  {L"Button22", L"Button14", nullptr},
    {L"Button7", L"Button15", nullptr},
};

// What one click did, everywhere it could show.
struct Effect {
  bool ok;
  std::vector<std::wstring> player;
  std::vector<std::wstring> host_calls;
  std::vector<std::wstring> boxes;
};

// The host calls made since entry `from`. The clicked control is never read.
std::vector<std::wstring> HostCalls(const testhost::Host& host, size_t from) {
  // Callers pass the journal size they saw before the click, so the result holds that click's
  // calls and not the start-up calls or those of earlier commands.
  std::vector<std::wstring> out;
  for (size_t i = from; i < host.journal().size(); ++i) {
    const testhost::Call& c = host.journal()[i];
    // A read of the clicked control would show up here as a RibbonControl or Button entry. It
    // would also make the two entries differ, since they hand over different kinds of control.
    CHECK(c.type != L"RibbonControl");
    CHECK(c.type != L"Button");
    out.push_back(c.Text());
  }
  return out;
}

// Flattens each box to "prompt|title|style", so that two sessions can be compared with a plain
// vector ==.
std::vector<std::wstring> Boxes(const Session& s) {
  std::vector<std::wstring> out;
  for (const testhost::MessageBox& b : s.messages()) out.push_back(b.prompt + L"|" + b.title + L"|" + std::to_wstring(b.style));
  return out;
}

}  // namespace

// Walks the finished menu from the bar downwards, then flattens it into table order to compare it
// with kMenu. The REQUIREs on sizes come before the indexing they protect.
TEST_CASE("a host before 12 gets the Tessaly menu third on the worksheet menu bar, exactly as laid out") {
  fixture::RequireAddin();
  Installation inst;
  Session s(L"11.0");
  REQUIRE(s.Start().ok());
  std::vector<testhost::Control*> bar = s.host.menu_bar();
  // The ten entries include the new popup. Index 2 puts it between Edit and View.
  REQUIRE_EQ(bar.size(), size_t(10));
  CHECK_WEQ(bar[1]->caption(), L"&Edit");
  CHECK_WEQ(bar[3]->caption(), L"&View");
  testhost::Control* popup = bar[2];
  CHECK_WEQ(popup->caption(), L"Tessaly");
  // Type 10 is a popup and type 1 a button, as the Controls.Add calls in the next test show.
  CHECK_EQ(popup->type(), 10L);
  CHECK(popup->temporary());

  std::vector<testhost::Control*> top = popup->children();
  REQUIRE_EQ(top.size(), size_t(4));
  testhost::Control* showcase = top[2];
  CHECK_EQ(showcase->type(), 10L);
  CHECK_WEQ(showcase->caption(), L"动画欣赏");
  CHECK(showcase->temporary());
  std::vector<testhost::Control*> sub = showcase->children();
  REQUIRE_EQ(sub.size(), size_t(14));

  // Puts the submenu's 14 items between the top-level buttons, at the place of their popup: 2 + 14
  // + 1 gives the 17 rows of kMenu.
  std::vector<testhost::Control*> in_order = {top[0], top[1]};
  in_order.insert(in_order.end(), sub.begin(), sub.end());
  in_order.push_back(top[3]);
  std::vector<testhost::Control*> created = s.host.added_buttons();
  REQUIRE_EQ(created.size(), size_t(17));
  for (size_t i = 0; i < 17; ++i) {
    const MenuRow& row = kMenu[i];
    testhost::Control* c = in_order[i];
    testkit::note("row " + std::to_string(i + 1));
    // Compares pointers, so this checks the order of creation and not just equal captions.
    CHECK(created[i] == c);  // created in this order
    CHECK_EQ(c->type(), 1L);
    CHECK_WEQ(c->caption(), row.caption);
    CHECK_WEQ(c->tag(), row.tag);
    CHECK_EQ(c->style().value_or(0), row.style);
    CHECK_EQ(c->face_id().value_or(0), row.face_id);
    CHECK_EQ(c->begin_group(), row.begin_group);
    // Only the two popups are temporary; the buttons are added with a type and no other argument.
    CHECK(!c->temporary());
    // Exactly one event sink per button: with none a click would do nothing, with two the command
    // would run twice.
    CHECK_EQ(c->click_sinks(), 1);
  }
  // No control gets a parameter or an action string.
  CHECK(s.host.calls_to(L"Button.OnAction").empty());
  CHECK(s.host.calls_to(L"Button.Parameter").empty());
  CHECK(s.host.calls_to(L"Popup.OnAction").empty());
  s.End();
}

// Builds the whole expected journal from kMenu and compares it call by call, so an additional
// property read or a swapped pair of calls fails as well. The total is 8 opening calls, 17 buttons
// of 6 calls and 3 for the submenu popup, 113 in all.
TEST_CASE("the connection makes exactly these host calls, in order, each with the locale 1033") {
  fixture::RequireAddin();
  Installation inst;
  Session s(L"11.0");
  REQUIRE(s.Start().ok());
  std::vector<std::wstring> expected = {
      L"Application.Advise", L"Application.Version get()", L"Application.CommandBars get()",
      L"CommandBars.Item get(I4 1)", L"CommandBar.Controls get()",
      L"Controls.Add method(I4 10, Missing, Missing, I4 3, True)", L"Popup.Caption put(\"Tessaly\")",
      L"Popup.Controls get()"};
  // Appends the calls for one button. A row has either a style or a group start, never both, so
  // each gives six calls: the first is Add, Advise, Caption, Style, FaceId, Tag, and the About row
  // has BeginGroup in place of Style.
  auto button = [&](const MenuRow& row) {
    expected.push_back(L"Controls.Add method(I4 1)");
    expected.push_back(L"Button.Advise");
    expected.push_back(L"Button.Caption put(\"" + std::wstring(row.caption) + L"\")");
    if (row.style) expected.push_back(L"Button.Style put(I4 " + std::to_wstring(row.style) + L")");
    if (row.begin_group) expected.push_back(L"Button.BeginGroup put(True)");
    expected.push_back(L"Button.FaceId put(I4 " + std::to_wstring(row.face_id) + L")");
    expected.push_back(L"Button.Tag put(\"" + std::wstring(row.tag) + L"\")");
  };
  button(kMenu[0]);
  button(kMenu[1]);
  // The position is left out here, unlike the 3 given for the main popup, so the submenu lands
  // after the two buttons already added.
  expected.push_back(L"Controls.Add method(I4 10, Missing, Missing, Missing, True)");
  expected.push_back(L"Popup.Caption put(\"动画欣赏\")");
  expected.push_back(L"Popup.Controls get()");
  for (size_t i = 2; i < 16; ++i) button(kMenu[i]);
  button(kMenu[16]);

  std::vector<std::wstring> made;
  for (const testhost::Call& c : s.host.journal()) {
    // Advise entries are spelled by type and member to match the expected list, and are exempt
    // from the locale check.
    made.push_back(c.kind == L"advise" ? c.type + L"." + c.member : c.Text());
    if (c.kind != L"advise") CHECK_EQ(c.lcid, LCID(1033));
  }
  CHECK_EQ(made.size(), expected.size());
  // Stops at the first difference, because one missing or added call shifts all that follow. The
  // double bound keeps the index valid when the lengths differ.
  for (size_t i = 0; i < made.size() && i < expected.size(); ++i)
    if (made[i] != expected[i]) {
      CHECK_WEQ(made[i], expected[i]);
      break;
    }
  s.End();
}

TEST_CASE("the ribbon button and the menu item of each command do the same") {
  fixture::RequireAddin();
  fixture::RecordedInstallation r(L"wren.dll ABDEFGHIJKLM");  // C.dll is missing: effect 3 shows its message
  Session ribbon(L"12.0"), menu(L"11.0");
  REQUIRE(ribbon.Start().ok());
  testhost::Outcome started = menu.Start();
  if (!started.ok()) testkit::note("the menu host's start: " + testhost::U8(started.Text()));
  REQUIRE(started.ok());
  size_t ribbon_from = ribbon.host.journal().size(), menu_from = menu.host.journal().size();

  for (const Command& c : kCommands) {
    testkit::note("ribbon " + testhost::U8(c.ribbon_id) + ", menu " + testhost::U8(c.menu_tag));
    r.player.Reset();
    ribbon.boxes->clear();
    testhost::Outcome clicked = ribbon.addin.Click(c.ribbon_id);
    Effect by_ribbon{clicked.ok(), r.player.journal(), HostCalls(ribbon.host, ribbon_from), Boxes(ribbon)};
    ribbon_from = ribbon.host.journal().size();

    r.player.Reset();
    menu.boxes->clear();
    testhost::Control* item = menu.MenuButton(c.menu_tag);
    REQUIRE(item != nullptr);
    testhost::EventResult event = menu.host.Click(item);
    CHECK_EQ(event.sinks, 1);
    CHECK(!event.cancel);  // CancelDefault is left alone
    Effect by_menu{SUCCEEDED(event.hr), r.player.journal(), HostCalls(menu.host, menu_from), Boxes(menu)};
    menu_from = menu.host.journal().size();

    CHECK(by_ribbon.player == by_menu.player);
    CHECK(by_ribbon.host_calls == by_menu.host_calls);
    CHECK(by_ribbon.boxes == by_menu.boxes);
    if (!c.movie) continue;  // the insertion and About commands: compared above, tested on their own
    CHECK(by_ribbon.ok);
    CHECK(by_menu.ok);
    std::vector<std::wstring> expected = {L"CloseFlash()"};
    if (*c.movie) expected.push_back(L"PlayFlash(I2 0, \"" + r.inst.file(c.movie) + L"\")");
    const bool missing = std::wstring(c.movie) == L"C.dll";
    if (missing) expected.clear();
    CHECK(by_ribbon.player == expected);
    CHECK_EQ(by_ribbon.boxes.size(), size_t(missing ? 1 : 0));
    CHECK(by_ribbon.host_calls.empty());  // the overlay commands need nothing of the host
    CHECK_EQ(r.player.live(), 0L);
  }
  menu.End();
  ribbon.End();
}
