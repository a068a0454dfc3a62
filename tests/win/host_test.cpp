// The substitute host itself: it must behave as Excel does where the add-in relies
// on it, or the add-in's tests prove nothing.
#include <objbase.h>

#include <thread>

#include "com/bstr.h"
#include "com/call.h"
#include "com/handles.h"
#include "com/office.h"
#include "testhost/fixture.h"

using testhost::Host;
using testhost::U8;

namespace {

// A minimal event sink offering one event interface by IID.
class Sink : public IDispatch {
 public:
  explicit Sink(const IID& events) : events_(events) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Besides the two basic interfaces only the IID given at construction is accepted. Refusing
    // the others is what lets a test see a failed connection.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != events_) return E_NOINTERFACE;
    *out = this;
    // The caller receives a reference of its own and has to release it.
    AddRef();
    return S_OK;
  }
  // Counts without ever deleting, because the tests keep their sinks on the stack. The count
  // starts at 1, so a value of 1 afterwards means that every reference taken was given back.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
    last_id = id;
    args = dp->cArgs;
    // Arguments arrive in reverse order: with two of them, rgvarg[1] is the first and rgvarg[0]
    // the last, where Excel puts its Boolean by reference. Events with another number of arguments
    // leave both fields as they were.
    if (dp->cArgs == 2) {
      first = testhost::VariantText(dp->rgvarg[1]);
      by_ref_bool = dp->rgvarg[0].vt == (VT_BYREF | VT_BOOL);
    }
    return S_OK;
  }
  long refs = 1;
  DISPID last_id = 0;
  UINT args = 0;
  std::wstring first;
  bool by_ref_bool = false;

 private:
  // A copy, so the sink does not depend on the lifetime of the IID it was given.
  IID events_;
};

}  // namespace

TEST_CASE("the worksheet menu bar holds Excel's menus, and a pop-up added before 3 becomes the third") {
  Host host(L"11.0");
  {
    // Asked for in lower case on purpose or not, the name must be found, since Automation names
    // ignore case.
    com::Ptr<IDispatch> bars = com::GetObject(host.application(), L"commandbars");
    com::Ptr<IDispatch> bar = com::GetObject(bars.get(), L"Item", {com::Variant::I4(1)});
    com::Ptr<IDispatch> controls = com::GetObject(bar.get(), L"Controls");
    // The arguments are positional: type 10 is a pop-up, two are left out, 3 is the place to
    // insert before, and True makes the control temporary. The last one is what popup->temporary()
    // reads back below.
    com::Ptr<IDispatch> popup = com::CallObject(
        controls.get(), L"Add",
        {com::Variant::I4(10), com::Variant::Missing(), com::Variant::Missing(), com::Variant::I4(3),
         com::Variant::Bool(true)});
    com::Put(popup.get(), L"Caption", com::Variant::Str(L"Tessaly"));
    com::Ptr<IDispatch> inner = com::GetObject(popup.get(), L"Controls");
    com::Ptr<IDispatch> button = com::CallObject(inner.get(), L"Add", {com::Arg(L"Type", com::Variant::I4(1))});
    com::Put(button.get(), L"FaceId", com::Variant::I4(80));
    // A pop-up has no style: Excel refuses the property.
    bool refused = false;
    try {
      com::Put(popup.get(), L"Style", com::Variant::I4(3));
    } catch (const com::Error& e) {
      refused = e.hr() == DISP_E_UNKNOWNNAME;
    }
    CHECK(refused);
  }
  std::vector<std::wstring> captions;
  for (testhost::Control* c : host.menu_bar()) captions.push_back(c->caption());
  // "Tessaly" takes the third place and "&View" moves to the fourth; the other menus keep their
  // order.
  std::vector<std::wstring> expected = {L"&File", L"&Edit", L"Tessaly", L"&View", L"&Insert", L"F&ormat",
                                        L"&Tools", L"&Data", L"&Window", L"&Help"};
  CHECK(captions == expected);
  testhost::Control* popup = host.menu_bar()[2];
  CHECK(popup->temporary());
  REQUIRE_EQ(popup->children().size(), size_t(1));
  // value_or turns a face that was not set into 0, so the check fails with a plain number and does
  // not throw.
  CHECK_EQ(popup->children()[0]->face_id().value_or(0), 80L);
  // A style nobody has set is absent, which differs from a style of 0.
  CHECK(!popup->children()[0]->style().has_value());
  CHECK(host.outstanding().empty());
}

