// Registration, connection and disconnection of the add-in, its ribbon XML, and the
// workbook-close sink.
#include <algorithm>

#include "com/bstr.h"
#include "com/call.h"
#include "com/handles.h"
#include "tessaly_version.h"
#include "testhost/fixture.h"

using fixture::Installation;
using fixture::Session;
using testhost::Outcome;

namespace {

// The identifiers are spelled out here rather than taken from the module, so a module built with
// other ids fails these tests. They keep their braces because the same text serves as a registry
// key name and as input to CLSIDFromString.
const wchar_t kConnectClsid[] = L"{6E1B7C21-3F4A-4C8E-9B21-5A7D0C3E8F01}";
const wchar_t kEventsClsid[] = L"{6E1B7C23-3F4A-4C8E-9B21-5A7D0C3E8F01}";
const wchar_t kLibid[] = L"{6E1B7C20-3F4A-4C8E-9B21-5A7D0C3E8F01}";
const wchar_t kAddinKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\Corvane.Connect";

// The path is relative, so the same text is looked up under HKEY_LOCAL_MACHINE for a machine-wide
// registration and under HKEY_CURRENT_USER for a per-user one.
std::wstring Classes(const std::wstring& rest) { return L"Software\\Classes\\" + rest; }

// The group label expected once a connection has got as far as setting it. The cases that ask for
// the XML before that point compare with an empty label instead.
std::wstring Today() { return fixture::TodayLabelDate() + fixture::kAnnouncement; }

}  // namespace

// Runs register, inspect, unregister, inspect once per scope. The classes follow the scope, while
// the add-in key is expected under HKEY_CURRENT_USER in both.
TEST_CASE("registration writes the classes and the add-in key in each scope; unregistration removes them") {
  fixture::RequireAddin();
  struct Mode {
    const wchar_t* args;
    // `root` is the hive that must receive the classes; `other` is the one where Connect's CLSID
    // must not turn up.
    HKEY root, other;
  } modes[] = {{L"/s", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}, {L"/s /n /i:user", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}};
  for (const Mode& m : modes) {
    testkit::note("regsvr32 " + testhost::U8(m.args));
    testhost::TempDir dir;
    std::wstring module = dir.file(L"Tessaly.dll");
    // Another add-in beside ours must survive our unregistration.
    const std::wstring other = L"Software\\Microsoft\\Office\\Excel\\Addins\\Other.Addin";
    com::RegKey::Create(HKEY_CURRENT_USER, other).SetDword(L"LoadBehavior", 2);
    // Registering a copy in a temporary directory makes the InprocServer32 check meaningful: the
    // path written must be that of the very file handed to regsvr32.
    REQUIRE(testhost::CopyInto(fixture::AddinModule(), module));
    REQUIRE_EQ(testhost::Regsvr32(m.args, module), 0);

    std::wstring s;
    CHECK(testhost::ReadString(m.root, Classes(std::wstring(L"CLSID\\") + kConnectClsid + L"\\InprocServer32"), nullptr, s));
    CHECK_EQ(testhost::U8(s), testhost::U8(module));
    CHECK(testhost::ReadString(m.root, Classes(L"Corvane.Connect\\CLSID"), nullptr, s));
    CHECK_WEQ(s, kConnectClsid);
    CHECK(testhost::ReadString(m.root, Classes(L"Corvane.cbEvents\\CLSID"), nullptr, s));
    CHECK_WEQ(s, kEventsClsid);
    CHECK(testhost::ReadString(m.root, Classes(std::wstring(L"TypeLib\\") + kLibid + L"\\1.0"), nullptr, s));
    CHECK_WEQ(s, L"Tessaly工具箱");
    CHECK(!testhost::KeyExists(m.other, Classes(std::wstring(L"CLSID\\") + kConnectClsid)));
    CHECK(testhost::ReadString(HKEY_CURRENT_USER, kAddinKey, L"FriendlyName", s));
    CHECK_WEQ(s, L"Corvane工具");
    CHECK(testhost::ReadString(HKEY_CURRENT_USER, kAddinKey, L"Description", s));
    CHECK_WEQ(s, L"Corvane工具");
    DWORD load = 0;
    CHECK(testhost::ReadDword(HKEY_CURRENT_USER, kAddinKey, L"LoadBehavior", load));
    CHECK_EQ(load, DWORD(3));

    // The registration's own switches are kept, so the undo acts on the same scope: the second
    // mode runs "/u /s /n /i:user".
    std::wstring undo = std::wstring(L"/u ") + m.args;
    CHECK_EQ(testhost::Regsvr32(undo, module), 0);
    // The parent keys are checked, not just the values read above: for the type library that is
    // the whole libid key, so a leftover empty key above "1.0" would also fail.
    for (const std::wstring& key :
         {Classes(std::wstring(L"CLSID\\") + kConnectClsid), Classes(std::wstring(L"CLSID\\") + kEventsClsid),
          Classes(L"Corvane.Connect"), Classes(L"Corvane.cbEvents"), Classes(std::wstring(L"TypeLib\\") + kLibid),
          Classes(L"Interface\\{6E1B7C22-3F4A-4C8E-9B21-5A7D0C3E8F01}")})
      CHECK(!testhost::KeyExists(m.root, key));
    CHECK(!testhost::KeyExists(HKEY_CURRENT_USER, kAddinKey));
    CHECK_EQ(testhost::Regsvr32(undo, module), 0);  // already gone: still success
    CHECK(testhost::KeyExists(HKEY_CURRENT_USER, other));
    // The neighbouring key belongs to this test, so it is removed by hand; the next mode creates
    // it afresh.
    com::DeleteKeyTree(HKEY_CURRENT_USER, other);
  }
}

