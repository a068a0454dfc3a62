// The classic menu's Click connections on the substitute host: they belong to the
// Connect that holds the buttons and end with it, so no click can reach a Connect
// that is gone; a rebuilt menu takes the fields over from the earlier one.
#include "testhost/fixture.h"

namespace {

TEST_CASE("menu clicks after the host released Connect reach nothing") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"11.0");
  testhost::Control* close = s.MenuButton(L"Button17");
  testhost::Control* effect = s.MenuButton(L"Button1");
  REQUIRE(close && effect);
  CHECK_EQ(close->click_sinks(), 1);
  s.End();  // OnDisconnection and the last Release
  // The menu stays in the host (temporary controls go when the host exits), idle.
  CHECK_EQ(close->click_sinks(), 0);
  CHECK_EQ(effect->click_sinks(), 0);
  s.player.Reset();
  testhost::EventResult r = s.host.Click(close);
  CHECK_EQ(r.sinks, 0);
  CHECK_EQ(r.hr, S_OK);
  CHECK(s.player.journal().empty());
}

TEST_CASE("a second connection's menu takes over the button fields; the first menu falls idle") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"11.0");
  REQUIRE(s.addin.Connect().ok());
  std::vector<testhost::Control*> closes;
  for (testhost::Control* b : s.host.added_buttons())
    if (b->tag() == L"Button17") closes.push_back(b);
  REQUIRE_EQ(closes.size(), size_t(2));
  CHECK_EQ(closes[0]->click_sinks(), 0);
  CHECK_EQ(closes[1]->click_sinks(), 1);
  s.player.Reset();
  CHECK_EQ(s.host.Click(closes[1]).hr, S_OK);
  CHECK_EQ(s.player.journal().size(), size_t(1));  // CloseFlash
  s.End();
}

}  // namespace
