// Both insert commands on a host that refuses ActiveX controls, as current Excel does
// by default: the GIF inserted as a picture as it is, the Flash movie converted into
// an animated GIF by the real player first, with the status bar, Esc, a picture
// refused as well and a protected sheet, through the ribbon and the menu.
#include <set>

#include "core/embedding.h"
#include "core/wide.h"
#include "insertion.h"
#include "testhost/gif_facts.h"

using fixture::Installation;
using fixture::Session;
using insertion::Append;
using insertion::CallsSince;
using insertion::Entry;
using insertion::Same;
using testhost::Outcome;

namespace {

const std::wstring kRefusal = L"Cannot insert object.";
const std::wstring kPicturePrompt = core::Wide(core::PictureInsertedPrompt(false));

// The calls up to the refused Add: the dialog, the active cell's corner, the sheet,
// its objects and the Add (which fails, so nothing is selected).
// `refusal` the HRESULT the host's Add ended with.
std::vector<std::wstring> UpToAdd(const std::wstring& filter, const std::wstring& class_type,
                                  const std::wstring& width, const std::wstring& height,
                                  const std::wstring& refusal = L"0x800A03EC") {
  std::vector<std::wstring> c = {L"Application.GetOpenFilename method(FileFilter:=\"" + filter + L"\")"};
  Append(c, insertion::CellThenAdd(class_type, width, height));
  c.pop_back();  // OLEObject.Select
  c.back() += L" -> " + refusal;
  return c;
}

std::wstring AddPicture(const std::wstring& file, const std::wstring& width, const std::wstring& height,
                        const std::wstring& top = L"R8 30.75", const std::wstring& left = L"R8 96") {
  return L"Shapes.AddPicture method(Filename:=\"" + file + L"\", LinkToFile:=False, SaveWithDocument:=True, Left:=" +
         left + L", Top:=" + top + L", Width:=" + width + L", Height:=" + height + L")";
}

bool ShowedOnly(const Session& s, const std::wstring& prompt, const std::wstring& title, UINT style) {
  const std::vector<testhost::MessageBox> m = s.messages();
  if (m.size() != 1) {
    testkit::note(std::to_string(m.size()) + " messages");
    return false;
  }
  if (m[0].prompt != prompt || m[0].title != title || m[0].style != style) {
    testkit::note("message " + testhost::U8(m[0].prompt) + " / " + testhost::U8(m[0].title));
    return false;
  }
  return true;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.compare(0, start.size(), start) == 0; }

// A GIF picture of the tests' own in a folder with a blank and Chinese characters.
struct GifFile {
  GifFile() : path(dir.file(L"跳舞的 猫.gif")), bytes(pictures::Gif(100, 50, {true, 3})) {
    REQUIRE(insertion::Write(path, bytes));
  }
  testhost::TempDir dir{L"我的 图片"};
  std::wstring path;
  pictures::Bytes bytes;
};

}  // namespace

TEST_CASE("a GIF where the host refuses the browser: the picture itself, at the browser's rectangle, from both entries") {
  fixture::RequireAddin();
  Installation inst;
  GifFile gif;
  struct Refusal {
    const char* what;
    bool activex_refused;  // else Add fails with the host's own error (the class cannot be created)
  };
  const Refusal refusals[] = {{"ActiveX controls disabled", true}, {"the browser class cannot be created", false}};
  for (const Refusal& r : refusals) {
    insertion::ForEachEntry(r.what, [&](Session& s, Entry e) {
      s.host.set_open_filename(gif.path);
      if (r.activex_refused) s.host.set_activex_refused(true);
      else s.host.fail({L"OLEObjects.Add", 1});
      const size_t from = s.host.journal().size();
      CHECK(insertion::Run(s, e, insertion::kGif).ok());

      std::vector<std::wstring> expected = UpToAdd(L"Gif 动画 (*.gif), *.gif", L"Shell.Explorer.2", L"R8 79",
                                                   L"R8 39.5", r.activex_refused ? L"0x800A03EC" : L"0x80020009");
      Append(expected, {L"Worksheet.Shapes get()", AddPicture(gif.path, L"R8 79", L"R8 39.5")});
      CHECK(Same(CallsSince(s.host, from), expected));
      CHECK(s.host.ole_objects().empty());
      const std::vector<testhost::Picture> pictures = s.host.pictures();
      REQUIRE_EQ(pictures.size(), size_t(1));
      CHECK_WEQ(pictures[0].sheet, L"Sheet1");
      CHECK(pictures[0].bytes == gif.bytes);
      CHECK(ShowedOnly(s, kPicturePrompt, L"友情提示", 64));
      CHECK(s.host.status_bar_history().empty());
      CHECK(s.host.calls_off_thread().empty());
    });
  }
}