TEST_CASE("the ribbon XML is exact, carries today's label and is the same for every RibbonID") {
  fixture::RequireAddin();
  Installation inst;
  Session s;
  REQUIRE(s.Start().ok());
  CHECK_WEQ(s.addin.ribbon_xml(), fixture::ExpectedRibbon(Today()));
  // An empty id, a real one and a made-up one must all give the text cached by the fixture, which
  // shows that the id has no influence on the result.
  for (const wchar_t* id : {L"", L"Microsoft.Excel.Chart", L"anything at all"}) {
    std::wstring xml;
    CHECK(s.addin.GetCustomUI(id, xml).ok());
    CHECK_WEQ(xml, s.addin.ribbon_xml());
    // The same through _Connect's own members, by name.
    com::Variant by_name;
    VARIANT arg;
    arg.vt = VT_BSTR;
    com::Bstr text(id);
    // `arg` merely borrows the string: `text` owns it and frees it, so `arg` must not be cleared
    // and `text` has to outlive the call.
    arg.bstrVal = text.get();
    CHECK(s.addin.CallByName(L"IRibbonExtensibility_GetCustomUI", {arg}, &by_name).ok());
    CHECK_WEQ(by_name.AsString(), s.addin.ribbon_xml());
  }
  com::Variant built;
  CHECK(s.addin.CallByName(L"GetRibbonXML", {}, &built).ok());
  CHECK_WEQ(built.AsString(), s.addin.ribbon_xml());
  // Asked for the host's version with the locale 1033, once.
  std::vector<testhost::Call> v = s.host.calls_to(L"Application.Version");
  // The count covers the whole session, so building the XML repeatedly above must not have read
  // the version again. It is required, not just checked, because v[0] is read next.
  REQUIRE_EQ(v.size(), size_t(1));
  CHECK_EQ(v[0].lcid, LCID(1033));
  s.End();
}

TEST_CASE("asked before the connection, the ribbon's group label is empty") {
  fixture::RequireAddin();
  Installation inst;
  Session s;
  // Load without Start gives an add-in that can answer for its ribbon but has not been connected
  // to the host, hence the empty label and the empty journal.
  REQUIRE(s.addin.Load().ok());
  std::wstring xml;
  CHECK(s.addin.GetCustomUI(L"Microsoft.Excel.Workbook", xml).ok());
  CHECK_WEQ(xml, fixture::ExpectedRibbon(L""));
  CHECK(s.host.journal().empty());
  s.End();
}

