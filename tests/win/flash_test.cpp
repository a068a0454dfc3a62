// The Flash command on the substitute host, through the ribbon button
// "插入Flash动画" and the menu item "插入Flash动画(&Flash)": the calls Excel
// receives with the sizes as the exact doubles it receives, the Flash control's
// properties, the closing message, and the failures, which both entries hand back.
// With the real player, the frame size comes from the movie itself.
#include "insertion.h"

using fixture::Installation;
using fixture::Session;
using insertion::Append;
using insertion::CallsSince;
using insertion::Entry;
using insertion::Same;
using testhost::OleObject;
using testhost::Outcome;

namespace {

// The Flash control installed for the length of a case (a class whose server file
// is there), as on a machine that still has it; the command then embeds that one.
class FlashInstalled {
 public:
  // The server path only has to name a file that exists, so the player module serves. The class is
  // registered while the object lives, so a case must keep it in a named variable; a temporary
  // would be gone before the command ran.
  FlashInstalled() : registration_(L"ShockwaveFlash.ShockwaveFlash.10", kClsid, fixture::PlayerModule()) {
    REQUIRE(registration_.ok());
  }

 private:
  static constexpr const wchar_t* kClsid = L"{C0DE5E11-0000-4000-8000-00000000AB10}";
  testhost::ClassRegistration registration_;
};

// `control` is the class embedded, `type` the journal's name for its control.
std::vector<std::wstring> FlashCalls(const std::wstring& path, const std::wstring& width, const std::wstring& height,
                                     const std::wstring& name = L"Object 1",
                                     const std::wstring& control = L"ShockwaveFlash.ShockwaveFlash.10",
                                     const std::wstring& type = L"ShockwaveFlash") {
  // The whole expected journal of one successful insertion: the dialog, the reading of the cell
  // and the Add, the fetching of the new object by its name, then the control's set-up. The
  // player's own calls are not in it, because they go to the player's journal.
  std::vector<std::wstring> c = {L"Application.GetOpenFilename method(FileFilter:=\"Flash 动画 (*.swf), *.swf\")"};
  Append(c, insertion::CellThenAdd(control, width, height));
  Append(c, insertion::FetchByName(name));
  // Object is read once and the three properties are put on the control it returned, in this
  // order. The GIF command differs here: it reads Object again before each use.
  Append(c, {L"OLEObject.Visible put(True)", L"OLEObject.Object get()", type + L".Playing put(True)",
             type + L".Movie put(\"" + path + L"\")", type + L".EmbedMovie put(True)"});
  return c;
}

// Both sizes go in as Empty by reference, and the player hands the frame's width and height back
// through them. The text therefore stays the same whatever size SetHeader has chosen.
std::wstring ReadHeader(const std::wstring& path) {
  return L"ReadSWFHeader(ByRef \"" + path + L"\", ByRef Empty, ByRef Empty)";
}

// Needs exactly one message, so a second box or none at all fails as much as a wrong text does.
// The style is compared as a whole number, so an additional flag would fail too.
bool ShowedTheMessage(const Session& s) {
  std::vector<testhost::MessageBox> m = s.messages();
  return m.size() == 1 && m[0].prompt == insertion::kPrompt && m[0].title == L"我明白了" && m[0].style == 4;
}

pictures::Bytes Movie(uint32_t width, uint32_t height) { return insertion::BlankMovie(width, height); }

}  // namespace

