// The built-in effects, the close command and the player test routine (Commick):
// what the player is asked, the missing-file message, and how failures end them.
#include "com/call.h"
#include "testhost/fixture.h"

using fixture::Installation;
using fixture::Session;
using testhost::Outcome;

namespace {

// Shared by the tests in which an effect's file is missing, so they all expect exactly the same
// text.
const wchar_t kMissingPrompt[] = L"文件不完整,请重装安装!";
const wchar_t kMissingTitle[] = L"友情提示";

// Builds the journal line for a play call just as the recording player writes it. The path is
// taken as it is, without doubled backslashes.
std::wstring Play(const std::wstring& path) { return L"PlayFlash(I2 0, \"" + path + L"\")"; }

}  // namespace

TEST_CASE("two effects in a row: each closes the overlay before it plays, each player is released") {
  fixture::RequireAddin();
  fixture::RecordedSession s;
  CHECK(s.addin.Click(L"Button1").ok());
  CHECK(s.addin.Click(L"Button2").ok());
  CHECK(s.addin.Click(L"Button2").ok());  // the same effect again: closed and played anew
  std::vector<std::wstring> expected = {L"CloseFlash()", Play(s.inst.file(L"A.dll")), L"CloseFlash()",
                                        Play(s.inst.file(L"B.dll")), L"CloseFlash()", Play(s.inst.file(L"B.dll"))};
  CHECK(s.player.journal() == expected);
  CHECK_EQ(s.player.created(), 3L);
  CHECK_EQ(s.player.live(), 0L);
  CHECK(s.messages().empty());
  s.End();
}

TEST_CASE("an effect whose file is missing shows its message and leaves the overlay alone") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"12.0", L"wren.dll ABCD");
  CHECK(s.addin.Click(L"Button1").ok());
  s.player.Reset();
  Outcome o = s.addin.Click(L"Button5");  // E.dll is not there
  CHECK(o.ok());
  CHECK_EQ(s.player.created(), 0L);  // no player: the earlier overlay keeps playing
  std::vector<testhost::MessageBox> boxes = s.messages();
  REQUIRE_EQ(boxes.size(), size_t(1));
  CHECK_WEQ(boxes[0].prompt, kMissingPrompt);
  CHECK_WEQ(boxes[0].title, kMissingTitle);
  CHECK_EQ(boxes[0].style, UINT(64));
  s.End();
}

TEST_CASE("without wren.dll in the add-in folder the effects still play and closing does nothing") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"12.0", L"ABCDEFGHIJKLM");
  CHECK(s.addin.Click(L"Button17").ok());  // 金鱼漫游: effect 13
  CHECK(s.addin.Click(L"Button16").ok());  // 关闭动画
  std::vector<std::wstring> expected = {L"CloseFlash()", Play(s.inst.file(L"M.dll"))};
  CHECK(s.player.journal() == expected);
  CHECK(s.messages().empty());
  s.End();
}

TEST_CASE("installed at a drive root, the add-in finds its files without a doubled separator") {
  fixture::RequireAddin();
  fixture::DriveRoot drive;
  if (!drive.ok()) SKIP("no drive root to install into");
  testkit::note("installed at " + testhost::U8(drive.root()));
  fixture::RecordedSession s(L"12.0", L"wren.dll A", drive.root());
  REQUIRE(SUCCEEDED(s.inst.registered()));
  CHECK(s.addin.Click(L"Button1").ok());
  CHECK(s.addin.Click(L"Button16").ok());
  CHECK(s.addin.Click(L"Button2").ok());  // B.dll is missing
  std::vector<std::wstring> expected = {L"CloseFlash()", Play(drive.root() + L"A.dll"), L"CloseFlash()"};
  CHECK(s.player.journal() == expected);
  REQUIRE_EQ(s.messages().size(), size_t(1));
  CHECK_WEQ(s.messages()[0].prompt, kMissingPrompt);
  s.End();
}