// The boundary lies at 12, and the comparison has to be numeric: as text, "9.0" would sort after
// "12.0" and lose its menu.
TEST_CASE("the host's version decides between ribbon and classic menu; a version that is no number fails") {
  fixture::RequireAddin();
  Installation inst;
  struct Case {
    const wchar_t* version;
    bool connects, menu;
  } cases[] = {{L"12.0", true, false}, {L"12", true, false}, {L"14.0", true, false},
               {L"11.0", true, true},  {L"9.0", true, true}, {L"no number", false, false}};
  for (const Case& c : cases) {
    testkit::note("version " + testhost::U8(c.version));
    Session s(c.version);
    Outcome o = s.Start();
    CHECK_EQ(o.ok(), c.connects);
    // The host's own bar has 9 entries and the classic menu adds one. The failing version must
    // leave it at 9, so no half-built menu remains.
    CHECK_EQ(s.host.menu_bar().size(), size_t(c.menu ? 10 : 9));
    CHECK_EQ(s.host.application_sinks(), 1);  // the sink listens even when the version fails
    std::wstring xml;
    CHECK(s.addin.GetCustomUI(L"", xml).ok());
    // Today's label is expected for the failing version too, so the label has to be set before the
    // version can stop the connection.
    CHECK_WEQ(xml, fixture::ExpectedRibbon(Today()));
    s.End();
  }
}

TEST_CASE("a host object that is not Excel's Application fails the connection before anything is done") {
  fixture::RequireAddin();
  Installation inst;
  // Version 11.0 is the one that would get a classic menu, so a bar still at 9 entries shows that
  // the connection stopped before reaching that step.
  Session s(L"11.0");
  s.host.set_excel_interface(false);
  Outcome o = s.Start();
  CHECK_EQ(o.hr, E_NOINTERFACE);
  CHECK_EQ(s.host.application_sinks(), 0);
  CHECK_EQ(s.host.menu_bar().size(), size_t(9));
  CHECK(s.host.journal().empty());
  std::wstring xml;
  s.addin.GetCustomUI(L"", xml);
  CHECK_WEQ(xml, fixture::ExpectedRibbon(L""));
  s.End();
}

TEST_CASE("a second connection adds a second menu and points the same sink at the application again") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"11.0");
  com::Ptr<IDispatch> connect;
  s.addin.addin()->QueryInterface(IID_IDispatch, connect.put_void());
  REQUIRE(connect);
  // This reference is held across the second connection. Without it a released sink's address
  // could be reused, and the pointer comparison below could pass for a different object.
  com::Ptr<IDispatch> first_sink = com::GetObject(connect.get(), L"Xlb");
  {
    // Connect keeps the application, and the sink listens to that same object.
    com::Ptr<IUnknown> app = com::Ptr<IDispatch>(s.host.application()).try_query<IUnknown>(IID_IUnknown);
    // COM guarantees a stable pointer per object for IUnknown alone, so all three are brought to
    // that interface before their addresses are compared.
    com::Ptr<IUnknown> kept = com::GetObject(connect.get(), L"xlapp").try_query<IUnknown>(IID_IUnknown);
    com::Ptr<IUnknown> heard = com::GetObject(first_sink.get(), L"xlApp2").try_query<IUnknown>(IID_IUnknown);
    CHECK(kept.get() == app.get());
    CHECK(heard.get() == app.get());
  }
  REQUIRE(s.addin.Connect().ok());
  com::Ptr<IDispatch> second_sink = com::GetObject(connect.get(), L"Xlb");
  CHECK(first_sink.get() == second_sink.get());

  std::vector<testhost::Control*> bar = s.host.menu_bar();
  // 9 entries of the host plus one menu per connection make 11; the two menus stand side by side
  // at indexes 2 and 3.
  REQUIRE_EQ(bar.size(), size_t(11));
  CHECK_WEQ(bar[2]->caption(), L"Tessaly");
  CHECK_WEQ(bar[3]->caption(), L"Tessaly");
  CHECK_EQ(bar[2]->children().size(), bar[3]->children().size());

  std::vector<testhost::Call> advised = s.host.calls_to(L"Application.Advise");
  // Two Advise calls are journalled, yet one sink is left listening below, so the second
  // connection must replace the first rather than add to it. Otherwise one workbook close would
  // reach the sink twice.
  REQUIRE_EQ(advised.size(), size_t(2));
  CHECK_WEQ(advised[0].args.at(1), advised[1].args.at(1));  // the same sink object
  CHECK_EQ(s.host.application_sinks(), 1);
  // One connection: one close, one CloseFlash.
  CHECK_EQ(s.host.CloseWorkbook(L"Book1").sinks, 1);
  CHECK_EQ(s.player.journal().size(), size_t(1));
  // The test's own references go before the session ends, as they would keep the sink and Connect
  // alive beyond the host's release of the add-in.
  first_sink.reset();
  second_sink.reset();
  connect.reset();
  s.End();
}

