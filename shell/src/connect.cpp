#include "connect.h"

#include "about/about.h"
#include "cbevents.h"
#include "com/bstr.h"
#include "com/call.h"
#include "com/type_info.h"
#include "embedding/embedding.h"
#include "host/excel.h"
#include "wren_client/effects.h"
#include "core/text.h"
#include "core/wide.h"
#include "shell/identity.h"

namespace shell {

using core::Command;
using core::Utf16;
using core::Wide;

namespace {

const wchar_t kSource[] = L"Corvane.Connect";


// What each member of _Connect runs, called by name or through the vtable. The
// ribbon callbacks all run their own command (the member's row carries it); the
// other members' handlers are Connect::Call<token> (connect_members.def).
struct FixedMember {
  int32_t dispid;
  com::Handler handler;
};
const FixedMember kFixedMembers[] = {
#define TESSALY_PROPERTY(token, slot, dispid, name) {dispid, com::Method<&Connect::Call##token>},
#define TESSALY_METHOD(token, slot, dispid, ...) {dispid, com::Method<&Connect::Call##token>},
#define TESSALY_COMMAND(...)
#define TESSALY_EFFECT(...)
#include "core/connect_members.def"
};

// A row with a command gets the shared CallCommand, which finds out what to run from the context
// that ConnectTable stores with the member.
com::Handler HandlerOf(const core::MemberInfo& m) {
  if (m.command) return com::Method<&Connect::CallCommand>;
  for (const FixedMember& f : kFixedMembers)
    if (f.dispid == m.dispid) return f.handler;
  return nullptr;  // answered as an unknown member; the module's tests call every member
}

// The _Connect dispatch table, from the member table.
const com::DispatchTable& ConnectTable() {
  // The table's members hold bare pointers to their names, so the wide strings need static
  // storage. The list is filled completely before a pointer is taken, because growing the vector
  // would move the strings.
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> n;
    for (const core::MemberInfo& m : core::ConnectMembers()) {
      n.push_back(Wide(m.name));
      for (const core::MemberParam& p : m.params) n.push_back(Wide(p.name));
    }
    return n;
  }();
  static const com::DispatchTable table = [] {
    std::vector<com::Member> members;
    // Walks the names in the order they were pushed: each member, then its parameters.
    // IRibbonExtensibility_GetCustomUI takes entry 4, its RibbonID entry 5, and GetRibbonXML entry
    // 6. The two loops must keep the same order, or members get each other's names.
    size_t k = 0;
    for (const core::MemberInfo& m : core::ConnectMembers()) {
      com::Member member{names[k++].c_str(), m.dispid, 0, {}, m.params.size(), HandlerOf(m), m.command};
      for (size_t i = 0; i < m.params.size(); ++i) member.params.push_back(names[k++].c_str());
      // Callers by name often ask for a method and a property get at once when they expect a
      // value, so methods with a result accept both. GetRibbonXML does; Commick, which returns
      // nothing, is a method only.
      member.flags = m.kind == core::MemberKind::Property
                         ? WORD(DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)
                         : WORD(DISPATCH_METHOD | (m.result != core::ResultType::None ? DISPATCH_PROPERTYGET : 0));
      members.push_back(member);
    }
    return com::DispatchTable(members);
  }();
  return table;
}

// IDTExtensibility2 and IRibbonExtensibility by name, as their dual interfaces
// publish them. The connection does the work; the disconnection closes the About
// window.
void Nothing(void*, com::Invocation&) {}
void Disconnected(void*, com::Invocation&) { about::CloseAbout(); }

const com::DispatchTable& ExtensibilityTable() {
  // OnConnection requires only its first argument, the one CallOnConnection reads. The other
  // events require none, as their handlers ignore the arguments.
  static const com::DispatchTable table({
      {L"OnConnection", 1, DISPATCH_METHOD, {L"Application", L"ConnectMode", L"AddInInst", L"custom"}, 1,
       com::Method<&Connect::CallOnConnection>},
      {L"OnDisconnection", 2, DISPATCH_METHOD, {L"RemoveMode", L"custom"}, 0, Disconnected},
      {L"OnAddInsUpdate", 3, DISPATCH_METHOD, {L"custom"}, 0, Nothing},
      {L"OnStartupComplete", 4, DISPATCH_METHOD, {L"custom"}, 0, Nothing},
      {L"OnBeginShutdown", 5, DISPATCH_METHOD, {L"custom"}, 0, Nothing},
  });
  return table;
}

const com::DispatchTable& RibbonTable() {
  static const com::DispatchTable table(
      {{L"GetCustomUI", 1, DISPATCH_METHOD, {L"RibbonID"}, 1, com::Method<&Connect::CallGetCustomUI>}});
  return table;
}

template <typename Make>
HRESULT ReturnBstr(const wchar_t* source, BSTR* out, Make&& make) {
  // The output is cleared before the work starts, so a failure hands back null and not a stale
  // pointer. On success detach gives the string up to the caller, who has to free it.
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
  // One reading of the clock supplies both the weekday and the date, so they agree even when
  // midnight passes in between.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t weekday[128];
  // The count includes the terminating null: "Monday" gives 7, and the label takes n - 1 = 6
  // characters.
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, L"dddd", weekday, int(sizeof weekday / sizeof *weekday));
  if (n <= 0) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot name today's weekday");
  return core::ComposeGroupLabel(std::u16string(weekday, weekday + n - 1), {now.wYear, now.wMonth, now.wDay});
}

}  // namespace

