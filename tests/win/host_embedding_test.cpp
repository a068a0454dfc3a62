// The substitute host's embedded controls: they must behave as Excel's do where
// the insertion commands rely on them, or the commands' tests prove nothing.
#include "com/call.h"
#include "testhost/fixture.h"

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
