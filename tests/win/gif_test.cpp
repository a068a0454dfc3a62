// The GIF command on the substitute host, through the ribbon button "插入GIF动画"
// and the menu item "插入GIF动画(&GIF)": the calls Excel receives, the sizes as the
// exact doubles it receives, the page written into the embedded browser, the wait
// for a busy browser, and how each entry meets the same faults.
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

// The page exactly as the browser's document must receive it, line by line.
std::vector<std::wstring> Page(const std::wstring& path) {
  // Eleven lines, of which only the eighth depends on the path. The faults case erases lines by
  // their position here, so a line added or removed changes the numbers it uses.
  return {L"<HTML>",
          L"<HEAD>",
          L"<TITLE>",
          L"</TITLE>",
          L"</HEAD>",
          L"<BODY scroll=\"no\" oncontextmenu=self.event.returnValue=false>",
          L"<div style=\"position:absolute; left: 0;right: 0;  top: 0\">",
          L"<IMG SRC=\"" + path + L"\" BORDER=\"0\">",
          L"</div>",
          L"</BODY>",
          L"</HTML>"};
}

// From the first reading of Busy on: `readings` readings, the navigation, the
// document opened and the page written, each through the object's Object (and the
// browser's Document) read afresh; nothing after the eleventh line.
std::vector<std::wstring> BrowserCalls(const std::wstring& path, int readings) {
  // With one reading this gives 40 calls: 2 for Busy, 2 for the navigation, 3 for opening the
  // document and 3 for each of the 11 lines. Each further reading adds 2.
  std::vector<std::wstring> c;
  for (int i = 0; i < readings; ++i) Append(c, {L"OLEObject.Object get()", L"WebBrowser.Busy get()"});
  Append(c, {L"OLEObject.Object get()", L"WebBrowser.Navigate method(\"" + path + L"\")"});
  Append(c, {L"OLEObject.Object get()", L"WebBrowser.Document get()", L"HTMLDocument.open method()"});
  for (const std::wstring& line : Page(path))
    Append(c, {L"OLEObject.Object get()", L"WebBrowser.Document get()",
               L"HTMLDocument.writeln method(\"" + line + L"\")"});
  return c;
}

std::vector<std::wstring> GifCalls(const std::wstring& path, const std::wstring& width, const std::wstring& height,
                                   int readings = 1, const std::wstring& name = L"Object 1") {
  // Measuring the picture makes no call on the host, so nothing stands between the dialog and the
  // reading of the cell.
  std::vector<std::wstring> c = {L"Application.GetOpenFilename method(FileFilter:=\"Gif 动画 (*.gif), *.gif\")"};
  Append(c, insertion::CellThenAdd(L"Shell.Explorer.2", width, height));
  Append(c, insertion::FetchByName(name));
  Append(c, BrowserCalls(path, readings));
  return c;
}

// A picture file in a folder whose name has a blank and Chinese characters.
struct Picture {
  explicit Picture(const pictures::Bytes& bytes, const std::wstring& name = L"跳舞的 猫.gif")
      : path(dir.file(name)) {
    // Only the combination of no bytes and the name missing.gif leaves the file unwritten. An
    // empty picture under another name is created with a length of zero, which keeps "empty" and
    // "not there" apart as two cases.
    if (!bytes.empty() || name != L"missing.gif") REQUIRE(insertion::Write(path, bytes));
  }
  // Must stay declared before `path`: members are initialised in the order of declaration, and the
  // constructor builds `path` from `dir`.
  testhost::TempDir dir{L"我的 图片"};
  std::wstring path;
};

// Title and style differ from those of the Flash command's message while the prompt is shared, so
// the title tells which command has finished.
bool ShowedTheMessage(const Session& s) {
  std::vector<testhost::MessageBox> m = s.messages();
  return m.size() == 1 && m[0].prompt == insertion::kPrompt && m[0].title == L"友情提示" && m[0].style == 64;
}

}  // namespace