TEST_CASE("the journal shows every call with its arguments, and faults strike the chosen occurrence") {
  Host host;
  // Only the second reading is to fail. The first and the third must succeed, which shows that a
  // fault is spent once it has struck.
  host.fail({L"Application.Version", 2});
  // The third value chooses the error code; the fault above leaves it out and gets
  // DISP_E_EXCEPTION, together with a description.
  host.fail({L"CommandBars.Item", 1, E_OUTOFMEMORY});
  CHECK_WEQ(com::Get(host.application(), L"Version").AsString(), L"12.0");
  std::wstring description;
  try {
    com::Get(host.application(), L"Version");
  } catch (const com::Error& e) {
    description = e.description();
  }
  CHECK_WEQ(description, L"The host refused the call");
  CHECK_WEQ(com::Get(host.application(), L"Version").AsString(), L"12.0");

  HRESULT hr = S_OK;
  try {
    com::Ptr<IDispatch> bars = com::GetObject(host.application(), L"CommandBars");
    com::GetObject(bars.get(), L"Item", {com::Variant::I4(1)});
  } catch (const com::Error& e) {
    hr = e.hr();
  }
  CHECK_EQ(hr, E_OUTOFMEMORY);

  // The refused reading is in the list as well: a call is recorded whether or not it succeeds.
  std::vector<testhost::Call> v = host.calls_to(L"Application.Version");
  REQUIRE_EQ(v.size(), size_t(3));
  CHECK_WEQ(v[0].Text(), L"Application.Version get()");
  CHECK_EQ(v[0].lcid, LCID(1033));
  CHECK_EQ(v[1].result, DISP_E_EXCEPTION);
  {
    com::Ptr<IDispatch> sheet = com::GetObject(host.application(), L"ActiveSheet");
    com::Ptr<IDispatch> objs = com::GetObject(sheet.get(), L"OLEObjects");
    com::CallObject(objs.get(), L"Add",
                    {com::Arg(L"ClassType", com::Variant::Str(L"ShockwaveFlash.ShockwaveFlash.10")),
                     com::Arg(L"Width", com::Variant::R8(50))});
  }
  // The whole number 50 is written without decimals, and the R8 in front tells that it was passed
  // as a double all the same.
  CHECK_WEQ(host.calls_to(L"OLEObjects.Add").at(0).Text(),
            L"OLEObjects.Add method(ClassType:=\"ShockwaveFlash.ShockwaveFlash.10\", Width:=R8 50)");
  CHECK(host.outstanding().empty());
}