TEST_CASE("every workbook close closes the overlay when the player's file is there, and never cancels") {
  fixture::RequireAddin();
  fixture::RecordedSession s;
  for (const wchar_t* book : {L"Book1", L"Book2", L"Budget.xls"}) {
    testhost::EventResult r = s.host.CloseWorkbook(book);
    CHECK_EQ(r.sinks, 1);
    CHECK_EQ(r.hr, S_OK);
    CHECK(!r.cancel);
  }
  CHECK(s.player.journal() == std::vector<std::wstring>(3, L"CloseFlash()"));
  // Three closes create three players and none stays alive: each close makes its own, calls
  // CloseFlash and lets it go.
  CHECK_EQ(s.player.created(), 3L);
  CHECK_EQ(s.player.live(), 0L);

  // Takes away the file whose presence decides whether a close touches the player. The counters
  // are then reset, so the zero below speaks for the fourth close alone.
  s.inst.Remove(L"wren.dll");
  s.player.Reset();
  testhost::EventResult r = s.host.CloseWorkbook(L"Book4");
  CHECK_EQ(r.hr, S_OK);
  CHECK(!r.cancel);
  CHECK_EQ(s.player.created(), 0L);
  CHECK(s.messages().empty());
  s.End();
}

TEST_CASE("with the player's file there but no player registered, a workbook close fails back to the host") {
  fixture::RequireAddin();
  // With a real player registered the creation could succeed, and the failure this case is about
  // would not occur.
  if (testhost::ProgIdResolves(L"Reelix.CoReelix")) SKIP("a player is registered in this prefix");
  Installation inst;
  Session s;
  REQUIRE(s.Start().ok());
  testhost::EventResult r = s.host.CloseWorkbook(L"Book1");
  CHECK_EQ(r.sinks, 1);
  // The exact code is left open; what matters is that the failure reaches the host as an HRESULT,
  // with neither a message shown nor the close cancelled.
  CHECK(FAILED(r.hr));
  CHECK(!r.cancel);
  CHECK(s.messages().empty());
  s.End();
}

TEST_CASE("disconnecting undoes nothing: the menu stays and the sink listens until the add-in is released") {
  fixture::RequireAddin();
  fixture::RecordedSession s(L"11.0");
  // The journal already holds the calls of the connection, so its length is noted here and
  // compared after disconnecting.
  size_t calls = s.host.journal().size();
  CHECK(s.addin.Disconnect().ok());
  CHECK_EQ(s.host.journal().size(), calls);  // no host call at all
  CHECK_EQ(s.host.menu_bar().size(), size_t(10));
  CHECK_EQ(s.host.application_sinks(), 1);
  CHECK_EQ(s.host.CloseWorkbook(L"Book1").hr, S_OK);
  CHECK(s.host.calls_to(L"Workbook.Name").empty());  // Wb is not read
  CHECK(s.player.journal() == std::vector<std::wstring>{L"CloseFlash()"});
  s.End();
  // Ending the session releases the add-in, and that release, not the disconnection, is what stops
  // the sink.
  CHECK_EQ(s.host.application_sinks(), 0);
}