Connect::~Connect() {
  // Menu sinks first: no click may reach a Connect that is going away.
  for (MenuField& f : fields_) f.Reset();
}

// ---- ISupportErrorInfo ----------------------------------------------------------------

HRESULT Connect::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == kIidConnect || iid == office::IID_IDTExtensibility2 || iid == office::IID_IRibbonExtensibility
             ? S_OK
             : S_FALSE;
}

// ---- Connection -------------------------------------------------------------------

HRESULT Connect::OnConnection(IDispatch* application, office::ConnectMode, IDispatch*, SAFEARRAY**) {
  return com::Firewall(kSource, [&] { OnConnect(application); });
}

// The host disconnects the add-in or shuts down: the About window goes with it.
HRESULT Connect::OnDisconnection(office::DisconnectMode, SAFEARRAY**) {
  // The stored application, the event sink and the menu fields are left as they are; the menu
  // fields are reset in the destructor.
  about::CloseAbout();
  return S_OK;
}

// Reached from the vtable and by name. A step that throws leaves the earlier ones in effect: if
// the version cannot be read, the application and the sink are already set.
void Connect::OnConnect(IDispatch* application) {
  // The host application, through Excel's Application interface.
  com::Ptr<IDispatch> app = ExcelApplicationOf(application, E_NOINTERFACE);
  // The conversion passes null through without an error, so a missing application has to be
  // refused here.
  if (!app) throw com::Error(E_NOINTERFACE, L"No host application was passed");
  // Stored before the steps below, which read the application from this field.
  xlapp_ = app;

  // The workbook-close sink, listening to this application.
  if (!xlb_) xlb_ = NewCbEvents();
  // The sink is held as a plain IDispatch, so its property is set by name. This makes it start
  // listening to the application. A sink that is already present is reused and moves to the new
  // application.
  com::PutRef(xlb_.get(), Wide(core::kSinkXlApp2Name).c_str(), com::Variant::Dispatch(xlapp_.get()));

  // The ribbon group's label.
  group_label_ = TodaysGroupLabel();

  // Hosts before the ribbon get the classic menu.
  const std::wstring text = host::Version(xlapp_.get());
  // Excel gives its version as text, such as "16.0". Text that does not parse stops the
  // connection, and the message quotes at most 64 characters of it.
  double version = 0;
  if (!core::ParseVersion(Utf16(text), version))
    throw com::Error(DISP_E_TYPEMISMATCH, L"The host's version \"" + text.substr(0, 64) + L"\" is not a number");
  // A host exactly at the ribbon version gets no classic menu, since it fetches the ribbon XML
  // instead.
  if (version < core::kRibbonVersion) BuildClassicMenu();
}

// ---- Ribbon -------------------------------------------------------------------------

std::wstring Connect::RibbonXml() const { return Wide(core::RibbonXml(group_label_)); }

HRESULT Connect::GetCustomUI(BSTR, BSTR* xml) {
  return ReturnBstr(kSource, xml, [&] { return RibbonXml(); });
}

// ---- Commands -----------------------------------------------------------------------

