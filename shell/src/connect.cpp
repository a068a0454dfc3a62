#include "connect.h"

#include "about/about.h"
#include "cbevents.h"
#include "com/bstr.h"
#include "com/call.h"
#include "embedding/embedding.h"
#include "host/excel.h"
#include "playback/effects.h"
#include "shell/identity.h"
#include "shell/text.h"
#include "shell/wide.h"

namespace shell {
namespace {

const wchar_t kSource[] = L"Corvane.Connect";


// The _Connect dispatch table, from the member table.
const com::DispatchTable& ConnectTable() {
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> n;
    for (const MemberInfo& m : ConnectMembers()) {
      n.push_back(Wide(m.name));
      for (const MemberParam& p : m.params) n.push_back(Wide(p.name));
    }
    return n;
  }();
  static const com::DispatchTable table = [] {
    std::vector<com::Member> members;
    size_t k = 0;
    for (const MemberInfo& m : ConnectMembers()) {
      com::Member member{names[k++].c_str(), m.dispid, 0, {}, m.params.size()};
      for (size_t i = 0; i < m.params.size(); ++i) member.params.push_back(names[k++].c_str());
      member.flags = m.kind == MemberKind::Property
                         ? WORD(DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)
                         : WORD(DISPATCH_METHOD | (m.result != ResultType::None ? DISPATCH_PROPERTYGET : 0));
      members.push_back(member);
    }
    return com::DispatchTable(members);
  }();
  return table;
}

// IDTExtensibility2 and IRibbonExtensibility by name, as their dual interfaces
// publish them.
const com::DispatchTable& ExtensibilityTable() {
  static const com::DispatchTable table({
      {L"OnConnection", 1, DISPATCH_METHOD, {L"Application", L"ConnectMode", L"AddInInst", L"custom"}, 1},
      {L"OnDisconnection", 2, DISPATCH_METHOD, {L"RemoveMode", L"custom"}, 0},
      {L"OnAddInsUpdate", 3, DISPATCH_METHOD, {L"custom"}, 0},
      {L"OnStartupComplete", 4, DISPATCH_METHOD, {L"custom"}, 0},
      {L"OnBeginShutdown", 5, DISPATCH_METHOD, {L"custom"}, 0},
  });
  return table;
}

const com::DispatchTable& RibbonTable() {
  static const com::DispatchTable table({{L"GetCustomUI", 1, DISPATCH_METHOD, {L"RibbonID"}, 1}});
  return table;
}

const com::DispatchTable& TableOf(Face face) {
  switch (face) {
    case Face::Extensibility: return ExtensibilityTable();
    case Face::Ribbon: return RibbonTable();
    case Face::Connect: break;
  }
  return ConnectTable();
}

void Return(VARIANT* result, com::Variant value) {
  if (result) *result = value.detach();
}

template <typename Make>
HRESULT ReturnBstr(const wchar_t* source, BSTR* out, Make&& make) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return com::Firewall(source, [&] { *out = com::Bstr(make()).detach(); });
}

// `value` through Excel's Application interface; null for null, and `missing` when
// the object does not offer it.
com::Ptr<IDispatch> ExcelApplicationOf(IDispatch* value, HRESULT missing) {
  return com::QueryOrThrow(value, office::IID_ExcelApplication, missing, L"The object is not Excel's Application");
}

// Today's weekday in the user's language, then the date and the announcement.
std::u16string TodaysGroupLabel() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t weekday[128];
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, L"dddd", weekday, int(sizeof weekday / sizeof *weekday));
  if (n <= 0) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot name today's weekday");
  return ComposeGroupLabel(std::u16string(weekday, weekday + n - 1), {now.wYear, now.wMonth, now.wDay});
}

}  // namespace

Connect::~Connect() {
  // Menu sinks first: no click may reach a Connect that is going away.
  for (MenuField& f : fields_) f.Reset();
}

// ---- IUnknown, ISupportErrorInfo ------------------------------------------------------