TEST_CASE("the module describes itself: its version, Tessaly工具箱, self-registering") {
  fixture::RequireAddin();
  std::wstring module = fixture::AddinModule();
  DWORD ignored = 0, size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
  // A size of 0 means the module has no version resource, and everything below reads from that
  // block. The pointers VerQueryValueW hands out point into `info`, so the vector must stay
  // unchanged while they are used.
  REQUIRE(size > 0);
  std::vector<BYTE> info(size);
  REQUIRE(GetFileVersionInfoW(module.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  REQUIRE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // 1.0.0.0 and "1.00" for version 1.0.0 (the file VERSION)
  CHECK_EQ(fixed->dwFileVersionMS, DWORD(TESSALY_VERSION_MAJOR << 16 | TESSALY_VERSION_MINOR));
  // The low half packs the third number in its high word and the fourth in its low word; the
  // fourth is expected to be 0, so patch 2 would give 0x00020000.
  CHECK_EQ(fixed->dwFileVersionLS, DWORD(TESSALY_VERSION_PATCH << 16));
  struct Translation {
    WORD language, codepage;
  }* tr = nullptr;
  REQUIRE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len));
  // The block may list several translations; one complete pair is enough, since the first is the
  // one used.
  REQUIRE(len >= sizeof(Translation));
  wchar_t prefix[64];
  // The string table's name is language and code page as four hex digits each: 0x0409 with code
  // page 1200 (0x04b0) would give "\StringFileInfo\040904b0\".
  swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", tr->language, tr->codepage);
  auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT n = 0;
    // An absent string becomes "(missing)", so a comparison fails with readable text instead of
    // dereferencing null. OLESelfRegister is tested for presence alone, as its value carries no
    // meaning.
    if (!VerQueryValueW(info.data(), (std::wstring(prefix) + name).c_str(), reinterpret_cast<void**>(&value), &n) || !value)
      return std::wstring(L"(missing)");
    return std::wstring(value);
  };
  CHECK_WEQ(text(L"FileDescription"), L"Tessaly工具箱");
  CHECK_WEQ(text(L"ProductName"), L"Tessaly工具箱");
  CHECK_WEQ(text(L"FileVersion"), TESSALY_ADDIN_VERSION_TEXT);
  CHECK(text(L"OLESelfRegister") != L"(missing)");
}

