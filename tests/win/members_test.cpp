// Every member of _Connect, called the two ways a client can call it: late bound,
// by name through IDispatch (as the ribbon and scripts do), and early bound,
// through the dual interface's vtable (as a Basic project with a reference to the
// "Corvane" type library does; ITypeInfo::Invoke on the interface description
// calls the very slot the type library names). Both must reach the same code: the
// host's journal, the player's journal, the messages and the outcome agree.
#include <functional>

#include "core/commands.h"
#include "core/wide.h"
#include "testhost/errorinfo.h"
#include "testhost/fixture.h"

using fixture::Session;

namespace {

const IID kIidConnect = {0x6E1B7C22, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};

enum class Way { ByName, Vtable };

// What one call left behind.
struct Trace {
  HRESULT code = S_OK;  // the failure's own code (EXCEPINFO's when wrapped), or S_OK
  std::wstring description;
  std::wstring result;  // the result as the journal shows values
  std::vector<std::wstring> host, player, boxes;

  std::string Text() const {
    std::string t = "code " + std::to_string(long(code)) + " \"" + testhost::U8(description) + "\" result " +
                    testhost::U8(result) + "\n";
    for (auto* list : {&host, &player, &boxes})
      for (const std::wstring& line : *list) t += "  " + testhost::U8(line) + "\n";
    return t;
  }
};

// The vtable half of _Connect's dual interface, from the add-in's own type library.
com::Ptr<ITypeInfo> VtableInfo(HMODULE module) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  com::Ptr<ITypeLib> lib;
  com::Ptr<ITypeInfo> dispatch_info, info;
  HREFTYPE ref = 0;
  if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, lib.put())) ||
      FAILED(lib->GetTypeInfoOfGuid(kIidConnect, dispatch_info.put())) ||
      FAILED(dispatch_info->GetRefTypeOfImplType(-1, &ref)) ||
      FAILED(dispatch_info->GetRefTypeInfo(ref, info.put())))
    return {};
  return info;
}

// Describes a result without addresses: objects by what they are.
std::wstring Describe(const com::Variant& v, Session& s) {
  if (v.vt() == VT_DISPATCH) {
    IDispatch* d = v.get().pdispVal;
    if (!d) return L"Nothing";
    if (d == s.host.application()) return L"the application";
    return L"an object";
  }
  if (v.vt() == VT_BSTR) return L"text of " + std::to_wstring(v.AsString().size()) + L" characters";
  return testhost::VariantText(v.get());
}

struct Member {
  std::wstring name;
  WORD flags;
  // The arguments, made in the session (borrowed objects), in call order.
  std::function<std::vector<VARIANT>(Session&)> args;
};

VARIANT Object(IDispatch* d) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = d;
  return v;
}

// Calls `m` on the add-in of session `s` one way. A put's value is the last argument.
Trace Invoke(Session& s, const Member& m, Way way, ITypeInfo* vtable) {
  std::vector<VARIANT> args = m.args(s);
  std::vector<VARIANT> rg(args.rbegin(), args.rend());  // DISPPARAMS lists them last first
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{rg.data(), nullptr, UINT(rg.size()), 0};
  if (m.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  com::Variant result;
  EXCEPINFO ei{};
  UINT arg_err = 0;
  HRESULT hr = E_FAIL;
  com::Ptr<IDispatch> by_name;
  s.addin.addin()->QueryInterface(IID_IDispatch, by_name.put_void());
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(m.name.c_str());
  REQUIRE_EQ(by_name->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id), S_OK);
  if (way == Way::ByName) {
    hr = by_name->Invoke(id, IID_NULL, 1033, m.flags, &params, result.receive(), &ei, &arg_err);
  } else {
    com::Ptr<IUnknown> itf;
    REQUIRE_EQ(s.addin.addin()->QueryInterface(kIidConnect, itf.put_void()), S_OK);
    hr = vtable->Invoke(itf.get(), id, m.flags, &params, result.receive(), &ei, &arg_err);
  }
  for (VARIANT& v : args)
    if (v.vt == VT_BSTR) SysFreeString(v.bstrVal);  // objects are borrowed
  Trace t;
  t.code = hr == DISP_E_EXCEPTION ? ei.scode : hr;
  if (FAILED(hr)) {
    // The description comes in EXCEPINFO, or (from a vtable call) in the thread's
    // error info.
    if (ei.bstrDescription) t.description = ei.bstrDescription;
    else t.description = testhost::TakeErrorInfo().description;
  }
  SysFreeString(ei.bstrDescription);
  SysFreeString(ei.bstrSource);
  SysFreeString(ei.bstrHelpFile);
  t.result = Describe(result, s);
  return t;
}