TEST_CASE("events reach sinks as Excel raises them; a sink without the event interface is refused") {
  Host host(L"11.0");
  // The second sink claims only IDispatch, so it cannot hand out the event interface and must be
  // turned down.
  Sink app_sink(office::DIID_AppEvents), wrong(IID_IDispatch);
  testhost::EventResult closed;
  {
    // The connection lasts as long as the cookie. When the block ends, the host must have dropped
    // its sink and released its reference, which the counts after the block confirm.
    com::AdviseCookie cookie = com::AdviseCookie::Advise(host.application(), office::DIID_AppEvents, &app_sink);
    CHECK_EQ(host.application_sinks(), 1);
    // Raised while the sink is connected; the result is kept outside the block so it can be
    // checked after the connection is gone.
    closed = host.CloseWorkbook(L"Book1.xls");
    bool refused = false;
    try {
      com::AdviseCookie::Advise(host.application(), office::DIID_AppEvents, &wrong);
    } catch (const com::Error&) {
      refused = true;
    }
    CHECK(refused);
  }
  CHECK_EQ(closed.sinks, 1);
  // The identifier of Excel's WorkbookBeforeClose event. It carries the workbook and a Cancel flag
  // by reference, which is why the sink fills both of its two-argument fields.
  CHECK_EQ(app_sink.last_id, DISPID(0x622));
  CHECK_WEQ(app_sink.first, L"Object");
  CHECK(app_sink.by_ref_bool);
  // The sink leaves the flag alone, so closing is not cancelled.
  CHECK(!closed.cancel);
  CHECK_EQ(app_sink.refs, 1L);
  CHECK_EQ(host.application_sinks(), 0);

  // Events the add-in has no use for come on the same connection.
  Sink any(office::DIID_AppEvents);
  {
    com::AdviseCookie cookie = com::AdviseCookie::Advise(host.application(), office::DIID_AppEvents, &any);
    CHECK_EQ(host.NewWorkbook(L"Book2").sinks, 1);
  }
  // The NewWorkbook event, with the workbook as its only argument.
  CHECK_EQ(any.last_id, DISPID(0x61D));
  CHECK_EQ(any.args, 1u);
  CHECK_EQ(any.refs, 1L);

  Sink click(office::DIID_CommandBarButtonEvents);
  testhost::Control* button = nullptr;
  {
    com::Ptr<IDispatch> bar = com::GetObject(com::GetObject(host.application(), L"CommandBars").get(), L"Item",
                                             {com::Variant::I4(1)});
    // Add without arguments must give a button, for the next line looks the control up among the
    // added buttons.
    com::Ptr<IDispatch> b = com::CallObject(com::GetObject(bar.get(), L"Controls").get(), L"Add");
    button = host.added_buttons().at(0);
    com::AdviseCookie cookie = com::AdviseCookie::Advise(b.get(), office::DIID_CommandBarButtonEvents, &click);
    // The click comes from the host's side, as if the user had pressed the button, and reports how
    // many sinks it reached.
    CHECK_EQ(host.Click(button).sinks, 1);
  }
  // The button's Click event. Its first argument is the button object itself, recorded as
  // "Object".
  CHECK_EQ(click.last_id, DISPID(1));
  CHECK_WEQ(click.first, L"Object");
  CHECK(host.outstanding().empty());
}

TEST_CASE("a release too many is recorded, not carried out") {
  Host host;
  // The pointer is borrowed: application() gives the caller no reference to release.
  IDispatch* app = host.application();
  app->AddRef();
  app->Release();
  // The first Release matches the AddRef, and this one has no partner. The host must survive it,
  // since it is still questioned below.
  app->Release();
  std::vector<testhost::Outstanding> o = host.outstanding();
  REQUIRE_EQ(o.size(), size_t(1));
  CHECK_WEQ(o[0].name, L"Application");
  CHECK_EQ(o[0].double_releases, 1);
}