TEST_CASE("a Flash movie: Excel receives exactly these calls, sized in twips / 26, the same from both entries") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  fixture::RecordedInstallation r;
  testhost::TempDir dir(L"我的 影片");
  const std::wstring path = dir.file(L"飞 鹰.swf");  // the recording player reads nothing
  struct Case {
    long width, height;             // twips, as the player reports them
    const wchar_t *w_text, *h_text;  // the doubles as the journal shows them (shortest exact text)
    double w, h;
  };
  // 10400 / 26 = 400 and 5200 / 26 = 200 come out whole. 11000 / 26 = 423.0769230769231 and 8000 /
  // 26 = 307.6923076923077 do not, so the second row would catch a size rounded or cut to whole
  // points on its way to Excel.
  const Case cases[] = {{10400, 5200, L"R8 400", L"R8 200", 400, 200},
                        {11000, 8000, L"R8 423.0769230769231", L"R8 307.6923076923077", 423.0769230769231,
                         307.6923076923077}};
  for (const Case& c : cases) {
    std::vector<std::wstring> journals[2];
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) + " twips";
    insertion::ForEachEntry(size, [&](Session& s, Entry e) {
      // The recording player outlives the sessions of both entries and both sizes. Without the
      // reset its journal and its count of created players would still hold the previous run, and
      // the checks for exactly one would fail.
      r.player.Reset();
      r.player.SetHeader(c.width, c.height);
      s.host.set_open_filename(path);
      // Marks the end of the connection's own calls, so that CallsSince returns just those the
      // command made.
      const size_t from = s.host.journal().size();
      CHECK(insertion::Run(s, e, insertion::kFlash).ok());

      // The entry's value is the array index, so the two entries have to convert to 0 and 1.
      journals[int(e)] = CallsSince(s.host, from);
      CHECK(Same(journals[int(e)], FlashCalls(path, c.w_text, c.h_text)));
      CHECK(r.player.journal() == std::vector<std::wstring>{ReadHeader(path)});
      CHECK_EQ(r.player.created(), 1L);
      CHECK_EQ(r.player.live(), 0L);  // released at the end
      // Stops the entry here if nothing was inserted, because the next line takes element 0.
      REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
      const OleObject* o = s.host.ole_objects()[0];
      CHECK_WEQ(o->class_type(), L"ShockwaveFlash.ShockwaveFlash.10");
      // Compared without tolerance: the quotient must be the very double that the literal in the
      // table stands for.
      CHECK_EQ(o->width(), c.w);
      CHECK_EQ(o->height(), c.h);
      CHECK(o->visible());
      CHECK_WEQ(o->control_property(L"Playing"), L"True");
      CHECK_WEQ(o->control_property(L"Movie"), L"\"" + path + L"\"");
      CHECK_WEQ(o->control_property(L"EmbedMovie"), L"True");
      CHECK(ShowedTheMessage(s));
    });
    // Stands outside the lambda because both journals are filled only after both entries have run.
    CHECK(journals[0] == journals[1]);
  }
}

TEST_CASE("either answer to the Flash command's message does the same") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  fixture::RecordedSession s;
  s.host.set_open_filename(std::wstring(L"C:\\movies\\clip.swf"));
  std::vector<std::wstring> journals[2];
  // Both answers are given in one session, so the second insertion finds the first object still on
  // the sheet.
  for (int answer : {IDYES, IDNO}) {
    s.boxes->set_answer(answer);
    const size_t from = s.host.journal().size();
    CHECK(s.addin.Click(L"Button22").ok());
    // The comparison gives index 0 for IDYES and 1 for IDNO.
    journals[answer == IDNO] = CallsSince(s.host, from);
  }
  // No header is set in this case, so these sizes come from the recording player's default. They
  // equal 11000 / 26 and 8000 / 26.
  CHECK(Same(journals[0], FlashCalls(L"C:\\movies\\clip.swf", L"R8 423.0769230769231", L"R8 307.6923076923077")));
  // The object's name is the one expected difference between the answers: the sheet already holds
  // Object 1, so the host calls the new one Object 2.
  CHECK(Same(journals[1], FlashCalls(L"C:\\movies\\clip.swf", L"R8 423.0769230769231", L"R8 307.6923076923077",
                                     L"Object 2")));
  CHECK_EQ(s.messages().size(), size_t(2));
  s.End();
}

TEST_CASE("a cancelled dialog ends the Flash command before any player exists, in both entries") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  fixture::RecordedInstallation r;
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    r.player.Reset();
    const size_t from = s.host.journal().size();
    CHECK(insertion::Run(s, e, insertion::kFlash).ok());  // the dialog answers False
    CHECK(Same(CallsSince(s.host, from),
               {L"Application.GetOpenFilename method(FileFilter:=\"Flash 动画 (*.swf), *.swf\")"}));
    // The player is created only once a file has been chosen, so cancelling leaves the count at
    // zero.
    CHECK_EQ(r.player.created(), 0L);
    CHECK(s.host.ole_objects().empty());
    CHECK(s.messages().empty());
  });
}