void Connect::Run(const Command& c, embedding::Entry entry) {
  // A command that lets the host's messages in may see the host let go of this
  // object meanwhile: it lives (and keeps the module loaded) until the command ends.
  const com::Ptr<IConnect> self(this);
  switch (c.action) {
    case core::Action::InsertGif: embedding::InsertGif(xlapp_.get(), entry); return;
    case core::Action::InsertFlash: embedding::InsertFlash(xlapp_.get()); return;
    case core::Action::Effect: wren_client::RunEffect(c); return;
    case core::Action::CloseAnimation: wren_client::CloseAnimation(); return;
    case core::Action::About: about::ShowAbout(); return;
  }
  throw com::Error(E_UNEXPECTED, L"Unknown command");
}

// The field number is that of the clicked button's objButtonN: a click on field 13 finds the row
// of 插入GIF动画 and runs InsertGif with Entry::Menu.
HRESULT Connect::OnMenuClick(int field, EXCEPINFO* excep, UINT* arg_err) {
  return com::InvokeFirewall(kSource, excep, arg_err, [&] {
    const Command* c = core::CommandByField(field);
    if (!c) throw com::Error(E_UNEXPECTED, L"Unknown menu button");
    Run(*c, embedding::Entry::Menu);
  });
}

// Fields count from 1 and the array from 0, so field 1 is fields_[0]. Other numbers throw, so a
// COM entry point must call this inside a firewall.
MenuField& Connect::Field(int n) {
  if (n < 1 || n > core::kMenuFieldCount) throw com::Error(E_UNEXPECTED, L"There is no menu field " + std::to_wstring(n));
  return fields_[size_t(n - 1)];
}

// ---- Properties ---------------------------------------------------------------------

void Connect::SetXlb(IDispatch* value) {
  // Only an object with the _cbEvents interface is accepted, because OnConnect later sets xlApp2
  // on it. The field changes after the query succeeds, so a refused object leaves the old one in
  // place. No application is handed to the new object here.
  xlb_ = com::QueryOrThrow(value, kIidCbEvents, DISP_E_TYPEMISMATCH, L"Xlb takes a cbEvents object");
}

// Changes the application that the insert commands work on. The event sink keeps listening to the
// one it was given, and the menu and label are not rebuilt.
void Connect::SetXlapp(IDispatch* value) { xlapp_ = ExcelApplicationOf(value, DISP_E_TYPEMISMATCH); }
void Connect::SetXlapp2(IDispatch* value) { xlapp2_ = ExcelApplicationOf(value, DISP_E_TYPEMISMATCH); }

// ---- IDispatch: the tables ------------------------------------------------------------

const wchar_t* Connect::Source() { return kSource; }
const com::DispatchTable& Connect::Table(com::Face<IConnect>) { return ConnectTable(); }
const com::DispatchTable& Connect::Table(com::Face<office::IDTExtensibility2>) { return ExtensibilityTable(); }
const com::DispatchTable& Connect::Table(com::Face<office::IRibbonExtensibility>) { return RibbonTable(); }

// ---- Members, by name and through the vtable ---------------------------------------------

void Connect::CallXlb(com::Invocation& call) {
  if (call.putting()) return SetXlb(call.args().ValueDispatch());
  call.Return(com::Variant::Dispatch(xlb_.get()));
}
void Connect::CallXlapp(com::Invocation& call) {
  if (call.putting()) return SetXlapp(call.args().ValueDispatch());
  call.Return(com::Variant::Dispatch(xlapp_.get()));
}
void Connect::CallXlApp2(com::Invocation& call) {
  if (call.putting()) return SetXlapp2(call.args().ValueDispatch());
  call.Return(com::Variant::Dispatch(xlapp2_.get()));
}
void Connect::CallCommick(com::Invocation&) { wren_client::Commick(); }
void Connect::CallGetCustomUI(com::Invocation& call) { call.Return(com::Variant::Str(RibbonXml())); }
void Connect::CallGetRibbonXml(com::Invocation& call) { call.Return(com::Variant::Str(RibbonXml())); }
void Connect::CallCommand(com::Invocation& call) {
  Run(*static_cast<const Command*>(call.member().context), embedding::Entry::Ribbon);
}
void Connect::CallSendMail(com::Invocation&) { about::SendFeedbackMail(); }
void Connect::CallOnConnection(com::Invocation& call) { OnConnect(call.args().Dispatch(0)); }

}  // namespace shell