TEST_CASE("Commick reads c:\\wren.swf's frame size, shows width then height, and plays C:\\wren.swf") {
  fixture::RequireAddin();
  fixture::RecordedSession s;
  s.player.SetHeader(11000, 8000);
  CHECK(s.addin.CallByName(L"Commick").ok());
  std::vector<std::wstring> expected = {L"ReadSWFHeader(ByRef \"c:\\wren.swf\", ByRef Empty, ByRef Empty)",
                                        Play(L"C:\\wren.swf")};
  CHECK(s.player.journal() == expected);
  CHECK_EQ(s.player.created(), 1L);
  CHECK_EQ(s.player.live(), 0L);
  std::vector<testhost::MessageBox> boxes = s.messages();
  REQUIRE_EQ(boxes.size(), size_t(2));
  CHECK_WEQ(boxes[0].prompt, L"11000");
  CHECK_WEQ(boxes[1].prompt, L"8000");
  for (const testhost::MessageBox& b : boxes) {
    CHECK_WEQ(b.title, L"Microsoft Excel");
    CHECK_EQ(b.style, UINT(0));
  }
  s.End();
}

TEST_CASE("with no player registered, an effect fails back to the host as an automation error, silently") {
  fixture::RequireAddin();
  // The case depends on the creation of the player failing, which an installed player would
  // prevent.
  if (testhost::ProgIdResolves(L"Reelix.CoReelix")) SKIP("a player is registered in this prefix");
  Installation inst;
  // With this version both ways in can be tried: the ribbon callback directly and the classic menu
  // through the host.
  Session s(L"11.0");
  REQUIRE(s.Start().ok());
  // Drops whatever starting up may have shown, so the last check speaks for the two commands only.
  s.boxes->clear();
  Outcome o = s.addin.Click(L"Button1");  // the ribbon callback exists on every host
  CHECK_EQ(o.hr, DISP_E_EXCEPTION);
  CHECK(!o.description.empty());
  testhost::EventResult e = s.host.Click(s.MenuButton(L"Button1"));
  CHECK_EQ(e.hr, DISP_E_EXCEPTION);
  CHECK(s.messages().empty());
  s.End();
}

TEST_CASE("a player call that fails ends the command at that call, as an automation error") {
  fixture::RequireAddin();
  fixture::RecordedSession s;
  struct Case {
    const wchar_t* command;  // a ribbon id, or a method called by name
    const wchar_t* failing;  // player member, or "create"
    HRESULT hr;
    std::vector<std::wstring> journal;
  } cases[] = {
      {L"Button1", L"create", E_OUTOFMEMORY, {}},
      {L"Button1", L"CloseFlash", DISP_E_EXCEPTION, {L"CloseFlash()"}},
      {L"Button1", L"PlayFlash", DISP_E_EXCEPTION, {L"CloseFlash()", Play(s.inst.file(L"A.dll"))}},
      {L"Button1", L"PlayFlash", E_FAIL, {L"CloseFlash()", Play(s.inst.file(L"A.dll"))}},
      {L"Button16", L"CloseFlash", DISP_E_EXCEPTION, {L"CloseFlash()"}},
      {L"Commick", L"create", REGDB_E_CLASSNOTREG, {}},
      {L"Commick", L"ReadSWFHeader", DISP_E_EXCEPTION,
       {L"ReadSWFHeader(ByRef \"c:\\wren.swf\", ByRef Empty, ByRef Empty)"}},
      {L"Commick", L"PlayFlash", DISP_E_EXCEPTION,
       {L"ReadSWFHeader(ByRef \"c:\\wren.swf\", ByRef Empty, ByRef Empty)", Play(L"C:\\wren.swf")}},
  };
  for (const Case& c : cases) {
    testkit::note(testhost::U8(c.command) + " with " + testhost::U8(c.failing) + " failing");
    s.player.Reset();
    s.boxes->clear();
    if (std::wstring(c.failing) == L"create") s.player.FailCreate(c.hr);
    else s.player.FailCall(c.failing, 1, c.hr);
    bool by_name = std::wstring(c.command) == L"Commick";
    Outcome o = by_name ? s.addin.CallByName(c.command) : s.addin.Click(c.command);
    CHECK_EQ(o.hr, DISP_E_EXCEPTION);
    CHECK(!o.description.empty());
    CHECK(s.player.journal() == c.journal);
    CHECK_EQ(s.player.live(), 0L);
    if (by_name) CHECK_EQ(s.messages().size(), size_t(std::wstring(c.failing) == L"PlayFlash" ? 2 : 0));
    else CHECK(s.messages().empty());
  }
  s.End();
}

