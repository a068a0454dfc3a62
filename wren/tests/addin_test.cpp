// The add-in on the substitute host with the real player beside it: each effect
// button shows its own movie in the overlay (the overlay's title is the movie's file
// name), a second effect replaces the first, the close command and a workbook
// closing take the overlay away (its window goes soon after), and Commick reads its
// movie's frame size through the player.
#include "support.h"
#include "testhost/fixture.h"

#ifndef TESSALY_DATA_DIR
#define TESSALY_DATA_DIR L""
#endif

using fixture::Installation;
using fixture::Session;

namespace {

// The real player copied into the add-in folder and registered from there while the
// object lives (for the machine too where COM reads only the machine's classes).
// Each test closes the overlay through the add-in: a copy of the player loaded from
// another folder would be another module with an overlay of its own.
class RealPlayer : public testhost::ServerCopy {
 public:
  explicit RealPlayer(const Installation& inst)
      : ServerCopy(wrentest::WrenPath(), inst.file(L"wren.dll"), L"Reelix.CoReelix") {}
};

// Pumps this thread's messages while waiting for the overlay to show `title`.
bool Showing(const std::wstring& title) {
  return wrentest::WaitUntil([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return wrentest::OverlayVisible(title);
  });
}

// Pumps this thread's messages while waiting (up to 10 s) for `count` overlay windows:
// a closed overlay's thread takes its window down soon after CloseFlash returns.
bool Overlays(int count) {
  return wrentest::WaitUntil(
      [&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return wrentest::CountOverlays() == count;
      },
      10000);
}

struct Effect {
  const wchar_t* button;
  const wchar_t* file;
};
const Effect kEffects[] = {{L"Button1", L"A.dll"},  {L"Button2", L"B.dll"},  {L"Button3", L"C.dll"},
                           {L"Button4", L"D.dll"},  {L"Button5", L"E.dll"},  {L"Button6", L"F.dll"},
                           {L"Button10", L"G.dll"}, {L"Button11", L"H.dll"}, {L"Button12", L"I.dll"},
                           {L"Button13", L"J.dll"}, {L"Button14", L"K.dll"}, {L"Button15", L"L.dll"},
                           {L"Button17", L"M.dll"}};

}  // namespace

TEST_CASE("effects show their own movie, a second replaces the first, and the close command removes it") {
  fixture::RequireAddin();
  Installation inst(L"");
  const std::vector<uint8_t> a = wrentest::MakeMovie({90, 30, 550, 400});
  const std::vector<uint8_t> b = wrentest::MakeMovie({90, 30, 800, 600, swf::Compression::Zlib});
  REQUIRE(testhost::WriteFileText(inst.file(L"A.dll"), std::string(a.begin(), a.end())));
  REQUIRE(testhost::WriteFileText(inst.file(L"B.dll"), std::string(b.begin(), b.end())));
  RealPlayer player(inst);
  if (!player.ok()) SKIP("another player is registered in this prefix");
  Session s;
  REQUIRE(s.Start().ok());

  CHECK(s.addin.Click(L"Button1").ok());
  CHECK(Showing(L"A.dll"));
  CHECK(s.addin.Click(L"Button2").ok());
  CHECK(Showing(L"B.dll"));
  CHECK(Overlays(1));  // the closed one goes
  CHECK(s.addin.Click(L"Button2").ok());  // the same effect again: closed and played anew
  CHECK(Showing(L"B.dll"));
  CHECK(Overlays(1));

  CHECK(s.addin.Click(L"Button16").ok());  // the close command
  CHECK(Overlays(0));
  CHECK(s.addin.Click(L"Button16").ok());  // nothing playing: still no error
  CHECK(s.messages().empty());
  s.End();
}

TEST_CASE("a workbook closing closes the overlay") {
  fixture::RequireAddin();
  Installation inst(L"");
  const std::vector<uint8_t> movie = wrentest::MakeMovie({90, 30});
  REQUIRE(testhost::WriteFileText(inst.file(L"A.dll"), std::string(movie.begin(), movie.end())));
  RealPlayer player(inst);
  if (!player.ok()) SKIP("another player is registered in this prefix");
  Session s;
  REQUIRE(s.Start().ok());
  CHECK(s.addin.Click(L"Button1").ok());
  REQUIRE(Showing(L"A.dll"));
  CHECK_EQ(s.host.CloseWorkbook(L"Book1").hr, S_OK);
  CHECK(Overlays(0));
  s.End();
}

TEST_CASE("Commick shows c:\\wren.swf's frame size from the real player and plays it") {
  fixture::RequireAddin();
  const std::wstring movie_path = L"C:\\wren.swf";
  if (testhost::FileExists(movie_path)) SKIP("C:\\wren.swf exists already; not replacing it");
  Installation inst(L"");
  RealPlayer player(inst);
  if (!player.ok()) SKIP("another player is registered in this prefix");
  const std::vector<uint8_t> movie = wrentest::MakeMovie({60, 30, 640, 480});
  REQUIRE(testhost::WriteFileText(movie_path, std::string(movie.begin(), movie.end())));
  Session s;
  REQUIRE(s.Start().ok());
  CHECK(s.addin.CallByName(L"Commick").ok());
  std::vector<testhost::MessageBox> boxes = s.messages();
  REQUIRE_EQ(boxes.size(), size_t(2));
  CHECK_WEQ(boxes[0].prompt, L"12800");  // 640 px in twips, width first
  CHECK_WEQ(boxes[1].prompt, L"9600");
  CHECK(Showing(L"wren.swf"));
  CHECK(s.addin.Click(L"Button16").ok());
  CHECK(Overlays(0));
  s.End();
  DeleteFileW(movie_path.c_str());
}

TEST_CASE("every effect button plays its own delivered movie") {
  fixture::RequireAddin();
  const std::wstring data = std::wstring(L"Z:") + TESSALY_DATA_DIR;
  Installation inst(L"");
  int copied = 0;
  for (const Effect& e : kEffects) copied += testhost::CopyInto(data + L"\\" + e.file, inst.file(e.file));
  if (copied != 13) SKIP("the effect movies are not all in " + testhost::U8(data));
  RealPlayer player(inst);
  if (!player.ok()) SKIP("another player is registered in this prefix");
  Session s;
  REQUIRE(s.Start().ok());
  for (const Effect& e : kEffects) {
    if (!CHECK(s.addin.Click(e.button).ok()) || !CHECK(Showing(e.file)))
      testkit::note(testhost::U8(e.button) + " did not show " + testhost::U8(e.file));
    CHECK(Overlays(1));  // the one it closed goes
  }
  CHECK(s.addin.Click(L"Button16").ok());
  CHECK(Overlays(0));
  CHECK(s.messages().empty());
  s.End();
}