TEST_CASE("a GIF picture: Excel receives exactly these calls and the page, the same from the ribbon and the menu") {
  fixture::RequireAddin();
  Installation inst;
  Picture gif(pictures::Gif(100, 50));
  // A window of the host's own, active, as Excel's main window is when the user clicks.
  win::UniqueWindow excel(CreateWindowExW(0, L"STATIC", L"Microsoft Excel - Book1", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                          300, nullptr, nullptr, nullptr, nullptr));
  ShowWindow(excel.get(), SW_SHOW);
  // The last checks of the case rely on this: the message box must be owned by the active window,
  // and that window must be active again after the box has closed.
  SetActiveWindow(excel.get());
  std::vector<std::wstring> journals[2];
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    s.host.set_open_filename(gif.path);
    const size_t from = s.host.journal().size();
    CHECK(insertion::Run(s, e, insertion::kGif).ok());

    journals[int(e)] = CallsSince(s.host, from);
    // 100 x 0.79 = 79 and 50 x 0.79 = 39.5, both with a short exact text in the journal.
    CHECK(Same(journals[int(e)], GifCalls(gif.path, L"R8 79", L"R8 39.5")));
    REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
    const OleObject* o = s.host.ole_objects()[0];
    CHECK_WEQ(o->name(), L"Object 1");
    CHECK_WEQ(o->class_type(), L"Shell.Explorer.2");
    CHECK_EQ(o->width(), 79.0);  // 100 x 0.79, as the double Excel receives
    CHECK_EQ(o->height(), 39.5);
    CHECK_EQ(o->top(), 30.75);
    CHECK_EQ(o->left(), 96.0);
    CHECK(Same(o->page(), Page(gif.path)));
    // The document is opened once for the whole page; opening it again between lines would discard
    // what had been written.
    CHECK_EQ(o->document_opens(), 1);
    CHECK(o->navigations() == std::vector<std::wstring>{gif.path});
    CHECK(ShowedTheMessage(s));
    // Modal to the host's window.
    CHECK(GetActiveWindow() == excel.get());
    // The check of the message above does not guarantee that there is one, so the index is guarded
    // here.
    if (!s.messages().empty()) CHECK(s.messages()[0].owner == excel.get());
  });
  CHECK(journals[0] == journals[1]);
}

TEST_CASE("picture sizes: pixels times 0.79 as the exact doubles Excel receives, for every kind of picture file") {
  fixture::RequireAddin();
  Installation inst;
  struct Case {
    const char* what;
    // The files are all saved with the ending .gif, so the kind of picture has to be found from
    // the contents and not from the name.
    pictures::Bytes file;
    const wchar_t *width, *height;  // as the journal shows the doubles (shortest exact text)
    double w, h;
  };
  // The product must be formed in double precision: 640 x 0.79 gives 505.6, but 480 x 0.79 gives
  // 379.20000000000005, and that last digit is expected. Rounding, or going through a
  // single-precision number, would change the text. The icon yields 0 by 0 and is inserted all the
  // same.
  const Case cases[] = {
      {"GIF87a 100 x 50", pictures::Gif(100, 50), L"R8 79", L"R8 39.5", 79, 39.5},
      {"GIF89a animation 640 x 480", pictures::Gif(640, 480, {true, 3}), L"R8 505.6", L"R8 379.20000000000005", 505.6,
       379.20000000000005},
      {"GIF89a interlaced 123 x 77", pictures::Gif(123, 77, {true, 1, true}), L"R8 97.17", L"R8 60.830000000000005",
       123 * 0.79, 77 * 0.79},
      {"GIF89a with local colour tables 64 x 40", pictures::Gif(64, 40, {true, 2, false, true}), L"R8 50.56",
       L"R8 31.6", 64 * 0.79, 40 * 0.79},
      {"BMP 33 x 17", pictures::Bmp(33, 17), L"R8 26.07", L"R8 13.43", 33 * 0.79, 17 * 0.79},
      {"JPEG 100 x 50", pictures::Jpeg(100, 50), L"R8 79", L"R8 39.5", 79, 39.5},
      // An icon's handle is not a bitmap: nothing is read from it.
      {"icon (no bitmap)", pictures::Icon(), L"R8 0", L"R8 0", 0, 0},
  };
  Session s;
  REQUIRE(s.Start().ok());
  // One session serves all the pictures, so n is both the number in the file name and the count of
  // objects expected so far.
  size_t n = 0;
  for (const Case& c : cases) {
    testkit::note(c.what);
    Picture picture(c.file, L"图 " + std::to_wstring(n) + L".gif");
    s.host.set_open_filename(picture.path);
    const size_t from = s.host.journal().size();
    CHECK(s.addin.Click(L"Button21").ok());
    const std::vector<std::wstring> calls = CallsSince(s.host, from);
    // Index 7 is the Add: the dialog is call 0 and the readings of the cell take 1 to 6. The size
    // check keeps the index within the vector.
    REQUIRE(calls.size() > 7);
    CHECK_WEQ(calls[7], L"OLEObjects.Add method(ClassType:=\"Shell.Explorer.2\", Link:=False, DisplayAsIcon:=False, "
                        L"Width:=" + std::wstring(c.width) + L", Height:=" + c.height + L", Top:=R8 30.75, Left:=R8 96)");
    // Counts the new object in, so the following lines look at back(), the one just inserted.
    REQUIRE_EQ(s.host.ole_objects().size(), ++n);
    CHECK_EQ(s.host.ole_objects().back()->width(), c.w);
    CHECK_EQ(s.host.ole_objects().back()->height(), c.h);
  }
  // One message for each picture, the icon included.
  CHECK_EQ(s.messages().size(), n);
  s.End();
}