TEST_CASE("a failing step ends the Flash command in both entries with its error; what was done stays") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  fixture::RecordedInstallation r;
  struct Case {
    const char* what;
    const wchar_t* player_fault;  // "create" or a member of the player, or null
    testhost::Fault host_fault;   // target empty: none; L"protected": the sheet is protected
    const wchar_t* last_call;     // the host's last call: the failing one, or (player faults) the dialog
    // Tells which side of Add the fault lies on: 0 when the command stops before an object exists,
    // 1 when it stops afterwards, because the object already added is not taken away again.
    size_t objects;
  };
  const Case cases[] = {
      {"the player cannot be created", L"create", {L""}, L"Application.GetOpenFilename", 0},
      {"the movie's header cannot be read", L"ReadSWFHeader", {L""}, L"Application.GetOpenFilename", 0},
      // Refused, the command reads whether the sheet is protected (a protected sheet
      // takes no picture either) and ends with the refusal.
      {"a protected sheet refuses Add", nullptr, {L"protected"}, L"Worksheet.ProtectContents", 0},
      {"the active cell cannot be read", nullptr, {L"Range.Left", 1}, L"Range.Left", 0},
      {"the selection's name cannot be read", nullptr, {L"OLEObject.Name", 1}, L"OLEObject.Name", 1},
      {"the object cannot be shown", nullptr, {L"OLEObject.Visible", 1}, L"OLEObject.Visible", 1},
      {"the control cannot be reached", nullptr, {L"OLEObject.Object", 1}, L"OLEObject.Object", 1},
      {"the control refuses the movie", nullptr, {L"ShockwaveFlash.Movie", 1}, L"ShockwaveFlash.Movie", 1},
  };
  for (const Case& c : cases) {
    insertion::ForEachEntry(c.what, [&](Session& s, Entry e) {
      r.player.Reset();
      // "create" stands for the creation itself and is not a member of the player. It fails with
      // REGDB_E_CLASSNOTREG, yet the entry is still expected to answer DISP_E_EXCEPTION with a
      // description, as for the other faults.
      if (c.player_fault && std::wstring(c.player_fault) == L"create") r.player.FailCreate(REGDB_E_CLASSNOTREG);
      else if (c.player_fault) r.player.FailCall(c.player_fault, 1, DISP_E_EXCEPTION);
      s.host.set_open_filename(std::wstring(L"C:\\movies\\clip.swf"));
      // "protected" is a marker of this table and not a host member, so it must be handled before
      // the general branch passes the target to fail().
      if (c.host_fault.target == L"protected") s.host.set_sheet_protected(true);
      else if (!c.host_fault.target.empty()) s.host.fail(c.host_fault);
      Outcome o = insertion::Run(s, e, insertion::kFlash);
      CHECK_EQ(o.hr, DISP_E_EXCEPTION);
      CHECK(!o.description.empty());
      const testhost::Call& last = s.host.journal().back();
      CHECK_WEQ(last.type + L"." + last.member, c.last_call);
      // On a protected sheet the last call is the reading of ProtectContents, so the refusal has
      // to be looked up in the last Add. With a player fault no host call failed, and the result
      // is left unchecked.
      if (c.host_fault.target == L"protected") CHECK(FAILED(s.host.calls_to(L"OLEObjects.Add").back().result));
      else if (!c.player_fault) CHECK(FAILED(last.result));
      CHECK_EQ(s.host.ole_objects().size(), c.objects);
      // The closing message belongs to a finished insertion, so a failure at whatever step of the
      // table must leave none.
      CHECK(s.messages().empty());
      CHECK_EQ(r.player.live(), 0L);
    });
  }
}

TEST_CASE("with no player registered the user still sees the dialog, then an error, and nothing is added") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  // With a player registered under this ProgID the creation could succeed and the case would prove
  // nothing. The Installation below brings no recording player with it.
  if (testhost::ProgIdResolves(L"Reelix.CoReelix")) SKIP("a player is registered in this prefix");
  Installation inst;
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    s.host.set_open_filename(std::wstring(L"C:\\movies\\clip.swf"));
    const size_t from = s.host.journal().size();
    Outcome o = insertion::Run(s, e, insertion::kFlash);
    CHECK_EQ(o.hr, DISP_E_EXCEPTION);
    // The description names the class that could not be created, which tells the user what is
    // lacking.
    CHECK(o.description.find(L"Reelix.CoReelix") != std::wstring::npos);
    // The dialog is the one call: the player is needed before the cell is read or the sheet is
    // touched.
    CHECK_EQ(CallsSince(s.host, from).size(), size_t(1));
    CHECK(s.host.ole_objects().empty());
    CHECK(s.messages().empty());
  });
}

TEST_CASE("two Flash insertions at one cell: the same corner, the names the host gives") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  fixture::RecordedSession s(L"11.0");
  // The arguments are top, then left, as the two position checks below show.
  s.host.set_active_cell(15.75, 48.0);
  for (const wchar_t* path : {L"C:\\a.swf", L"C:\\b.swf"}) {
    s.host.set_open_filename(std::wstring(path));
    CHECK(insertion::Run(s, Entry::Menu, insertion::kFlash).ok());
  }
  REQUIRE_EQ(s.host.ole_objects().size(), size_t(2));
  const char* names[] = {"Object 1", "Object 2"};
  const wchar_t* movies[] = {L"\"C:\\a.swf\"", L"\"C:\\b.swf\""};
  // ole_objects() lists the objects in the order they were inserted, so index i matches the i-th
  // path of the loop above.
  for (size_t i = 0; i < 2; ++i) {
    const OleObject* o = s.host.ole_objects()[i];
    CHECK_EQ(testhost::U8(o->name()), std::string(names[i]));
    CHECK_EQ(o->top(), 15.75);
    CHECK_EQ(o->left(), 48.0);
    CHECK_WEQ(o->control_property(L"Movie"), movies[i]);
  }
  CHECK_EQ(s.player.live(), 0L);
  s.End();
}