TEST_CASE("a GIF whose picture is refused as well ends with the host's refusal and the picture's reason, from both entries") {
  fixture::RequireAddin();
  Installation inst;
  GifFile gif;
  struct Case {
    const char* what;
    bool protected_sheet;  // else AddPicture fails with the host's error
  };
  for (const Case& c : {Case{"the picture is refused", false}, Case{"a protected sheet", true}}) {
    insertion::ForEachEntry(c.what, [&](Session& s, Entry e) {
      s.host.set_open_filename(gif.path);
      s.host.set_activex_refused(true);
      if (c.protected_sheet) s.host.set_sheet_protected(true);
      else s.host.fail({L"Shapes.AddPicture", 1});
      Outcome o = insertion::Run(s, e, insertion::kGif);
      // The menu entry too: nothing was inserted, so it says so instead of "inserted".
      CHECK_EQ(o.hr, DISP_E_EXCEPTION);
      const testhost::Call& add = s.host.calls_to(L"OLEObjects.Add").back();
      const testhost::Call& picture = s.host.journal().back();
      CHECK_WEQ(picture.type + L"." + picture.member, L"Shapes.AddPicture");
      CHECK(FAILED(add.result) && FAILED(picture.result));
      if (!c.protected_sheet) CHECK(StartsWith(o.description, kRefusal));
      CHECK(o.description.find(L"as a picture either: ") != std::wstring::npos);
      CHECK(s.host.pictures().empty());
      CHECK(s.messages().empty());
    });
  }
}

#ifdef TESSALY_PLAYER_MODULE
namespace {

// The real player, registered from a copy of its own while the case runs.
struct RealPlayer {
  RealPlayer() : real(testhost::WindowsPath(TESSALY_PLAYER_MODULE), inst.file(L"wren.dll"), L"Reelix.CoReelix") {}
  Installation inst{L""};
  testhost::ServerCopy real;
};

// The files of ours in the temporary folder.
std::set<std::wstring> OurTempFiles() {
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((std::wstring(folder) + L"Tessaly-*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.insert(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

// A movie in a folder with a blank and Chinese characters.
struct MovieFile {
  MovieFile(uint32_t width, uint32_t height, uint16_t frames, uint8_t fps) : path(dir.file(L"飞 鹰.swf")) {
    REQUIRE(insertion::Write(path, insertion::BlankMovie(width, height, frames, fps)));
  }
  testhost::TempDir dir{L"我的 影片"};
  std::wstring path;
};

const std::wstring kFlashFilter = L"Flash 动画 (*.swf), *.swf";
const std::wstring kStatusStart = L"Tessaly：正在把影片转换为动画图片";

// The calls from the dialog on, without the status bar's progress texts in between.
std::vector<std::wstring> WithoutProgress(const std::vector<std::wstring>& calls) {
  std::vector<std::wstring> out;
  for (const std::wstring& c : calls)
    if (!StartsWith(c, L"Application.StatusBar put(\"")) out.push_back(c);
  return out;
}

}  // namespace

TEST_CASE("a Flash movie where the host refuses the control: converted by the player, inserted as a picture") {
  fixture::RequireAddin();
  RealPlayer player;
  if (!player.real.ok()) SKIP("another player is registered in this prefix");
  // 10400 x 5200 twips: 400 x 200 points, 533 x 267 pixels at 96 dpi; 48 frames at 24 fps.
  MovieFile movie(10400, 5200, 48, 24);
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    const std::set<std::wstring> temp_before = OurTempFiles();
    s.host.set_open_filename(movie.path);
    s.host.set_activex_refused(true);
    // The user goes to the other sheet while the movie converts; the picture still goes
    // where the command started. The switch runs from the host's message queue, so it
    // shows that messages are processed meanwhile.
    bool switched = false;
    s.host.run_when_status_bar_set([&] {
      s.host.set_active_sheet(2);
      switched = true;
    });
    const size_t from = s.host.journal().size();
    CHECK(insertion::Run(s, e, insertion::kFlash).ok());
    CHECK(switched);

    const std::vector<std::wstring> calls = CallsSince(s.host, from);
    std::vector<std::wstring> expected = UpToAdd(kFlashFilter, L"Reelix.Movie", L"R8 400", L"R8 200");
    Append(expected, {L"Worksheet.ProtectContents get()", L"Application.StatusBar get()", L"Worksheet.Shapes get()"});
    const std::vector<testhost::Picture> pictures = s.host.pictures();
    REQUIRE_EQ(pictures.size(), size_t(1));
    Append(expected, {AddPicture(pictures[0].filename, L"R8 400", L"R8 200"), L"Application.StatusBar put(False)"});
    CHECK(Same(WithoutProgress(calls), expected));
    CHECK_WEQ(pictures[0].sheet, L"Sheet1");
    CHECK(pictures[0].link_to_file == false && pictures[0].save_with_document == true);

    // The picture: the object's size at 96 dpi, as long as the movie, looping.
    const testhost::GifFacts gif = testhost::ReadGifFacts(pictures[0].bytes);
    CHECK(gif.valid);
    CHECK_EQ(gif.width, 533);
    CHECK_EQ(gif.height, 267);
    CHECK(gif.frames >= 1);
    CHECK_EQ(gif.centiseconds(), 200);
    CHECK(gif.loops_forever);

    // The status bar: the progress, then given back to Excel.
    const auto history = s.host.status_bar_history();
    REQUIRE(history.size() >= 2);
    for (size_t i = 0; i + 1 < history.size(); ++i) CHECK(history[i] && StartsWith(*history[i], kStatusStart));
    CHECK(!history.back());
    CHECK(!s.host.status_bar());

    CHECK(ShowedOnly(s, kPicturePrompt, L"我明白了", 4));
    CHECK(OurTempFiles() == temp_before);  // the temporary picture is gone
    CHECK(s.host.calls_off_thread().empty());
  });
}

TEST_CASE("a Flash movie longer than a minute is converted up to 60 seconds, and the message says so") {
  fixture::RequireAddin();
  RealPlayer player;
  if (!player.real.ok()) SKIP("another player is registered in this prefix");
  MovieFile movie(2000, 1000, 75, 1);  // 75 s
  Session s;
  REQUIRE(s.Start().ok());
  s.host.set_open_filename(movie.path);
  s.host.set_activex_refused(true);
  CHECK(s.addin.Click(L"Button22").ok());
  const std::vector<testhost::Picture> pictures = s.host.pictures();
  REQUIRE_EQ(pictures.size(), size_t(1));
  const testhost::GifFacts gif = testhost::ReadGifFacts(pictures[0].bytes);
  CHECK(gif.valid);
  CHECK_EQ(gif.centiseconds(), 6000);
  CHECK(ShowedOnly(s, core::Wide(core::PictureInsertedPrompt(true)), L"我明白了", 4));
  s.End();
}

TEST_CASE("Esc while the movie converts stops it silently: nothing inserted, nothing left behind, the status bar back") {
  fixture::RequireAddin();
  RealPlayer player;
  if (!player.real.ok()) SKIP("another player is registered in this prefix");
  MovieFile movie(10400, 5200, 240, 24);
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    const std::set<std::wstring> temp_before = OurTempFiles();
    s.host.set_open_filename(movie.path);
    s.host.set_activex_refused(true);
    bool pressed = false;
    s.host.run_when_status_bar_set([&] { pressed = testhost::post_escape(); });
    CHECK(insertion::Run(s, e, insertion::kFlash).ok());
    CHECK(pressed);
    CHECK(s.host.pictures().empty());
    CHECK(s.host.calls_to(L"Shapes.AddPicture").empty());
    CHECK(s.messages().empty());
    CHECK(!s.host.status_bar());
    CHECK(OurTempFiles() == temp_before);
  });
}

