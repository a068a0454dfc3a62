// Host calls that fail while the add-in connects and builds its menu: the failure
// ends the connection at that step, comes back with the host's description, keeps
// what was done, and leaves no reference behind.
#include "testhost/fixture.h"

using fixture::Installation;
using fixture::Session;

namespace {

// One injected fault. `target` has the form Type.Member, which the case also rebuilds from the
// journal, so a row whose member is not called during the connection fails the case instead of
// passing unnoticed.
struct Step {
  const wchar_t* version;
  const wchar_t* target;
  // Counts calls of that member from 1. For a whole menu Controls.Add reaches 19: 1 is the pop-up,
  // 2 the GIF button, 4 the sub-menu, 18 the close item and 19 the About item. Without the two
  // pop-ups that makes 17 buttons, so Button.Tag 17 belongs to the About item.
  int occurrence;
  // Also selects the check: rows with DISP_E_EXCEPTION are judged by their description, while
  // another code has to come back unchanged.
  HRESULT hr;
  const char* what;
};

const Step kSteps[] = {
    {L"12.0", L"Application.Advise", 1, DISP_E_EXCEPTION, "pointing the sink at the application"},
    {L"12.0", L"Application.Version", 1, DISP_E_EXCEPTION, "reading the version"},
    {L"11.0", L"Application.Version", 1, E_OUTOFMEMORY, "reading the version (plain code)"},
    {L"11.0", L"Application.CommandBars", 1, DISP_E_EXCEPTION, "the command bars"},
    {L"11.0", L"CommandBars.Item", 1, DISP_E_EXCEPTION, "the worksheet menu bar"},
    {L"11.0", L"CommandBar.Controls", 1, DISP_E_EXCEPTION, "the menu bar's controls"},
    {L"11.0", L"Controls.Add", 1, DISP_E_EXCEPTION, "adding the pop-up"},
    {L"11.0", L"Controls.Add", 1, E_OUTOFMEMORY, "adding the pop-up (plain code)"},
    {L"11.0", L"Popup.Caption", 1, DISP_E_EXCEPTION, "captioning the pop-up"},
    {L"11.0", L"Popup.Controls", 1, DISP_E_EXCEPTION, "the pop-up's controls"},
    {L"11.0", L"Controls.Add", 2, DISP_E_EXCEPTION, "adding the GIF button"},
    {L"11.0", L"Button.Caption", 1, DISP_E_EXCEPTION, "captioning a button"},
    {L"11.0", L"Button.Style", 1, DISP_E_EXCEPTION, "a button's style"},
    {L"11.0", L"Button.FaceId", 1, DISP_E_EXCEPTION, "a button's icon"},
    {L"11.0", L"Button.Tag", 1, DISP_E_EXCEPTION, "a button's tag"},
    {L"11.0", L"Controls.Add", 4, DISP_E_EXCEPTION, "adding the sub-menu"},
    {L"11.0", L"Popup.Caption", 2, DISP_E_EXCEPTION, "captioning the sub-menu"},
    {L"11.0", L"Popup.Controls", 2, DISP_E_EXCEPTION, "the sub-menu's controls"},
    {L"11.0", L"Button.Advise", 1, DISP_E_EXCEPTION, "listening to a button"},
    {L"11.0", L"Controls.Add", 18, DISP_E_EXCEPTION, "adding the close item"},
    {L"11.0", L"Controls.Add", 19, DISP_E_EXCEPTION, "adding the About item"},
    {L"11.0", L"Button.BeginGroup", 1, DISP_E_EXCEPTION, "the About item's separator"},
    {L"11.0", L"Button.Tag", 17, DISP_E_EXCEPTION, "the About item's tag"},
};

}  // namespace

TEST_CASE("a host call failing at any step of the connection ends it there, with nothing leaked") {
  fixture::RequireAddin();
  Installation inst;
  for (const Step& step : kSteps) {
    testkit::note(std::string("failing: ") + step.what);
    Session s(step.version);
    // The host is a member of the session, so a new session for each row starts with a clean
    // journal and no fault left from the row before. The fault must be set before Start, which
    // makes the calls.
    s.host.fail({step.target, step.occurrence, step.hr});
    testhost::Outcome o = s.Start();
    CHECK(FAILED(o.hr));
    // An automation error carries the host's description; an Advise has only its code.
    bool advise = std::wstring(step.target).find(L".Advise") != std::wstring::npos;
    if (step.hr != DISP_E_EXCEPTION) CHECK_EQ(o.hr, step.hr);
    else if (!advise) CHECK(o.description.find(L"The host refused the call") != std::wstring::npos);
    else CHECK(!o.description.empty());
    // The failed call is the add-in's last call on the host.
    const std::vector<testhost::Call>& j = s.host.journal();
    // back() on an empty vector is undefined, so the case stops here if nothing was recorded.
    REQUIRE(!j.empty());
    CHECK(FAILED(j.back().result));
    CHECK_WEQ(j.back().type + L"." + j.back().member, step.target);
    // Called after a failed connection too, since End is what checks that the host references came
    // back.
    s.End();
  }
}

TEST_CASE("after a failed menu build the items made so far stay and still work") {
  fixture::RequireAddin();
  fixture::RecordedInstallation recorded;
  Session s(L"11.0");
  // Adds 1 to 5 succeed: the pop-up, two command buttons, the sub-menu and the first effect.
  s.host.fail({L"Controls.Add", 6});  // the second effect
  REQUIRE(!s.Start().ok());
  std::vector<testhost::Control*> bar = s.host.menu_bar();
  REQUIRE_EQ(bar.size(), size_t(10));
  CHECK_WEQ(bar[2]->caption(), L"Tessaly");
  // Two command buttons and one effect; the pop-up and the sub-menu are not counted as buttons.
  CHECK_EQ(s.host.added_buttons().size(), size_t(3));
  testhost::Control* eagle = s.MenuButton(L"Button1");
  REQUIRE(eagle != nullptr);
  testhost::EventResult r = s.host.Click(eagle);
  CHECK_EQ(r.hr, S_OK);
  // Playing an effect first closes the one that may be running, so a single click gives two player
  // calls in this order.
  std::vector<std::wstring> expected = {L"CloseFlash()", L"PlayFlash(I2 0, \"" + recorded.inst.file(L"A.dll") + L"\")"};
  CHECK(recorded.player.journal() == expected);
  s.End();
}

TEST_CASE("the sink's failure reaches the event source when closing the overlay fails") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"11.0");
  // Closing Book1 uses up the first CloseFlash, closing Book2 meets the failing second, and the
  // menu click makes the third, which succeeds.
  s.player.FailCall(L"CloseFlash", 2, DISP_E_EXCEPTION);
  CHECK_EQ(s.host.CloseWorkbook(L"Book1").hr, S_OK);
  testhost::EventResult r = s.host.CloseWorkbook(L"Book2");
  CHECK(FAILED(r.hr));
  CHECK(!r.cancel);
  testhost::EventResult menu = s.host.Click(s.MenuButton(L"Button17"));  // 关闭动画(&N) works again
  CHECK_EQ(menu.hr, S_OK);
  // One CloseFlash for each of the two closings and one for the menu item; the failed call is in
  // the journal as well.
  CHECK_EQ(s.player.journal().size(), size_t(3));
  CHECK_EQ(s.player.live(), 0L);
  s.End();
}
