// Connect: the add-in object the host creates. It keeps the host application, the
// event sink and the ribbon group's label, answers the ribbon, builds the classic
// menu on older hosts and runs every command.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <array>
#include <string>

#include "com/dispatch.h"
#include "com/dual.h"
#include "com/handles.h"
#include "com/office.h"
#include "com/ptr.h"
#include "object.h"
#include "core/commands.h"
#include "embedding/embedding.h"
#include "shell/interfaces.h"

namespace shell {

class ButtonSink;
class Connect;

// One of the fields objButton1 .. objButton17: a menu button together with the
// connection of its Click event to Connect.
class MenuField {
 public:
  MenuField();
  MenuField(const MenuField&) = delete;
  MenuField& operator=(const MenuField&) = delete;
  ~MenuField();

  // Holds `button` and connects its Click to `owner`'s handler for `field`; the
  // field's previous button is let go. Throws com::Error (then nothing changes).
  void Hold(com::Ptr<IDispatch> button, Connect* owner, int field);
  // Disconnects the event and releases the button.
  void Reset();
  IDispatch* get() const { return button_.get(); }

 private:
  com::Ptr<IDispatch> button_;
  com::Ptr<ButtonSink> sink_;
  com::AdviseCookie cookie_;
};

// Called by name, _Connect answers from the member table of the core; the add-in
// connection and ribbon interfaces answer as their dual interfaces publish them,
// without type information of ours.
class Connect final : public Object<Connect, com::TableDispatch<Connect, IConnect>,
                                    com::TableDispatch<Connect, office::IDTExtensibility2, false>,
                                    com::TableDispatch<Connect, office::IRibbonExtensibility, false>,
                                    ISupportErrorInfo> {
 public:
  Connect() = default;

  // The dispatch tables of the three interfaces (connect.cpp).
  static const wchar_t* Source();
  static const com::DispatchTable& Table(com::Face<IConnect>);
  static const com::DispatchTable& Table(com::Face<office::IDTExtensibility2>);
  static const com::DispatchTable& Table(com::Face<office::IRibbonExtensibility>);

  // A click on the menu button held in field `field`, as its event sink reports it.
  HRESULT OnMenuClick(int field, EXCEPINFO* excep, UINT* arg_err);

  // What the members called by name run (the handlers of the dispatch tables in
  // connect.cpp).
  void CallXlb(com::Invocation& call);
  void CallXlapp(com::Invocation& call);
  void CallXlApp2(com::Invocation& call);
  void CallCommick(com::Invocation& call);
  void CallGetCustomUI(com::Invocation& call);
  void CallGetRibbonXml(com::Invocation& call);
  void CallCommand(com::Invocation& call);  // a ribbon callback: the member's row names its command
  void CallSendMail(com::Invocation& call);
  void CallOnConnection(com::Invocation& call);

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IDTExtensibility2
  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, office::ConnectMode, IDispatch*,
                                         SAFEARRAY**) override;
  HRESULT STDMETHODCALLTYPE OnDisconnection(office::DisconnectMode, SAFEARRAY**) override;
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

  // IRibbonExtensibility
  HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbon_id, BSTR* xml) override;

  // _Connect: each slot runs its member's handler (the Call functions above).
#define TESSALY_SLOT_ARG_None(param)
#define TESSALY_SLOT_ARG_String(param) com::dual::Text::Arg(param)
#define TESSALY_SLOT_ARG_Object(param) com::dual::Object::Arg(param)
#define TESSALY_SLOT_BASE static_cast<com::TableDispatch<Connect, IConnect>*>(this)
#define TESSALY_PROPERTY(token, slot, dispid, name)                                                      \
  HRESULT STDMETHODCALLTYPE get_##slot(IDispatch** value) override {                                      \
    return com::dual::SlotGet<com::dual::Object>(TESSALY_SLOT_BASE, dispid, value);                       \
  }                                                                                                       \
  HRESULT STDMETHODCALLTYPE putref_##slot(IDispatch* value) override {                                    \
    return com::dual::SlotCall(TESSALY_SLOT_BASE, dispid, DISPATCH_PROPERTYPUTREF,                        \
                               {com::dual::Object::Arg(value)});                                          \
  }
#define TESSALY_METHOD(token, slot, dispid, name, param_type, param, result)                   \
  HRESULT STDMETHODCALLTYPE TESSALY_SLOT_SIGNATURE(slot, param_type, param, result) override { \
    return TESSALY_SLOT_CALL_##result(dispid, TESSALY_SLOT_ARG_##param_type(param));           \
  }
#define TESSALY_SLOT_CALL_None(dispid, ...) \
  com::dual::SlotCall(TESSALY_SLOT_BASE, dispid, DISPATCH_METHOD, {__VA_ARGS__})
#define TESSALY_SLOT_CALL_String(dispid, ...) \
  com::dual::SlotCallResult<com::dual::Text>(TESSALY_SLOT_BASE, dispid, {__VA_ARGS__}, result)
#define TESSALY_SLOT_CALL_Object(dispid, ...) \
  com::dual::SlotCallResult<com::dual::Object>(TESSALY_SLOT_BASE, dispid, {__VA_ARGS__}, result)
#define TESSALY_COMMAND(token, dispid, ...)                                                                    \
  HRESULT STDMETHODCALLTYPE token(IDispatch* control) override {                                              \
    return com::dual::SlotCall(TESSALY_SLOT_BASE, dispid, DISPATCH_METHOD, {com::dual::Object::Arg(control)}); \
  }
#define TESSALY_EFFECT(token, dispid, ...) TESSALY_COMMAND(token, dispid)
#include "core/connect_members.def"
#undef TESSALY_SLOT_ARG_None
#undef TESSALY_SLOT_ARG_String
#undef TESSALY_SLOT_ARG_Object
#undef TESSALY_SLOT_BASE
#undef TESSALY_SLOT_CALL_None
#undef TESSALY_SLOT_CALL_String
#undef TESSALY_SLOT_CALL_Object

 private:
  ~Connect() override;

  // The connection algorithm; throws com::Error at the failing step.
  void OnConnect(IDispatch* application);
  // The classic menu for hosts before the ribbon (menu.cpp).
  void BuildClassicMenu();
  // Runs a command from one of its entries; throws com::Error.
  void Run(const core::Command& command, embedding::Entry entry);
  void SetXlb(IDispatch* value);
  void SetXlapp(IDispatch* value);
  void SetXlapp2(IDispatch* value);
  MenuField& Field(int n);
  std::wstring RibbonXml() const;

  com::Ptr<IDispatch> xlapp_;
  com::Ptr<IDispatch> xlb_;
  com::Ptr<IDispatch> xlapp2_;
  std::u16string group_label_;
  std::array<MenuField, core::kMenuFieldCount> fields_;  // objButton1 .. objButtonN; see Field()
};

}  // namespace shell