TEST_CASE("a Flash picture that cannot be inserted ends with the host's refusal: a protected sheet at once, else with the reason") {
  fixture::RequireAddin();
  RealPlayer player;
  if (!player.real.ok()) SKIP("another player is registered in this prefix");
  MovieFile movie(2000, 1000, 12, 12);
  struct Case {
    const char* what;
    bool protected_sheet;
    const wchar_t* last_call;
  };
  const Case cases[] = {{"a protected sheet", true, L"Worksheet.ProtectContents"},
                        {"the picture is refused", false, L"Application.StatusBar"}};
  for (const Case& c : cases) {
    insertion::ForEachEntry(c.what, [&](Session& s, Entry e) {
      const std::set<std::wstring> temp_before = OurTempFiles();
      s.host.set_open_filename(movie.path);
      s.host.set_activex_refused(true);
      if (c.protected_sheet) s.host.set_sheet_protected(true);
      else s.host.fail({L"Shapes.AddPicture", 1});
      Outcome o = insertion::Run(s, e, insertion::kFlash);
      CHECK_EQ(o.hr, DISP_E_EXCEPTION);
      const testhost::Call& add = s.host.calls_to(L"OLEObjects.Add").back();
      CHECK(FAILED(add.result));
      const testhost::Call& last = s.host.journal().back();
      CHECK_WEQ(last.type + L"." + last.member, c.last_call);
      if (c.protected_sheet) {
        // The sheet's own refusal of the control, as it is: nothing was converted.
        CHECK(s.host.status_bar_history().empty());
        CHECK(o.description.find(L"as a picture either") == std::wstring::npos);
      } else {
        CHECK(StartsWith(o.description, kRefusal));
        CHECK(o.description.find(L"as a picture either: ") != std::wstring::npos);
        CHECK(!s.host.status_bar());
      }
      CHECK(s.host.pictures().empty());
      CHECK(s.messages().empty());
      CHECK(OurTempFiles() == temp_before);
    });
  }
}
#endif