TEST_CASE("a cancelled dialog ends the GIF command silently in both entries") {
  fixture::RequireAddin();
  Installation inst;
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    // No file name has been set, so the dialog reports a cancellation, which both entries treat as
    // success.
    const size_t from = s.host.journal().size();
    CHECK(insertion::Run(s, e, insertion::kGif).ok());  // the dialog answers False
    CHECK(Same(CallsSince(s.host, from),
               {L"Application.GetOpenFilename method(FileFilter:=\"Gif 动画 (*.gif), *.gif\")"}));
    CHECK(s.host.ole_objects().empty());
    CHECK(s.messages().empty());
  });
}

TEST_CASE("a picture that cannot be loaded: the ribbon adds nothing and fails; the menu adds it with unset sizes") {
  fixture::RequireAddin();
  Installation inst;
  struct Case {
    const char* what;
    pictures::Bytes file;
    const wchar_t* name;
  };
  // The files fail at different points of loading: a header or tables that break off, no bytes at
  // all, bytes that merely begin like a GIF, and no file to open.
  const Case cases[] = {
      {"a GIF cut off in its header", pictures::Truncated(pictures::Gif(100, 50), 20), L"cut.gif"},
      {"a JPEG cut off in its tables", pictures::Truncated(pictures::Jpeg(100, 50), 30), L"cut.jpg"},
      {"an empty file", {}, L"empty.gif"},
      {"text, not a picture", {'G', 'I', 'F', ' ', 'n', 'o', 't', '\n'}, L"text.gif"},
      {"a file that is not there", {}, L"missing.gif"},
  };
  for (const Case& c : cases) {
    Picture picture(c.file, c.name);
    insertion::ForEachEntry(c.what, [&](Session& s, Entry e) {
      s.host.set_open_filename(picture.path);
      const size_t from = s.host.journal().size();
      Outcome o = insertion::Run(s, e, insertion::kGif);
      // The ribbon entry loads the picture before it touches the sheet and gives up there. The
      // menu entry carries on after the failure.
      if (e == Entry::Ribbon) {
        CHECK_EQ(o.hr, DISP_E_EXCEPTION);
        // The failing path is part of the description, so the user can see which file was refused.
        CHECK(o.description.find(picture.path) != std::wstring::npos);
        CHECK_EQ(CallsSince(s.host, from).size(), size_t(1));  // the dialog, nothing after
        CHECK(s.host.ole_objects().empty());
        CHECK(s.messages().empty());
      } else {
        CHECK(o.ok());
        // The sizes were never assigned in the menu entry, so Add receives Empty for both and the
        // rest of the sequence runs as usual.
        CHECK(Same(CallsSince(s.host, from), GifCalls(picture.path, L"Empty", L"Empty")));
        REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
        // The page names the file although it could not be loaded, because the path is written as
        // text and not checked again.
        CHECK(Same(s.host.ole_objects()[0]->page(), Page(picture.path)));
        CHECK(ShowedTheMessage(s));
      }
    });
  }
}