TEST_CASE("the recording player journals its calls, fills the frame size and fails on request") {
  testhost::RecordingPlayer player(fixture::PlayerModule());
  REQUIRE(player.ok());
  // The size is set before the object exists and is handed out when ReadSWFHeader fills the
  // caller's variants.
  player.SetHeader(12000, 9000);
  try {
    com::Ptr<IDispatch> p = com::CreateByProgId(L"Reelix.CoReelix");
    CHECK_EQ(player.live(), 1L);
    com::Bstr path(L"c:\\wren.swf");
    // A string by reference needs the address of a BSTR variable. This one holds the same pointer
    // as path, which stays the owner, so path must outlive the call.
    BSTR raw = path.get();
    com::Variant w, h;
    // Both variants are Empty when the call begins, and the journal shows them so. The sizes
    // appear in them only afterwards.
    com::Call(p.get(), L"ReadSWFHeader",
              {com::Variant::ByRefBstr(&raw), com::Variant::ByRef(w.ptr()), com::Variant::ByRef(h.ptr())});
    CHECK_EQ(w.AsLong(), 12000L);
    CHECK_EQ(h.AsLong(), 9000L);
    com::Call(p.get(), L"PlayFlash", {com::Variant::I2(0), com::Variant::Str(L"C:\\wren.swf")});
    // Strikes the first CloseFlash. The call is still journalled, so the expected list below
    // contains it.
    player.FailCall(L"CloseFlash", 1, DISP_E_EXCEPTION);
    bool failed = false;
    try {
      com::Call(p.get(), L"CloseFlash");
    } catch (const com::Error& e) {
      failed = !e.description().empty();
    }
    CHECK(failed);
  } catch (const com::Error& e) {
    // An unexpected error is reported as a failure with its text, and the checks after the block
    // still run.
    testkit::fail(__FILE__, __LINE__, U8(e.description()));
  }
  // The pointer was released at the end of the try block, so no instance may be left.
  CHECK_EQ(player.live(), 0L);
  std::vector<std::wstring> expected = {L"ReadSWFHeader(ByRef \"c:\\wren.swf\", ByRef Empty, ByRef Empty)",
                                        L"PlayFlash(I2 0, \"C:\\wren.swf\")", L"CloseFlash()"};
  CHECK(player.journal() == expected);
  // From here on creation itself fails, as on a machine where the class is not registered.
  player.FailCreate(REGDB_E_CLASSNOTREG);
  bool refused = false;
  try {
    com::CreateByProgId(L"Reelix.CoReelix");
  } catch (const com::Error& e) {
    refused = e.hr() == REGDB_E_CLASSNOTREG;
  }
  CHECK(refused);
}

TEST_CASE("the message-box recorder takes over a module's MessageBoxW import and gives it back") {
  HMODULE self = GetModuleHandleW(nullptr);
  // The address of the slot in the module's import table, through which its calls to MessageBoxW
  // go. It is null when the module does not import the function, hence the REQUIRE before it is
  // read.
  void** slot = testhost::FindImport(self, "user32.dll", "MessageBoxW");
  REQUIRE(slot != nullptr);
  void* before = *slot;
  {
    testhost::MessageBoxRecorder rec(self, IDNO);
    REQUIRE(rec.patched());
    // Style 64 offers only an OK button, so the answer IDNO can come only from the recorder. No
    // box appears and the test does not wait for a user.
    CHECK_EQ(MessageBoxW(nullptr, L"文件不完整,请重装安装!", L"友情提示", 64), IDNO);
    REQUIRE_EQ(rec.boxes().size(), size_t(1));
    CHECK_WEQ(rec.boxes()[0].title, L"友情提示");
    CHECK_EQ(rec.boxes()[0].style, UINT(64));
  }
  // The recorder is gone at the end of the block and must have put the original pointer back, or
  // later calls would go through a dead object.
  CHECK(*slot == before);
}

TEST_CASE("ribbon tags are read in order with their attributes") {
  // The text is a fragment: customUI is not closed, and there are blanks before two of the closing
  // brackets. A self-closing tag gives one element, and an end tag gives one of its own whose name
  // starts with a slash, four in all.
  std::vector<testhost::XmlElement> t =
      testhost::ParseTags(L"<customUI xmlns=\"x\" ><group id=\"G\" label=\"\"><button id=\"B\" onAction=\"特效一s\" /></group >");
  REQUIRE_EQ(t.size(), size_t(4));
  CHECK_WEQ(t[1].attribute(L"label"), L"");
  CHECK_WEQ(t[2].name, L"button");
  CHECK_WEQ(t[2].attribute(L"onAction"), L"特效一s");
  CHECK_WEQ(t[3].name, L"/group");
}

