// The add-in with the real player (wren.dll): effects open the overlay window and
// the close command and workbook closes take it away again.
#include "testhost/fixture.h"

using fixture::Installation;
using fixture::Session;

namespace {

// A one-frame movie, 550 x 400 pixels, white background.
const unsigned char kMovie[] = {0x46, 0x57, 0x53, 0x08, 0x1E, 0x00, 0x00, 0x00, 0x78, 0x00,
                                0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x0C, 0x01,
                                0x00, 0x43, 0x02, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0x00, 0x00};

// Whether the overlay window exists once it has had up to ten seconds to reach
// `expected` (a closed overlay's thread takes its window down by itself).
bool Overlay(bool expected) {
  bool shown = false;
  for (int i = 0; i < 1000; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    shown = FindWindowW(L"ReelixOverlay", nullptr) != nullptr;
    if (shown == expected) break;
    Sleep(10);
  }
  return shown;
}

// The real player registered from the add-in folder while the object lives.
class RealPlayer : public testhost::ServerCopy {
 public:
  explicit RealPlayer(const Installation& inst)
      : ServerCopy(testhost::WindowsPath(TESSALY_PLAYER_MODULE), inst.file(L"wren.dll"), L"Reelix.CoReelix") {}
};

}  // namespace

TEST_CASE("with the real player an effect shows the overlay, and closing takes it away") {
  fixture::RequireAddin();
  Installation inst(L"");
  for (const wchar_t* name : {L"A.dll", L"B.dll"})
    REQUIRE(testhost::WriteFileText(inst.file(name), std::string(reinterpret_cast<const char*>(kMovie), sizeof kMovie)));
  RealPlayer player(inst);
  REQUIRE(player.ok());
  Session s;
  REQUIRE(s.Start().ok());
  CHECK(!Overlay(false));
  CHECK(s.addin.Click(L"Button1").ok());
  CHECK(Overlay(true));
  CHECK(s.addin.Click(L"Button2").ok());  // replaces the first
  CHECK(Overlay(true));
  CHECK(s.addin.Click(L"Button16").ok());
  CHECK(!Overlay(false));
  CHECK(s.addin.Click(L"Button1").ok());
  CHECK(Overlay(true));
  CHECK_EQ(s.host.CloseWorkbook(L"Book1").hr, S_OK);
  CHECK(!Overlay(false));
  CHECK(s.messages().empty());
  s.End();
}