TEST_CASE("the same faults: the ribbon stops at the first and fails, the menu skips each and goes on") {
  fixture::RequireAddin();
  Installation inst;
  Picture gif(pictures::Gif(100, 50));
  struct Case {
    const char* what;
    testhost::Fault fault;       // target empty: the sheet is protected instead
    size_t ribbon_objects, menu_objects;  // objects on the sheet afterwards
    // The ribbon entry stops at the fault, so this is the number of lines before it: 2 when the
    // third writeln fails.
    size_t ribbon_lines;         // page lines written before the ribbon entry stopped
    // Separates two outcomes without a faulty line: 0 means that the full page is there, -1 that
    // the object was never fetched, so there was no document to write to.
    int menu_missing_line;       // 1..11: the line the menu entry could not write; 0 none; -1 no page at all
    bool menu_navigated;
    const wchar_t* menu_top;     // the Top the menu entry passes on
  };
  // OLEObject.Object fails at its second reading because the first serves Busy and the second the
  // navigation. When the object's name cannot be read, the menu entry cannot fetch the object, and
  // Busy, navigation and page all fall away. A document that refuses to open still gets its eleven
  // lines.
  const Case cases[] = {
      {"the active cell cannot be read", {L"Application.ActiveCell", 1}, 0, 1, 0, 0, true, L"Empty"},
      {"the selection's name cannot be read", {L"OLEObject.Name", 1}, 1, 1, 0, -1, false, L"R8 30.75"},
      {"the browser's Busy cannot be read", {L"WebBrowser.Busy", 1}, 1, 1, 0, 0, true, L"R8 30.75"},
      {"the browser refuses to navigate", {L"WebBrowser.Navigate", 1}, 1, 1, 0, 0, false, L"R8 30.75"},
      {"the browser's control cannot be reached to navigate", {L"OLEObject.Object", 2}, 1, 1, 0, 0, false, L"R8 30.75"},
      {"the document cannot be opened", {L"HTMLDocument.open", 1}, 1, 1, 0, 0, true, L"R8 30.75"},
      {"the third line cannot be written", {L"HTMLDocument.writeln", 3}, 1, 1, 2, 3, true, L"R8 30.75"},
  };
  for (const Case& c : cases) {
    insertion::ForEachEntry(c.what, [&](Session& s, Entry e) {
      s.host.set_open_filename(gif.path);
      if (c.fault.target.empty()) s.host.set_sheet_protected(true);
      else s.host.fail(c.fault);
      const size_t from = s.host.journal().size();
      Outcome o = insertion::Run(s, e, insertion::kGif);
      // A copy of the command's own part of the journal, so that the checks on the last call and
      // the counts leave out the calls of the connection.
      const std::vector<testhost::Call> calls(s.host.journal().begin() + long(from), s.host.journal().end());
      REQUIRE(!calls.empty());
      CHECK_EQ(s.host.ole_objects().size(), e == Entry::Ribbon ? c.ribbon_objects : c.menu_objects);
      // The page is read through the first object, which does not exist when the ribbon entry
      // stops before Add.
      const std::vector<std::wstring> page =
          s.host.ole_objects().empty() ? std::vector<std::wstring>{} : s.host.ole_objects()[0]->page();
      if (e == Entry::Ribbon) {
        CHECK_EQ(o.hr, DISP_E_EXCEPTION);
        CHECK(!o.description.empty());
        // The failing call was the last one.
        CHECK(FAILED(calls.back().result));
        if (!c.fault.target.empty()) CHECK_WEQ(calls.back().type + L"." + calls.back().member, c.fault.target);
        else CHECK_WEQ(calls.back().type + L"." + calls.back().member, L"OLEObjects.Add");
        CHECK_EQ(page.size(), c.ribbon_lines);
        CHECK(s.messages().empty());
      } else {
        // The menu entry reports success and shows its closing message even though a step was
        // skipped.
        CHECK(o.ok());
        CHECK(ShowedTheMessage(s));
        std::vector<std::wstring> expected;
        if (c.menu_missing_line >= 0) expected = Page(gif.path);
        if (c.menu_missing_line > 0) expected.erase(expected.begin() + (c.menu_missing_line - 1));
        CHECK(Same(page, expected));
        size_t writes = 0, adds = 0;
        for (const testhost::Call& call : calls) {
          writes += call.member == L"writeln";
          if (call.member == L"Add") {
            ++adds;
            // The comma is part of the search, so the whole value has to match and not just its
            // beginning.
            CHECK(call.Text().find(L"Top:=" + std::wstring(c.menu_top) + L",") != std::wstring::npos);
          }
        }
        CHECK_EQ(adds, size_t(1));
        // Counts attempts and not successes: with the third line refused there are still 11
        // writeln calls, while the page holds 10 lines.
        CHECK_EQ(writes, size_t(c.menu_missing_line >= 0 ? 11 : 0));  // each line attempted on its own
        if (c.menu_objects)
          CHECK_EQ(s.host.ole_objects()[0]->navigations().size(), size_t(c.menu_navigated ? 1 : 0));
      }
    });
  }
}