TEST_CASE("the registered type library names Corvane and lists _Connect's members in order") {
  fixture::RequireAddin();
  Installation inst;
  GUID libid;
  REQUIRE(SUCCEEDED(CLSIDFromString(kLibid, &libid)));
  com::Ptr<ITypeLib> lib;
  // The library is found through the registry, not by file name, so this also exercises what the
  // installation registered: version 1.0 under the libid.
  REQUIRE(SUCCEEDED(LoadRegTypeLib(libid, 1, 0, 0x409, lib.put())));
  com::Bstr name, doc;
  REQUIRE(SUCCEEDED(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr)));
  CHECK_WEQ(name.str(), L"Corvane");
  // Type library strings are stored in a code page and read back in the system's:
  // the Chinese description survives on a simplified Chinese system.
  if (GetACP() == 936) CHECK_WEQ(doc.str(), L"Tessaly工具箱");
  else testkit::note("description read back as \"" + testhost::U8(doc.str()) + "\" with code page " + std::to_string(GetACP()));
  TLIBATTR* attr = nullptr;
  REQUIRE(SUCCEEDED(lib->GetLibAttr(&attr)));
  CHECK_EQ(attr->lcid, LCID(0x409));
  // The attribute block belongs to the type library and has to be handed back to it; the same
  // holds for the FUNCDESC and TYPEATTR further down.
  lib->ReleaseTLibAttr(attr);

  GUID iid;
  REQUIRE(SUCCEEDED(CLSIDFromString(L"{6E1B7C22-3F4A-4C8E-9B21-5A7D0C3E8F01}", &iid)));
  com::Ptr<ITypeInfo> info;
  REQUIRE(SUCCEEDED(lib->GetTypeInfoOfGuid(iid, info.put())));
  TYPEATTR* ta = nullptr;
  REQUIRE(SUCCEEDED(info->GetTypeAttr(&ta)));
  std::vector<std::wstring> members;
  for (UINT i = 0; i < ta->cFuncs; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    com::Bstr n;
    info->GetDocumentation(fd->memid, n.put(), nullptr, nullptr, nullptr);
    info->ReleaseFuncDesc(fd);
    // A property's get and put are separate functions with one name, so neighbouring repeats are
    // folded: Xlb listed twice in a row counts once. A repeat further on would be kept and upset
    // the count.
    if (members.empty() || members.back() != n.str()) members.push_back(n.str());
  }
  info->ReleaseTypeAttr(ta);
  // The dual interface's own members follow IDispatch's.
  auto first = std::find(members.begin(), members.end(), L"Xlb");
  // If Xlb is not found, `first` is the end and `own` is empty; the size check below then fails
  // before anything is indexed.
  std::vector<std::wstring> own(first, members.end());
  std::vector<std::wstring> expected = {L"Xlb", L"xlapp", L"xlApp2", L"Commick", L"IRibbonExtensibility_GetCustomUI",
                                        L"GetRibbonXML", L"one", L"two", L"three"};
  for (const wchar_t* n : {L"特效一s", L"特效二s", L"特效三s", L"特效四s", L"特效五s", L"特效六s", L"特效七s",
                           L"特效八s", L"特效九s", L"特效十s", L"特效十一s", L"特效十二s", L"特效十三s"})
    expected.push_back(n);
  expected.push_back(L"Closes");
  expected.push_back(L"发邮件");
  // Names outside ASCII come back intact only where the system's code page is the
  // one they were stored in (see the description above).
  auto ascii = [](const std::wstring& n) { return std::all_of(n.begin(), n.end(), [](wchar_t c) { return c < 0x80; }); };
  // The count is checked on every system, even where the code page keeps the Chinese names from
  // being compared, and it must hold before the loop indexes both lists.
  REQUIRE_EQ(own.size(), expected.size());
  for (size_t i = 0; i < own.size(); ++i)
    if (ascii(expected[i]) || GetACP() == 936) CHECK_WEQ(own[i], expected[i]);
}

TEST_CASE("once the host has released the add-in, its module holds no object and may unload") {
  fixture::RequireAddin();
  fixture::RecordedInstallation r;
  // Both hosts are tried because version 11.0 adds a classic menu, which brings further objects
  // that could hold the module.
  for (const wchar_t* version : {L"12.0", L"11.0"}) {
    testkit::note("version " + testhost::U8(version));
    Session s(version);
    REQUIRE(s.Start().ok());
    HMODULE module = s.addin.module();
    REQUIRE(module != nullptr);
    HMODULE pinned = nullptr;  // keeps the module loaded for the question below
    // A module handle is its base address, so it serves as the address to look up. The call raises
    // the load count, which FreeLibrary lowers again at the end of the round.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module), &pinned);
    auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    REQUIRE(can_unload != nullptr);
    CHECK_EQ(can_unload(), S_FALSE);  // Connect is alive
    // A click and a workbook close run first, so that references taken while handling them would
    // show up as a module that cannot unload.
    s.addin.Click(L"Button1");
    s.host.CloseWorkbook(L"Book1");
    s.End();
    // The function pointer is still valid here because of the extra load count; without it, the
    // module might be unmapped once the session has ended.
    CHECK_EQ(can_unload(), S_OK);
    FreeLibrary(pinned);
  }
}
