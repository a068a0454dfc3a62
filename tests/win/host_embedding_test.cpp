// The substitute host's embedded controls: they must behave as Excel's do where
// the insertion commands rely on them, or the commands' tests prove nothing.
#include <fstream>

#include "com/bstr.h"
#include "com/call.h"
#include "testhost/fixture.h"
#include "testhost/pictures.h"

using testhost::Host;

namespace {

// The control is fetched anew for each reading, as the commands do. The temporary pointer lives
// until the end of the full expression, so it is still valid while Busy is read, and it is
// released before the function returns.
bool Busy(IDispatch* ole_object) {
  return com::Get(com::GetObject(ole_object, L"Object").get(), L"Busy").AsBool();
}

// Lets this thread's messages through, as a client waiting for the browser does.
void ProcessMessages() {
  // Messages are removed as they are read, and the loop ends once the queue is empty; it does not
  // wait for new ones.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// What Invoke returned and the EXCEPINFO it filled, field by field.
struct Raw {
  HRESULT hr = S_OK;
  HRESULT scode = S_OK;
  WORD wcode = 0;
  std::wstring source, description;
  UINT arg_err = ~0u;
};

// Invokes `member` with arguments by DISPID (named) or, with kPositional, by position;
// `args` in call order.
constexpr DISPID kPositional = -1000;
Raw InvokeRaw(IDispatch* target, const wchar_t* member, std::vector<std::pair<DISPID, com::Variant>> args) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  Raw r;
  r.hr = target->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id);
  if (FAILED(r.hr)) return r;
  // DISPPARAMS: named arguments first, then the positional ones in reverse order.
  std::vector<VARIANT> rg;
  std::vector<DISPID> named;
  for (auto& a : args)
    if (a.first != kPositional) {
      rg.push_back(a.second.get());
      named.push_back(a.first);
    }
  for (auto it = args.rbegin(); it != args.rend(); ++it)
    if (it->first == kPositional) rg.push_back(it->second.get());
  DISPPARAMS dp{rg.data(), named.data(), UINT(rg.size()), UINT(named.size())};
  com::Variant result;
  EXCEPINFO ei{};
  r.hr = target->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &dp, result.receive(), &ei, &r.arg_err);
  com::Bstr src = com::Bstr::attach(ei.bstrSource), desc = com::Bstr::attach(ei.bstrDescription),
            help = com::Bstr::attach(ei.bstrHelpFile);
  r.scode = ei.scode;
  r.wcode = ei.wCode;
  r.source = src.str();
  r.description = desc.str();
  return r;
}