HRESULT Connect::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidConnect)
    return Hand(static_cast<IConnect*>(this), out);
  if (iid == office::IID_IDTExtensibility2) return Hand(static_cast<office::IDTExtensibility2*>(this), out);
  if (iid == office::IID_IRibbonExtensibility) return Hand(static_cast<office::IRibbonExtensibility*>(this), out);
  if (iid == IID_ISupportErrorInfo) return Hand(static_cast<ISupportErrorInfo*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT Connect::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == kIidConnect || iid == office::IID_IDTExtensibility2 || iid == office::IID_IRibbonExtensibility
             ? S_OK
             : S_FALSE;
}

// ---- Connection -------------------------------------------------------------------

HRESULT Connect::OnConnection(IDispatch* application, office::ConnectMode, IDispatch*, SAFEARRAY**) {
  return com::Firewall(kSource, [&] { OnConnect(application); });
}

void Connect::OnConnect(IDispatch* application) {
  // 1. The host application, through Excel's Application interface.
  com::Ptr<IDispatch> app = ExcelApplicationOf(application, E_NOINTERFACE);
  if (!app) throw com::Error(E_NOINTERFACE, L"No host application was passed");
  xlapp_ = app;

  // 2, 3. The workbook-close sink, listening to this application.
  if (!xlb_) xlb_ = NewCbEvents();
  com::PutRef(xlb_.get(), Wide(kSinkXlApp2Name).c_str(), com::Variant::Dispatch(xlapp_.get()));

  // 4. The ribbon group's label.
  group_label_ = TodaysGroupLabel();

  // 5, 6. Hosts before the ribbon get the classic menu.
  const std::wstring text = host::Version(xlapp_.get());
  double version = 0;
  if (!ParseVersion(Utf16(text), version))
    throw com::Error(DISP_E_TYPEMISMATCH, L"The host's version \"" + text.substr(0, 64) + L"\" is not a number");
  if (version < kRibbonVersion) BuildClassicMenu();
}

// ---- Ribbon -------------------------------------------------------------------------

std::wstring Connect::RibbonXml() const { return Wide(shell::RibbonXml(group_label_)); }

HRESULT Connect::GetCustomUI(BSTR, BSTR* xml) {
  return ReturnBstr(kSource, xml, [&] { return RibbonXml(); });
}
HRESULT Connect::IRibbonExtensibility_GetCustomUI(BSTR, BSTR* xml) {
  return ReturnBstr(kSource, xml, [&] { return RibbonXml(); });
}
HRESULT Connect::GetRibbonXML(BSTR* xml) {
  return ReturnBstr(kSource, xml, [&] { return RibbonXml(); });
}

// ---- Commands -----------------------------------------------------------------------

void Connect::Run(const Command& c) {
  switch (c.action) {
    case Action::InsertGif: embedding::InsertGif(xlapp_.get()); return;
    case Action::InsertFlash: embedding::InsertFlash(xlapp_.get()); return;
    case Action::Effect: playback::RunEffect(c.effect); return;
    case Action::CloseAnimation: playback::CloseAnimation(); return;
    case Action::About: about::ShowAbout(); return;
  }
  throw com::Error(E_UNEXPECTED, L"Unknown command");
}

HRESULT Connect::VtableCommand(const char16_t* on_action) {
  return com::Firewall(kSource, [&] {
    const Command* c = CommandByAction(on_action);
    if (!c) throw com::Error(E_UNEXPECTED, L"Unknown command");
    Run(*c);
  });
}

HRESULT Connect::OnMenuClick(int field, EXCEPINFO* excep, UINT* arg_err) {
  return com::InvokeFirewall(kSource, excep, arg_err, [&] {
    const Command* c = CommandByField(field);
    if (!c) throw com::Error(E_UNEXPECTED, L"Unknown menu button");
    Run(*c);
  });
}

HRESULT Connect::Commick() { return com::Firewall(kSource, [] { playback::Commick(); }); }
HRESULT Connect::SendMail() { return com::Firewall(kSource, [] { about::SendFeedbackMail(); }); }