#ifdef TESSALY_PLAYER_MODULE
TEST_CASE("with the real player the object's size comes from the movie's own frame") {
  fixture::RequireAddin();
  const FlashInstalled flash;
  Installation inst(L"");
  // The folder must exist before the copy can go into it, so `inst` is declared first. Destruction
  // runs in reverse and ends the player's registration before the folder goes.
  testhost::ServerCopy real(testhost::WindowsPath(TESSALY_PLAYER_MODULE), inst.file(L"wren.dll"), L"Reelix.CoReelix");
  if (!real.ok()) SKIP("another player is registered in this prefix");
  testhost::TempDir dir(L"我的 影片");
  struct Case {
    uint32_t width, height;  // twips
    const wchar_t *w, *h;
  };
  const Case cases[] = {{10400, 5200, L"R8 400", L"R8 200"},
                        {11000, 8000, L"R8 423.0769230769231", L"R8 307.6923076923077"}};
  Session s;
  REQUIRE(s.Start().ok());
  int n = 0;
  for (const Case& c : cases) {
    // n names the file here and the expected object further down: the first movie becomes Object
    // 1, the second Object 2.
    const std::wstring path = dir.file(L"影片 " + std::to_wstring(++n) + L".swf");
    // The size is written into a real file this time. The recording player only repeats what
    // SetHeader gave it, so this case is the one that covers reading the frame from a movie.
    REQUIRE(insertion::Write(path, Movie(c.width, c.height)));
    s.host.set_open_filename(path);
    const size_t from = s.host.journal().size();
    CHECK(s.addin.Click(L"Button22").ok());
    CHECK(Same(CallsSince(s.host, from), FlashCalls(path, c.w, c.h, L"Object " + std::to_wstring(n))));
  }
  // A file that is not a movie: the player's error comes back, nothing is added.
  const std::wstring bad = dir.file(L"not a movie.swf");
  REQUIRE(testhost::WriteFileText(bad, "not a movie"));
  s.host.set_open_filename(bad);
  CHECK_EQ(s.addin.Click(L"Button22").hr, DISP_E_EXCEPTION);
  // Both counts still stand at the two good movies: the bad file adds neither an object nor a
  // message.
  CHECK_EQ(s.host.ole_objects().size(), size_t(2));
  CHECK_EQ(s.messages().size(), size_t(2));
  s.End();
}
#endif

TEST_CASE("where the Flash control is not installed, our movie control is embedded with the same properties") {
  fixture::RequireAddin();
  // A class whose keys outlived its file, as an uninstalled control leaves them,
  // counts as not installed.
  testhost::TempDir gone(L"gone");
  // Flash.ocx is never written into the folder, so the ProgID resolves to a class whose server
  // file does not exist. Looking at the registry keys alone would take this control for installed.
  testhost::ClassRegistration stale(L"ShockwaveFlash.ShockwaveFlash.10", L"{C0DE5E11-0000-4000-8000-00000000AB11}",
                                    gone.file(L"Flash.ocx"));
  REQUIRE(stale.ok());
  fixture::RecordedInstallation r;
  const std::wstring path = L"C:\\movies\\flower.swf";
  std::vector<std::wstring> journals[2];
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    r.player.Reset();
    r.player.SetHeader(10400, 5200);
    s.host.set_open_filename(path);
    const size_t from = s.host.journal().size();
    CHECK(insertion::Run(s, e, insertion::kFlash).ok());
    journals[int(e)] = CallsSince(s.host, from);
    // Only the class passed to Add and the journal's name for the control change; the order of
    // calls, the sizes and the three properties are those of the Flash control.
    CHECK(Same(journals[int(e)], FlashCalls(path, L"R8 400", L"R8 200", L"Object 1", L"Reelix.Movie", L"ReelixMovie")));
    REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
    const OleObject* o = s.host.ole_objects()[0];
    CHECK_WEQ(o->class_type(), L"Reelix.Movie");
    CHECK_WEQ(o->control_property(L"Movie"), L"\"" + path + L"\"");
    CHECK_WEQ(o->control_property(L"EmbedMovie"), L"True");
    CHECK(ShowedTheMessage(s));
  });
  CHECK(journals[0] == journals[1]);
}