TEST_CASE("the file test asks for the add-in folder's own file, and only a true answer counts") {
  fixture::RequireAddin();
  // The installation lives outside this block, so its files are still there for the check after
  // the player is gone.
  Installation inst;
  {
    testhost::RecordingPlayer player(fixture::PlayerModule());
    REQUIRE(player.ok());
    // Puts a recording object in place of the script runtime's file-system object, so file tests
    // appear in the same journal as player calls and their order can be checked.
    REQUIRE(player.RecordFileSystem());
    Session s;
    REQUIRE(s.Start().ok());
    CHECK(s.addin.Click(L"Button1").ok());
    // Closing a workbook also closes the overlay, after the same test for wren.dll that the close
    // command makes.
    CHECK_EQ(s.host.CloseWorkbook(L"Book1").hr, S_OK);
    std::vector<std::wstring> expected = {L"FileExists(\"" + inst.file(L"A.dll") + L"\")", L"CloseFlash()",
                                          Play(inst.file(L"A.dll")), L"FileExists(\"" + inst.file(L"wren.dll") + L"\")",
                                          L"CloseFlash()"};
    CHECK(player.journal() == expected);

    player.Reset();
    // An Empty answer must count as not there. The effect then shows its message, the workbook
    // closes without touching the overlay, and no player call is made.
    player.FileSystemAnswersEmpty(true);  // neither true nor false
    CHECK(s.addin.Click(L"Button1").ok());
    CHECK_EQ(s.host.CloseWorkbook(L"Book2").hr, S_OK);
    expected = {L"FileExists(\"" + inst.file(L"A.dll") + L"\")", L"FileExists(\"" + inst.file(L"wren.dll") + L"\")"};
    CHECK(player.journal() == expected);
    REQUIRE_EQ(s.messages().size(), size_t(1));
    CHECK_WEQ(s.messages()[0].prompt, kMissingPrompt);
    CHECK_EQ(player.file_systems_live(), 0L);
    s.End();
  }
  // The script runtime's own object is back in its place.
  com::Ptr<IDispatch> fso = com::CreateByProgId(L"Scripting.FileSystemObject");
  // True only if a real object looks at the disk: A.dll does exist in the installation.
  CHECK(com::Call(fso.get(), L"FileExists", {com::Variant::Str(inst.file(L"A.dll"))}).AsBool());
}

TEST_CASE("when the file test cannot be made, the command fails as an automation error, silently") {
  fixture::RequireAddin();
  fixture::RecordedInstallation r;
  REQUIRE(r.player.RecordFileSystem());
  Session s;
  REQUIRE(s.Start().ok());
  for (bool creation : {true, false}) {
    testkit::note(creation ? "the file-system object cannot be created" : "FileExists fails");
    r.player.Reset();
    if (creation) r.player.FileSystemFailCreate(E_OUTOFMEMORY);
    else r.player.FailCall(L"FileExists", 0, DISP_E_EXCEPTION);
    Outcome o = s.addin.Click(L"Button3");
    CHECK_EQ(o.hr, DISP_E_EXCEPTION);
    CHECK(!o.description.empty());
    CHECK(FAILED(s.addin.Click(L"Button16").hr));
    CHECK(FAILED(s.host.CloseWorkbook(L"Book1").hr));
    CHECK_EQ(r.player.created(), 0L);
    CHECK_EQ(r.player.file_systems_live(), 0L);
  }
  CHECK(s.messages().empty());
  s.End();
}