// Writes `bytes` to `path`.
bool WriteBytes(const std::wstring& path, const pictures::Bytes& bytes) {
  return testhost::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

// The failure of a call by name: the code com::Error carries (EXCEPINFO's scode for
// an exception) and its description; S_OK when it succeeded.
struct Failure {
  HRESULT hr = S_OK;
  std::wstring description;
};
template <typename F>
Failure FailureOf(F&& call) {
  try {
    call();
  } catch (const com::Error& e) {
    return {e.hr(), e.description()};
  }
  return {};
}

std::vector<com::Arg> PictureArgs(const std::wstring& file, double left = 10, double top = 20, double width = -1,
                                  double height = -1) {
  return {com::Arg(L"Filename", com::Variant::Str(file)),     com::Arg(L"LinkToFile", com::Variant::Bool(false)),
          com::Arg(L"SaveWithDocument", com::Variant::Bool(true)), com::Arg(L"Left", com::Variant::R8(left)),
          com::Arg(L"Top", com::Variant::R8(top)),            com::Arg(L"Width", com::Variant::R8(width)),
          com::Arg(L"Height", com::Variant::R8(height))};
}

com::Ptr<IDispatch> ShapesOfActiveSheet(const Host& host) {
  return com::GetObject(com::GetObject(host.application(), L"ActiveSheet").get(), L"Shapes");
}

bool HasText(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

}  // namespace

TEST_CASE("a browser answers Busy as scripted; what runs meanwhile comes only through the message queue") {
  Host host;
  host.set_browser_busy({true, true, false});
  int ran = 0;
  host.run_while_busy([&] { ++ran; });
  {
    // The inner block releases every pointer before the host is asked for outstanding references
    // at the end; one still held there would be reported.
    com::Ptr<IDispatch> sheet = com::GetObject(host.application(), L"ActiveSheet");
    com::Ptr<IDispatch> objects = com::GetObject(sheet.get(), L"OLEObjects");
    // The returned object is dropped at once and the browser is looked up by name below, which is
    // how the commands reach theirs.
    com::CallObject(objects.get(), L"Add", {com::Arg(L"ClassType", com::Variant::Str(L"Shell.Explorer.2"))});
    com::Ptr<IDispatch> browser = com::GetObject(sheet.get(), L"OLEObjects", {com::Variant::Str(L"Object 1")});
    CHECK(Busy(browser.get()));
    CHECK_EQ(ran, 0);  // not from inside the call
    ProcessMessages();
    CHECK_EQ(ran, 1);
    CHECK(Busy(browser.get()));
    ProcessMessages();
    CHECK_EQ(ran, 1);  // once only
    CHECK(!Busy(browser.get()));
    CHECK(!Busy(browser.get()));  // the last answer repeats

    com::Ptr<IDispatch> control = com::GetObject(browser.get(), L"Object");
    com::Call(control.get(), L"Navigate", {com::Variant::Str(L"C:\\a b\\图.gif")});
    com::Ptr<IDispatch> document = com::GetObject(control.get(), L"Document");
    // Written with a capital here, while the commands use "open": the host must accept both, as
    // names in Automation ignore case.
    com::Call(document.get(), L"Open");
    com::Call(document.get(), L"writeln", {com::Variant::Str(L"<HTML>")});
    com::Call(document.get(), L"write", {com::Variant::Str(L"<BODY>")});
    com::Call(document.get(), L"writeln", {com::Variant::Str(L"</BODY>")});
  }
  REQUIRE_EQ(host.ole_objects().size(), size_t(1));
  const testhost::OleObject* o = host.ole_objects()[0];
  // The reading after the end of the script counts too: two busy answers, one idle and its
  // repetition.
  CHECK_EQ(o->busy_readings(), 4);
  CHECK(o->navigations() == std::vector<std::wstring>{L"C:\\a b\\图.gif"});
  CHECK_EQ(o->document_opens(), 1);
  // Only writeln ends a line. The text given to write stays open and is joined by the next
  // writeln, so three calls make two lines.
  CHECK(o->page() == (std::vector<std::wstring>{L"<HTML>", L"<BODY></BODY>"}));
  CHECK(host.outstanding().empty());
}

TEST_CASE("objects are named Object 1, Object 2, ...; a protected sheet refuses Add; sizes arrive exactly") {
  Host host;
  std::vector<std::wstring> names;
  {
    com::Ptr<IDispatch> sheet = com::GetObject(host.application(), L"ActiveSheet");
    com::Ptr<IDispatch> objects = com::GetObject(sheet.get(), L"OLEObjects");
    // Two different classes, to show that the numbering runs over the whole sheet and not per
    // class.
    for (const wchar_t* cls : {L"ShockwaveFlash.ShockwaveFlash.10", L"Shell.Explorer.2"}) {
      com::Ptr<IDispatch> o = com::CallObject(
          objects.get(), L"Add",
          {com::Arg(L"ClassType", com::Variant::Str(cls)), com::Arg(L"Width", com::Variant::R8(423.0769230769231)),
           com::Arg(L"Height", com::Variant()), com::Arg(L"Top", com::Variant::R8(379.20000000000005))});
      // Selecting the object makes it the application's Selection, and the name is then read from
      // there and not from the object at hand.
      com::Call(o.get(), L"Select");
      names.push_back(com::Get(com::GetObject(host.application(), L"Selection").get(), L"Name").AsString());
    }
    // Protected only now, so the two objects above are accepted and the third Add is the one
    // refused.
    host.set_sheet_protected(true);
    HRESULT refused = S_OK;
    try {
      com::CallObject(objects.get(), L"Add", {com::Arg(L"ClassType", com::Variant::Str(L"Shell.Explorer.2"))});
    } catch (const com::Error& e) {
      refused = e.hr();
    }
    // Excel's general error, the code behind its run-time error 1004. The cast is needed because
    // the literal is unsigned while HRESULT is signed.
    CHECK_EQ(refused, HRESULT(0x800A03EC));
  }
  CHECK(names == (std::vector<std::wstring>{L"Object 1", L"Object 2"}));
  // Still two: a refused Add must leave no object behind.
  REQUIRE_EQ(host.ole_objects().size(), size_t(2));
  CHECK_EQ(host.ole_objects()[0]->width(), 423.0769230769231);
  CHECK_EQ(host.ole_objects()[0]->height(), 0.0);  // unset: Empty
  CHECK_EQ(host.ole_objects()[1]->top(), 379.20000000000005);
  // The journal lists just the arguments passed, in the caller's order, and writes a double with
  // as many digits as it takes to read it back exactly.
  CHECK_WEQ(host.calls_to(L"OLEObjects.Add").at(0).Text(),
            L"OLEObjects.Add method(ClassType:=\"ShockwaveFlash.ShockwaveFlash.10\", Width:=R8 423.0769230769231, "
            L"Height:=Empty, Top:=R8 379.20000000000005)");
  CHECK(host.outstanding().empty());
}

TEST_CASE("where ActiveX is blocked every OLEObjects.Add fails with Excel's error 1004, recorded; protection refuses first") {
  Host host;
  host.set_activex_refused(true);
  Raw refused, protected_sheet;
  {
    com::Ptr<IDispatch> objects = com::GetObject(com::GetObject(host.application(), L"ActiveSheet").get(), L"OLEObjects");
    refused = InvokeRaw(objects.get(), L"Add", {{0, com::Variant::Str(L"Shell.Explorer.2")}});
    host.set_sheet_protected(true);
    protected_sheet = InvokeRaw(objects.get(), L"Add", {{0, com::Variant::Str(L"ShockwaveFlash.ShockwaveFlash")}});
    host.set_sheet_protected(false);
    host.set_activex_refused(false);
    com::Ptr<IDispatch> added =
        com::CallObject(objects.get(), L"Add", {com::Arg(L"ClassType", com::Variant::Str(L"Shell.Explorer.2"))});
    // A refused Add takes no number.
    CHECK_WEQ(com::Get(added.get(), L"Name").AsString(), L"Object 1");
  }
  CHECK_EQ(refused.hr, DISP_E_EXCEPTION);
  CHECK_EQ(refused.scode, HRESULT(0x800A03EC));
  CHECK_EQ(refused.wcode, WORD(0));
  CHECK_WEQ(refused.source, L"Microsoft Excel");
  CHECK_WEQ(refused.description, L"Cannot insert object.");
  CHECK_EQ(protected_sheet.scode, HRESULT(0x800A03EC));
  CHECK(HasText(protected_sheet.description, L"protected"));
  std::vector<testhost::Call> adds = host.calls_to(L"OLEObjects.Add");
  REQUIRE_EQ(adds.size(), size_t(3));
  CHECK_WEQ(adds[0].Text(), L"OLEObjects.Add method(ClassType:=\"Shell.Explorer.2\") -> 0x800A03EC");
  CHECK_EQ(adds[2].result, S_OK);
  CHECK_EQ(host.ole_objects().size(), size_t(1));
  CHECK(host.outstanding().empty());
}

TEST_CASE("Shapes.AddPicture takes its seven arguments by name in any order or by position, converted as Excel does") {
  testhost::TempDir dir;
  const std::wstring gif = dir.file(L"动画 a.gif");
  REQUIRE(WriteBytes(gif, pictures::Gif(3, 2)));
  struct Case {
    const char* what;
    std::vector<std::pair<DISPID, com::Variant>> args;
    bool link, save;
    double left, top, width, height;
  };
  com::Variant by_ref_target = com::Variant::R8(379.20000000000005);
  std::vector<Case> cases;
  cases.push_back({"by name, in reverse order, flags as Booleans",
                   {{6, com::Variant::R8(-1)}, {5, com::Variant::R8(-1)}, {4, com::Variant::R8(30.75)},
                    {3, com::Variant::R8(423.0769230769231)}, {2, com::Variant::Bool(true)},
                    {1, com::Variant::Bool(false)}, {0, com::Variant::Str(gif)}},
                   false, true, 423.0769230769231, 30.75, -1, -1});
  cases.push_back({"by position, flags as msoTrue and msoFalse, whole numbers",
                   {{kPositional, com::Variant::Str(gif)}, {kPositional, com::Variant::I4(0)},
                    {kPositional, com::Variant::I4(-1)}, {kPositional, com::Variant::I2(96)},
                    {kPositional, com::Variant::I4(45)}, {kPositional, com::Variant::I4(100)},
                    {kPositional, com::Variant::I2(50)}},
                   false, true, 96, 45, 100, 50});
  cases.push_back({"first by position, the rest by name; flags and numbers as text; a value by reference",
                   {{kPositional, com::Variant::Str(gif)}, {kPositional, com::Variant::Str(L"True")},
                    {2, com::Variant::Str(L"False")}, {6, com::Variant::Str(L"12.5")},
                    {3, com::Variant::ByRef(by_ref_target.ptr())}, {4, com::Variant::R8(0)},
                    {5, com::Variant::R8(7)}},
                   true, false, 379.20000000000005, 0, 7, 12.5});
  Host host;
  {
    com::Ptr<IDispatch> shapes = ShapesOfActiveSheet(host);
    for (Case& c : cases) {
      Raw r = InvokeRaw(shapes.get(), L"AddPicture", std::move(c.args));
      if (!CHECK_EQ(r.hr, S_OK)) testkit::note(std::string(c.what) + ": " + testhost::U8(r.description));
    }
  }
  std::vector<testhost::Picture> p = host.pictures();
  REQUIRE_EQ(p.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    bool ok = CHECK_WEQ(p[i].name, L"Picture " + std::to_wstring(i + 1));
    ok &= CHECK_WEQ(p[i].sheet, L"Sheet1");
    ok &= CHECK_WEQ(p[i].filename, gif);
    ok &= CHECK_EQ(p[i].link_to_file, c.link);
    ok &= CHECK_EQ(p[i].save_with_document, c.save);
    ok &= CHECK_EQ(p[i].left, c.left);
    ok &= CHECK_EQ(p[i].top, c.top);
    ok &= CHECK_EQ(p[i].width, c.width);
    ok &= CHECK_EQ(p[i].height, c.height);
    if (!ok) testkit::note(c.what);
  }
  CHECK_WEQ(host.calls_to(L"Shapes.AddPicture").at(0).Text(),
            L"Shapes.AddPicture method(Height:=R8 -1, Width:=R8 -1, Top:=R8 30.75, Left:=R8 423.0769230769231, "
            L"SaveWithDocument:=True, LinkToFile:=False, Filename:=\"" + gif + L"\")");
  CHECK(host.outstanding().empty());
}

TEST_CASE("Shapes.AddPicture refuses as Excel does: arguments missing, unknown or of the wrong kind, files it cannot "
          "take, a protected sheet, a picture neither linked nor saved, an injected fault") {
  testhost::TempDir dir;
  const std::wstring gif = dir.file(L"a.gif"), text = dir.file(L"a.txt"), open = dir.file(L"open.gif");
  REQUIRE(WriteBytes(gif, pictures::Gif(4, 4, {true, 3})));
  REQUIRE(testhost::WriteFileText(text, "not a picture"));
  REQUIRE(WriteBytes(open, pictures::Gif(4, 4)));
  Host host;
  host.fail({L"Shapes.AddPicture", 9});
  com::Ptr<IDispatch> shapes = ShapesOfActiveSheet(host);
  auto add = [&](std::vector<com::Arg> args) {
    return FailureOf([&] { com::Call(shapes.get(), L"AddPicture", std::move(args)); });
  };
  auto without = [&](const wchar_t* name) {
    std::vector<com::Arg> a = PictureArgs(gif);
    for (auto it = a.begin(); it != a.end(); ++it)
      if (std::wstring(it->name) == name) {
        a.erase(it);
        break;
      }
    return a;
  };
  auto with = [&](const wchar_t* name, com::Variant v, const std::wstring& file) {
    std::vector<com::Arg> a = PictureArgs(file);
    for (com::Arg& arg : a)
      if (std::wstring(arg.name) == name) arg.value = std::move(v);
    return a;
  };
  struct Case {
    const char* what;
    Failure got;
    HRESULT hr;
    const wchar_t* text;  // a part of the description
  };
  std::vector<Case> cases;
  cases.push_back({"Height left out", add(without(L"Height")), DISP_E_PARAMNOTOPTIONAL, L""});
  cases.push_back({"Filename Missing", add(with(L"Filename", com::Variant::Missing(), gif)),
                   DISP_E_PARAMNOTOPTIONAL, L""});
  cases.push_back({"Left not a number", add(with(L"Left", com::Variant::Str(L"left"), gif)), DISP_E_TYPEMISMATCH,
                   L""});
  cases.push_back({"no such file", add(PictureArgs(dir.file(L"gone.gif"))), HRESULT(0x800A03EC), L"wasn't found"});
  cases.push_back({"no such folder", add(PictureArgs(dir.file(L"gone\\a.gif"))), HRESULT(0x800A03EC),
                   L"wasn't found"});
  cases.push_back({"a folder", add(PictureArgs(dir.path())), HRESULT(0x800A03EC), L"cannot be read"});
  cases.push_back({"not a picture", add(PictureArgs(text)), HRESULT(0x800A03EC), L"is not a picture"});
  {
    // A file the caller still has open for writing.
    std::ofstream writing(open.c_str(), std::ios::binary | std::ios::app);
    cases.push_back({"still being written", add(PictureArgs(open)), HRESULT(0x800A03EC), L"cannot be read"});
  }
  cases.push_back({"neither linked nor saved", add(with(L"SaveWithDocument", com::Variant::Bool(false), gif)),
                   HRESULT(0x800A03EC), L"neither linked"});
  host.set_sheet_protected(true);
  cases.push_back({"a protected sheet", add(PictureArgs(gif)), HRESULT(0x800A03EC), L"the sheet is protected"});
  host.set_sheet_protected(false);
  cases.push_back({"the ninth call, made to fail", add(PictureArgs(gif)), HRESULT(0x800A03EC),
                   L"The host refused the call"});
  for (const Case& c : cases) {
    bool ok = CHECK_EQ(c.got.hr, c.hr);
    ok &= CHECK(HasText(c.got.description, c.text));
    // Excel's own refusals say which call failed, then why.
    if (c.hr == HRESULT(0x800A03EC) && !HasText(c.text, L"host"))
      ok &= CHECK(HasText(c.got.description, L"Unable to get the AddPicture property of the Shapes class: "));
    if (!ok) testkit::note(std::string(c.what) + ": " + testhost::U8(c.got.description));
  }
  // An argument name the member lacks, and a named argument's id it lacks.
  CHECK_EQ(add({com::Arg(L"FileName2", com::Variant::Str(gif))}).hr, DISP_E_UNKNOWNNAME);
  CHECK_EQ(InvokeRaw(shapes.get(), L"AddPicture", {{7, com::Variant::Str(gif)}}).hr, DISP_E_PARAMNOTFOUND);
  CHECK(host.pictures().empty());
  // None of them took a number.
  CHECK_EQ(add(PictureArgs(gif)).hr, S_OK);
  REQUIRE_EQ(host.pictures().size(), size_t(1));
  CHECK_WEQ(host.pictures()[0].name, L"Picture 1");
  shapes.reset();
  CHECK(host.outstanding().empty());
}

TEST_CASE("a picture keeps the file's bytes as they were at the call; its shape answers its name and geometry") {
  testhost::TempDir dir;
  const std::wstring gif = dir.file(L"a.gif"), bmp = dir.file(L"b.bmp");
  const pictures::Bytes gif_bytes = pictures::Gif(40, 30, {true, 5}), bmp_bytes = pictures::Bmp(5, 3);
  REQUIRE(WriteBytes(gif, gif_bytes));
  REQUIRE(WriteBytes(bmp, bmp_bytes));
  Host host;
  {
    com::Ptr<IDispatch> sheet = com::GetObject(host.application(), L"ActiveSheet");
    com::Ptr<IDispatch> shapes = com::GetObject(sheet.get(), L"Shapes");
    // Excel numbers objects and pictures of a sheet in one sequence.
    com::CallObject(com::GetObject(sheet.get(), L"OLEObjects").get(), L"Add",
                    {com::Arg(L"ClassType", com::Variant::Str(L"Forms.Label.1"))});
    com::Ptr<IDispatch> first = com::CallObject(shapes.get(), L"AddPicture", PictureArgs(gif, 96, 30.75));
    CHECK(DeleteFileW(gif.c_str()));
    com::Ptr<IDispatch> second =
        com::CallObject(shapes.get(), L"AddPicture", PictureArgs(bmp, 0.1, 0.2, 423.0769230769231, 379.20000000000005));
    CHECK_WEQ(com::Get(first.get(), L"Name").AsString(), L"Picture 2");
    CHECK_EQ(com::Get(first.get(), L"Left").AsDouble(), 96.0);
    CHECK_EQ(com::Get(first.get(), L"Top").AsDouble(), 30.75);
    CHECK_EQ(com::Get(first.get(), L"Width").AsDouble(), -1.0);
    CHECK_EQ(com::Get(first.get(), L"Height").AsDouble(), -1.0);
    CHECK_EQ(com::Get(second.get(), L"Width").AsDouble(), 423.0769230769231);
    CHECK_EQ(com::Get(second.get(), L"Height").AsDouble(), 379.20000000000005);
    CHECK_EQ(com::Get(shapes.get(), L"Count").AsLong(), 2L);
    com::Ptr<IDispatch> by_name = com::GetObject(shapes.get(), L"Item", {com::Variant::Str(L"picture 3")});
    com::Ptr<IDispatch> by_number = com::GetObject(shapes.get(), L"Item", {com::Variant::I4(1)});
    CHECK(by_name.get() == second.get());
    CHECK(by_number.get() == first.get());
    CHECK_EQ(FailureOf([&] { com::Get(shapes.get(), L"Item", {com::Variant::I4(3)}); }).hr, HRESULT(0x800A03EC));
    com::Call(second.get(), L"Select");
    CHECK_WEQ(com::Get(com::GetObject(host.application(), L"Selection").get(), L"Name").AsString(), L"Picture 3");
  }
  std::vector<testhost::Picture> p = host.pictures();
  REQUIRE_EQ(p.size(), size_t(2));
  CHECK(p[0].bytes == gif_bytes);  // the file is gone, the picture is not
  CHECK(p[1].bytes == bmp_bytes);
  CHECK(host.outstanding().empty());
}

TEST_CASE("two sheets: ActiveSheet follows the one made active; each has its own objects, pictures and protection") {
  testhost::TempDir dir;
  const std::wstring gif = dir.file(L"a.gif");
  REQUIRE(WriteBytes(gif, pictures::Gif(2, 2)));
  Host host;
  CHECK_EQ(host.active_sheet(), 1);
  {
    com::Ptr<IDispatch> first = com::GetObject(host.application(), L"ActiveSheet");
    CHECK(!com::Get(first.get(), L"ProtectContents").AsBool());
    com::CallObject(com::GetObject(first.get(), L"Shapes").get(), L"AddPicture", PictureArgs(gif));
    host.set_sheet_protected(true);
    CHECK(com::Get(first.get(), L"ProtectContents").AsBool());

    host.set_active_sheet(2);
    CHECK_EQ(host.active_sheet(), 2);
    com::Ptr<IDispatch> second = com::GetObject(host.application(), L"ActiveSheet");
    CHECK(second.get() != first.get());
    CHECK_WEQ(com::Get(second.get(), L"Name").AsString(), L"Sheet2");
    CHECK_EQ(com::Get(second.get(), L"Index").AsLong(), 2L);
    CHECK(!com::Get(second.get(), L"ProtectContents").AsBool());  // protection stayed with Sheet1
    com::Ptr<IDispatch> shapes = com::GetObject(second.get(), L"Shapes");
    CHECK(shapes.get() != com::GetObject(first.get(), L"Shapes").get());
    CHECK_EQ(com::Get(shapes.get(), L"Count").AsLong(), 0L);
    com::CallObject(shapes.get(), L"AddPicture", PictureArgs(gif));
    com::Ptr<IDispatch> objects = com::GetObject(second.get(), L"OLEObjects");
    com::Ptr<IDispatch> o =
        com::CallObject(objects.get(), L"Add", {com::Arg(L"ClassType", com::Variant::Str(L"Shell.Explorer.2"))});
    CHECK_WEQ(com::Get(o.get(), L"Name").AsString(), L"Object 2");
    CHECK_EQ(com::Get(com::GetObject(first.get(), L"OLEObjects").get(), L"Count").AsLong(), 0L);

    host.set_sheet_protected(true, 2);
    host.set_sheet_protected(false, 1);
    CHECK(com::Get(second.get(), L"ProtectContents").AsBool());
    CHECK(!com::Get(first.get(), L"ProtectContents").AsBool());
    CHECK(HasText(FailureOf([&] { com::Call(shapes.get(), L"AddPicture", PictureArgs(gif)); }).description,
                  L"protected"));
    host.set_active_sheet(1);
    CHECK_WEQ(com::Get(com::GetObject(host.application(), L"ActiveSheet").get(), L"Name").AsString(), L"Sheet1");
  }
  std::vector<testhost::Picture> p = host.pictures();
  REQUIRE_EQ(p.size(), size_t(2));
  CHECK_WEQ(p[0].sheet, L"Sheet1");
  CHECK_WEQ(p[1].sheet, L"Sheet2");
  CHECK_WEQ(p[1].name, L"Picture 1");  // each sheet numbers its own
  REQUIRE_EQ(host.ole_objects().size(), size_t(1));
  CHECK_WEQ(host.ole_objects()[0]->sheet(), L"Sheet2");
  CHECK_EQ(host.calls_to(L"OLEObjects.Add").at(0).object, std::wstring(L"OLEObjects of Sheet2"));
  CHECK(host.outstanding().empty());
}

TEST_CASE("the status bar reads False until a text is put, keeps each value put, and is given back by False") {
  Host host;
  IDispatch* app = host.application();
  com::Variant initial = com::Get(app, L"StatusBar");
  CHECK_EQ(initial.vt(), VARTYPE(VT_BOOL));
  CHECK(!initial.AsBool());
  com::Put(app, L"StatusBar", com::Variant::Str(L"正在转换 10%"));
  CHECK_WEQ(com::Get(app, L"StatusBar").AsString(), L"正在转换 10%");
  CHECK_WEQ(host.status_bar().value_or(L"(Excel's)"), L"正在转换 10%");
  com::Put(app, L"StatusBar", com::Variant::I4(50));
  com::Put(app, L"StatusBar", com::Variant::Str(L""));
  com::Variant flag = com::Variant::Bool(false);
  com::Put(app, L"StatusBar", com::Variant::ByRef(flag.ptr()));
  com::Variant after = com::Get(app, L"StatusBar");
  CHECK_EQ(after.vt(), VARTYPE(VT_BOOL));
  CHECK(!host.status_bar().has_value());
  std::vector<std::optional<std::wstring>> expected = {std::wstring(L"正在转换 10%"), std::wstring(L"50"),
                                                       std::wstring(), std::nullopt};
  CHECK(host.status_bar_history() == expected);
  CHECK_WEQ(host.calls_to(L"Application.StatusBar").at(1).Text(), L"Application.StatusBar put(\"正在转换 10%\")");
  CHECK(host.outstanding().empty());
}

TEST_CASE("what runs once the status bar shows a text comes through the message queue only; it can press Esc and "
          "switch the sheet") {
  Host host;
  int ran = 0;
  bool posted = false;
  host.run_when_status_bar_set([&] {
    ++ran;
    posted = testhost::post_escape();
    host.set_active_sheet(2);
  });
  IDispatch* app = host.application();
  GetAsyncKeyState(VK_ESCAPE);  // forget earlier presses
  com::Put(app, L"StatusBar", com::Variant::Bool(false));
  ProcessMessages();
  CHECK_EQ(ran, 0);  // a put of False is no text
  com::Put(app, L"StatusBar", com::Variant::Str(L"1%"));
  CHECK_EQ(ran, 0);  // not from inside the call
  int escapes = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) ++escapes;
    DispatchMessageW(&msg);
  }
  CHECK_EQ(ran, 1);
  CHECK(posted);
  CHECK_EQ(escapes, 1);
  CHECK((GetAsyncKeyState(VK_ESCAPE) & 1) != 0);
  CHECK_EQ(host.active_sheet(), 2);
  com::Put(app, L"StatusBar", com::Variant::Str(L"2%"));
  ProcessMessages();
  CHECK_EQ(ran, 1);  // once only
}