// One member, called one way in a fresh session with its own player journal.
Trace Run(const Member& m, Way way, const std::wstring& version = L"12.0") {
  fixture::RecordedSession s(version);
  com::Ptr<ITypeInfo> vtable = VtableInfo(s.addin.module());
  REQUIRE(vtable);
  s.host.clear_journal();
  s.player.Reset();
  Trace t = Invoke(s, m, way, vtable.get());
  for (const testhost::Call& c : s.host.journal()) t.host.push_back(c.Text());
  for (const std::wstring& line : s.player.journal()) {
    // Paths name the installation's folder, which differs from run to run.
    std::wstring l = line;
    const size_t at = l.find(s.inst.folder());
    if (at != std::wstring::npos) l.replace(at, s.inst.folder().size(), L"<addin>");
    t.player.push_back(l);
  }
  for (const testhost::MessageBox& b : s.messages())
    t.boxes.push_back(b.title + L": " + b.prompt + L" (" + std::to_wstring(b.style) + L")");
  s.End();
  return t;
}

std::vector<VARIANT> None(Session&) { return {}; }
std::vector<VARIANT> Application(Session& s) { return {Object(s.host.application())}; }
std::vector<VARIANT> RibbonControl(Session& s) { return {Object(s.host.NewRibbonControl(L"Button1"))}; }

std::vector<Member> AllMembers() {
  std::vector<Member> m = {
      {L"Xlb", DISPATCH_PROPERTYGET, None},
      {L"Xlb", DISPATCH_PROPERTYPUTREF, Application},  // not a cbEvents: refused
      {L"xlapp", DISPATCH_PROPERTYGET, None},
      {L"xlapp", DISPATCH_PROPERTYPUTREF, Application},
      {L"xlApp2", DISPATCH_PROPERTYGET, None},
      {L"xlApp2", DISPATCH_PROPERTYPUTREF, Application},
      {L"Commick", DISPATCH_METHOD, None},
      {L"IRibbonExtensibility_GetCustomUI", DISPATCH_METHOD,
       [](Session&) {
         VARIANT v;
         v.vt = VT_BSTR;
         v.bstrVal = SysAllocString(L"Microsoft.Excel.Workbook");  // freed after the call
         return std::vector<VARIANT>{v};
       }},
      {L"GetRibbonXML", DISPATCH_METHOD, None},
  };
  for (const core::Command& c : core::kCommands)
    m.push_back({core::Wide(c.on_action), DISPATCH_METHOD, RibbonControl});
  m.push_back({L"发邮件", DISPATCH_METHOD, None});
  return m;
}

}  // namespace

TEST_CASE("every member of _Connect does the same through the vtable and by name") {
  fixture::RequireAddin();
  const std::vector<Member> members = AllMembers();
  // Each property twice (get, putref), the methods once: the type library's functions.
  REQUIRE_EQ(members.size(), core::ConnectMembers().size() + 3);
  for (const Member& m : members) {
    const Trace by_name = Run(m, Way::ByName), by_vtable = Run(m, Way::Vtable);
    const std::string what = testhost::U8(m.name) + (m.flags == DISPATCH_PROPERTYGET      ? " (get)"
                                                     : m.flags == DISPATCH_PROPERTYPUTREF ? " (putref)"
                                                                                          : "");
    if (!CHECK_EQ(by_vtable.Text(), by_name.Text())) testkit::note(what);
  }
}

TEST_CASE("the ribbon callbacks through the vtable run their own commands") {
  // Agreement alone would also pass if both ways failed alike: the effects and the
  // close command must really reach the player.
  fixture::RequireAddin();
  for (const core::Command& c : core::kCommands) {
    if (c.action != core::Action::Effect && c.action != core::Action::CloseAnimation) continue;
    const Member m{core::Wide(c.on_action), DISPATCH_METHOD, RibbonControl};
    const Trace t = Run(m, Way::Vtable);
    std::vector<std::wstring> expected = {L"CloseFlash()"};
    if (c.action == core::Action::Effect)
      expected.push_back(L"PlayFlash(I2 0, \"<addin>\\" + core::Wide(c.movie_file) + L"\")");
    if (!CHECK_EQ(t.code, S_OK) || !CHECK(t.player == expected)) testkit::note(t.Text());
  }
}