TEST_CASE("the active sheet embeds objects by named arguments; the selection and the collection find them by name") {
  Host host;
  // Top and Left differ, so a mix-up of the two would show in the readings below.
  host.set_active_cell(45.0, 120.5);
  host.set_open_filename(std::wstring(L"C:\\movies\\clip.swf"));
  {
    IDispatch* app = host.application();
    CHECK_WEQ(com::Call(app, L"GetOpenFilename", {com::Arg(L"FileFilter", com::Variant::Str(L"Flash 动画 (*.swf), *.swf"))})
                  .AsString(),
              L"C:\\movies\\clip.swf");
    com::Ptr<IDispatch> cell = com::GetObject(app, L"ActiveCell");
    CHECK_EQ(com::Get(cell.get(), L"Top").AsDouble(), 45.0);
    CHECK_EQ(com::Get(cell.get(), L"Left").AsDouble(), 120.5);
    com::Ptr<IDispatch> sheet = com::GetObject(app, L"ActiveSheet");
    com::Ptr<IDispatch> objects = com::GetObject(sheet.get(), L"OLEObjects");
    com::Ptr<IDispatch> added = com::CallObject(
        objects.get(), L"Add",
        {com::Arg(L"ClassType", com::Variant::Str(L"ShockwaveFlash.ShockwaveFlash.10")),
         com::Arg(L"Link", com::Variant::Bool(false)), com::Arg(L"Top", com::Variant::R8(45.0)),
         com::Arg(L"Left", com::Variant::R8(120.5))});
    com::Call(added.get(), L"Select");
    std::wstring name = com::Get(com::GetObject(app, L"Selection").get(), L"Name").AsString();
    CHECK_WEQ(name, L"Object 1");
    com::Ptr<IDispatch> found = com::GetObject(sheet.get(), L"OLEObjects", {com::Variant::Str(name)});
    // The same interface pointer, not just an object of the same name: both ways lead to the one
    // object on the sheet.
    CHECK(found.get() == added.get());
    com::Put(found.get(), L"Visible", com::Variant::Bool(true));
    com::Ptr<IDispatch> flash = com::GetObject(found.get(), L"Object");
    // Set on the control inside, not on the OLEObject around it; Visible above belongs to the
    // outer object.
    com::Put(flash.get(), L"Movie", com::Variant::Str(L"C:\\movies\\clip.swf"));
  }
  // Without a file name the dialog answers the Boolean False, as Excel does on Cancel. Read as a
  // string it becomes "False", so a caller that asks only for text cannot tell it from a file of
  // that name.
  host.set_open_filename(std::nullopt);
  CHECK_WEQ(com::Call(host.application(), L"GetOpenFilename").AsString(), L"False");
  REQUIRE_EQ(host.ole_objects().size(), size_t(1));
  testhost::OleObject* o = host.ole_objects()[0];
  CHECK(o->visible());
  // The value is kept in the journal's form, with the quotation marks around a string.
  CHECK_WEQ(o->control_property(L"Movie"), L"\"C:\\movies\\clip.swf\"");
  CHECK(host.outstanding().empty());
}

TEST_CASE("every call records the thread it came in on; the calls off the host's thread are listed") {
  Host host;
  CHECK_EQ(host.thread(), GetCurrentThreadId());
  com::Get(host.application(), L"Version");
  DWORD other = 0;
  std::thread([&] {
    other = GetCurrentThreadId();
    com::Get(host.application(), L"Name");
  }).join();
  std::vector<testhost::Call> off = host.calls_off_thread();
  REQUIRE_EQ(off.size(), size_t(1));
  CHECK_WEQ(off[0].Text(), L"Application.Name get()");
  CHECK_EQ(off[0].thread, other);
  CHECK_EQ(host.calls_to(L"Application.Version").at(0).thread, GetCurrentThreadId());
  CHECK(host.outstanding().empty());
}