TEST_CASE("a busy browser: Busy is read until it answers false while the host's messages go through") {
  fixture::RequireAddin();
  Installation inst;
  Picture gif(pictures::Gif(100, 50));
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    s.host.set_open_filename(gif.path);
    // Four answers for four readings: three times busy, then idle. The expected journal therefore
    // begins its browser part with four pairs of Object and Busy.
    s.host.set_browser_busy({true, true, true, false});
    int ran = 0;
    s.host.run_while_busy([&] { ++ran; });  // reaches the host's window only through its message queue
    const size_t from = s.host.journal().size();
    CHECK(insertion::Run(s, e, insertion::kGif).ok());
    // Would stay 0 if the wait only slept or polled without handing on the thread's messages.
    CHECK_EQ(ran, 1);
    CHECK(Same(CallsSince(s.host, from), GifCalls(gif.path, L"R8 79", L"R8 39.5", 4)));
    REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
    CHECK_EQ(s.host.ole_objects()[0]->busy_readings(), 4);
    CHECK(ShowedTheMessage(s));
  });
}

TEST_CASE("the host quitting while the GIF command waits: the wait ends, the quit is left for the host") {
  fixture::RequireAddin();
  Installation inst;
  Picture gif(pictures::Gif(100, 50));
  Session s;
  REQUIRE(s.Start().ok());
  s.host.set_open_filename(gif.path);
  s.host.set_browser_busy({true});  // never idle: only the quit ends the wait
  // Posts the quit from inside the wait, as the host would when the user closes it in the
  // meantime. The 7 is an arbitrary exit code to recognise it by.
  s.host.run_while_busy([] { PostQuitMessage(7); });
  CHECK(s.addin.Click(L"Button21").ok());
  REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
  // A second reading would mean that the wait went on after the quit had arrived.
  CHECK_EQ(s.host.ole_objects()[0]->busy_readings(), 1);  // the quit came in the first round of messages
  // The quit ends only the wait; the navigation, the page and the closing message still follow.
  CHECK(Same(s.host.ole_objects()[0]->page(), Page(gif.path)));
  CHECK(ShowedTheMessage(s));
  MSG msg;
  // The quit must still be in the thread's queue after the command, with its exit code intact, or
  // the host would never learn that it should end. PM_REMOVE takes it out, so it cannot end the
  // message loops of later cases.
  CHECK(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  CHECK_EQ(msg.wParam, WPARAM(7));
  s.End();
}

TEST_CASE("a browser that never gets idle is given up on after its time, and the command goes on") {
  fixture::RequireAddin();
  Installation inst;
  Picture gif(pictures::Gif(100, 50));
  Session s;
  REQUIRE(s.Start().ok());
  s.host.set_open_filename(gif.path);
  // The last answer repeats, so the browser stays busy and nothing but the command's own time
  // limit ends the wait.
  s.host.set_browser_busy({true});
  // Taken for the note only; the length of the wait is reported but not checked, so a slow machine
  // does not fail the case.
  const ULONGLONG start = GetTickCount64();
  CHECK(s.addin.Click(L"Button21").ok());
  REQUIRE_EQ(s.host.ole_objects().size(), size_t(1));
  const OleObject* o = s.host.ole_objects()[0];
  testkit::note("waited " + std::to_string((GetTickCount64() - start) / 1000) + " s, " +
                std::to_string(o->busy_readings()) + " readings of Busy");
  // More than one reading shows that the command kept asking until its time was up and did not
  // give up after the first answer.
  CHECK(o->busy_readings() > 1);
  CHECK(o->navigations() == std::vector<std::wstring>{gif.path});
  CHECK(Same(o->page(), Page(gif.path)));
  CHECK(ShowedTheMessage(s));
  s.End();
}

TEST_CASE("commands run while the GIF command waits: a second insertion, the user moving the cell") {
  fixture::RequireAddin();
  // The recording player is needed for the Flash movie inserted during the wait; it does not open
  // the file, so 影片.swf is never created.
  fixture::RecordedInstallation r;
  Picture first(pictures::Gif(100, 50), L"一.gif"), second(pictures::Gif(640, 480, {true, 2}), L"二.gif");
  const std::wstring movie = first.dir.file(L"影片.swf");
  insertion::ForEachEntry("", [&](Session& s, Entry e) {
    s.host.set_open_filename(first.path);
    s.host.set_browser_busy({true, true, false});
    // While the first waits, the user moves the cell, inserts another GIF picture
    // (the ribbon's entry or the menu's, as the first) and a Flash movie.
    Outcome nested_gif{E_PENDING, S_OK, L""}, nested_flash{E_PENDING, S_OK, L""};
    // Runs inside the outer command's wait and changes the dialog's answer and the active cell
    // under it. Any state the commands shared, such as a common path or object, would be
    // overwritten here.
    s.host.run_while_busy([&] {
      s.host.set_active_cell(100.5, 200.25);
      s.host.set_open_filename(second.path);
      nested_gif = insertion::Run(s, e, insertion::kGif);
      s.host.set_open_filename(movie);
      nested_flash = insertion::Run(s, e, insertion::kFlash);
    });
    CHECK(insertion::Run(s, e, insertion::kGif).ok());
    CHECK(nested_gif.ok());
    CHECK(nested_flash.ok());

    // The outer object comes first because it was added before its wait began; the two inner ones
    // were added during that wait.
    REQUIRE_EQ(s.host.ole_objects().size(), size_t(3));
    const OleObject *outer = s.host.ole_objects()[0], *inner = s.host.ole_objects()[1],
                    *flash = s.host.ole_objects()[2];
    // The first keeps its own picture, cell and object; the second has its own.
    CHECK_EQ(outer->width(), 79.0);
    // The first picture keeps the cell that was active when it was inserted, although the active
    // cell has been moved since.
    CHECK_EQ(outer->top(), 30.75);
    CHECK(Same(outer->page(), Page(first.path)));
    // 640 x 0.79 = 505.6, the width of the second picture.
    CHECK_EQ(inner->width(), 505.6);
    CHECK_EQ(inner->top(), 100.5);
    CHECK_EQ(inner->left(), 200.25);
    CHECK(Same(inner->page(), Page(second.path)));
    CHECK_WEQ(flash->control_property(L"Movie"), L"\"" + movie + L"\"");
    // The outer wait resumes after the inner commands and reads its own browser to the end: busy,
    // busy, idle.
    CHECK_EQ(outer->busy_readings(), 3);
    // The messages of the inner commands came first, the outer one's last.
    std::vector<testhost::MessageBox> m = s.messages();
    // The inner commands run to their end before the outer wait continues, so the boxes come in
    // the order inner GIF, Flash, outer GIF.
    REQUIRE_EQ(m.size(), size_t(3));
    CHECK_WEQ(m[1].title, L"我明白了");
    CHECK_WEQ(m[2].title, L"友情提示");
    CHECK_EQ(r.player.live(), 0L);
    // The player is shared by both entries, so the second must not start with the calls of the
    // first.
    r.player.Reset();
  });
}

TEST_CASE("two insertions at one cell put the second object's corner on the first one's") {
  fixture::RequireAddin();
  Installation inst;
  Picture gif(pictures::Gif(100, 50));
  Session s;
  REQUIRE(s.Start().ok());
  s.host.set_open_filename(gif.path);
  CHECK(s.addin.Click(L"Button21").ok());
  const size_t from = s.host.journal().size();
  CHECK(s.addin.Click(L"Button21").ok());
  // The second insertion repeats the first call for call; only the name under which the object is
  // fetched differs.
  CHECK(Same(CallsSince(s.host, from), GifCalls(gif.path, L"R8 79", L"R8 39.5", 1, L"Object 2")));
  REQUIRE_EQ(s.host.ole_objects().size(), size_t(2));
  // The command does not move the active cell, so both objects get the same top and left, and
  // writing the second page leaves the first untouched.
  for (const OleObject* o : s.host.ole_objects()) {
    CHECK_EQ(o->top(), 30.75);
    CHECK_EQ(o->left(), 96.0);
    CHECK(Same(o->page(), Page(gif.path)));
  }
  CHECK_WEQ(s.host.ole_objects()[1]->name(), L"Object 2");
  s.End();
}