// ---- Properties ---------------------------------------------------------------------

void Connect::SetXlb(IDispatch* value) {
  xlb_ = com::QueryOrThrow(value, kIidCbEvents, DISP_E_TYPEMISMATCH, L"Xlb takes a cbEvents object");
}

void Connect::SetXlapp(IDispatch* value) { xlapp_ = ExcelApplicationOf(value, DISP_E_TYPEMISMATCH); }
void Connect::SetXlapp2(IDispatch* value) { xlapp2_ = ExcelApplicationOf(value, DISP_E_TYPEMISMATCH); }

HRESULT Connect::get_Xlb(IDispatch** value) { return value ? xlb_.copy_to(value) : E_POINTER; }
HRESULT Connect::get_xlapp(IDispatch** value) { return value ? xlapp_.copy_to(value) : E_POINTER; }
HRESULT Connect::get_xlApp2(IDispatch** value) { return value ? xlapp2_.copy_to(value) : E_POINTER; }
HRESULT Connect::putref_Xlb(IDispatch* value) { return com::Firewall(kSource, [&] { SetXlb(value); }); }
HRESULT Connect::putref_xlapp(IDispatch* value) { return com::Firewall(kSource, [&] { SetXlapp(value); }); }
HRESULT Connect::putref_xlApp2(IDispatch* value) { return com::Firewall(kSource, [&] { SetXlapp2(value); }); }

// ---- IDispatch ----------------------------------------------------------------------

HRESULT Connect::FaceTypeInfoCount(Face face, UINT* n) {
  if (!n) return E_POINTER;
  *n = face == Face::Connect ? 1 : 0;
  return S_OK;
}

HRESULT Connect::FaceTypeInfo(Face face, UINT index, ITypeInfo** out) {
  if (out) *out = nullptr;
  if (face != Face::Connect || index != 0) return DISP_E_BADINDEX;
  return com::ModuleTypeInfo(kSource, kIidConnect, out);
}

HRESULT Connect::FaceIDsOfNames(Face face, LPOLESTR* names, UINT count, DISPID* ids) {
  return TableIDsOfNames([face]() -> const com::DispatchTable& { return TableOf(face); }, names, count, ids);
}

HRESULT Connect::FaceInvoke(Face face, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* arg_err) {
  auto table = [face]() -> const com::DispatchTable& { return TableOf(face); };
  return TableInvoke(kSource, table, id, flags, params, excep, arg_err, [&](const com::CallArgs& args) {
    switch (face) {
      case Face::Connect: InvokeConnect(id, flags, args, result); return;
      case Face::Extensibility:
        if (id == 1) OnConnect(args.Dispatch(0));
        return;
      case Face::Ribbon: Return(result, com::Variant::Str(RibbonXml())); return;
    }
  });
}

void Connect::InvokeConnect(DISPID id, WORD flags, const com::CallArgs& args, VARIANT* result) {
  if (const Command* c = CommandByDispid(id)) return Run(*c);
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  switch (id) {
    case kDispidXlb:
      if (put) return SetXlb(args.ValueDispatch());
      return Return(result, com::Variant::Dispatch(xlb_.get()));
    case kDispidXlapp:
      if (put) return SetXlapp(args.ValueDispatch());
      return Return(result, com::Variant::Dispatch(xlapp_.get()));
    case kDispidXlApp2:
      if (put) return SetXlapp2(args.ValueDispatch());
      return Return(result, com::Variant::Dispatch(xlapp2_.get()));
    case kDispidCommick: return playback::Commick();
    case kDispidGetCustomUI:
    case kDispidGetRibbonXml: return Return(result, com::Variant::Str(RibbonXml()));
    case kDispidSendMail: return about::SendFeedbackMail();
  }
  throw com::Error(DISP_E_MEMBERNOTFOUND, L"Unknown member");
}

}  // namespace shell
