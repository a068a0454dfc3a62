// Connect: the add-in object the host creates. It keeps the host application, the
// event sink and the ribbon group's label, answers the ribbon, builds the classic
// menu on older hosts and runs every command.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <array>
#include <string>

#include "com/handles.h"
#include "com/office.h"
#include "com/ptr.h"
#include "object.h"
#include "shell/commands.h"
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

class Connect final : public Object<Connect, DispatchFace<IConnect, Face::Connect>,
                                    DispatchFace<office::IDTExtensibility2, Face::Extensibility>,
                                    DispatchFace<office::IRibbonExtensibility, Face::Ribbon>, ISupportErrorInfo> {
 public:
  Connect() = default;

  // A click on the menu button held in field `field`, as its event sink reports it.
  HRESULT OnMenuClick(int field, EXCEPINFO* excep, UINT* arg_err);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IDTExtensibility2
  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, office::ConnectMode, IDispatch*,
                                         SAFEARRAY**) override;
  HRESULT STDMETHODCALLTYPE OnDisconnection(office::DisconnectMode, SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

  // IRibbonExtensibility
  HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbon_id, BSTR* xml) override;

  // _Connect
  HRESULT STDMETHODCALLTYPE get_Xlb(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE putref_Xlb(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE get_xlapp(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE putref_xlapp(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE get_xlApp2(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE putref_xlApp2(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE Commick() override;
  HRESULT STDMETHODCALLTYPE IRibbonExtensibility_GetCustomUI(BSTR ribbon_id, BSTR* xml) override;
  HRESULT STDMETHODCALLTYPE GetRibbonXML(BSTR* xml) override;
  HRESULT STDMETHODCALLTYPE one(IDispatch*) override { return VtableCommand(u"one"); }
  HRESULT STDMETHODCALLTYPE two(IDispatch*) override { return VtableCommand(u"two"); }
  HRESULT STDMETHODCALLTYPE three(IDispatch*) override { return VtableCommand(u"three"); }
  HRESULT STDMETHODCALLTYPE Effect1(IDispatch*) override { return VtableCommand(u"Effect1"); }
  HRESULT STDMETHODCALLTYPE Effect2(IDispatch*) override { return VtableCommand(u"Effect2"); }
  HRESULT STDMETHODCALLTYPE Effect3(IDispatch*) override { return VtableCommand(u"Effect3"); }
  HRESULT STDMETHODCALLTYPE Effect4(IDispatch*) override { return VtableCommand(u"Effect4"); }
  HRESULT STDMETHODCALLTYPE Effect5(IDispatch*) override { return VtableCommand(u"Effect5"); }
  HRESULT STDMETHODCALLTYPE Effect6(IDispatch*) override { return VtableCommand(u"Effect6"); }
  HRESULT STDMETHODCALLTYPE Effect7(IDispatch*) override { return VtableCommand(u"Effect7"); }
  HRESULT STDMETHODCALLTYPE Effect8(IDispatch*) override { return VtableCommand(u"Effect8"); }
  HRESULT STDMETHODCALLTYPE Effect9(IDispatch*) override { return VtableCommand(u"Effect9"); }
  HRESULT STDMETHODCALLTYPE Effect10(IDispatch*) override { return VtableCommand(u"Effect10"); }
  HRESULT STDMETHODCALLTYPE Effect11(IDispatch*) override { return VtableCommand(u"Effect11"); }
  HRESULT STDMETHODCALLTYPE Effect12(IDispatch*) override { return VtableCommand(u"Effect12"); }
  HRESULT STDMETHODCALLTYPE Effect13(IDispatch*) override { return VtableCommand(u"Effect13"); }
  HRESULT STDMETHODCALLTYPE Closes(IDispatch*) override { return VtableCommand(u"Closes"); }
  HRESULT STDMETHODCALLTYPE SendMail() override;

 protected:
  // IDispatch, per interface
  HRESULT FaceTypeInfoCount(Face face, UINT* n) override;
  HRESULT FaceTypeInfo(Face face, UINT index, ITypeInfo** out) override;
  HRESULT FaceIDsOfNames(Face face, LPOLESTR* names, UINT count, DISPID* ids) override;
  HRESULT FaceInvoke(Face face, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                     UINT* arg_err) override;

 private:
  ~Connect() override;

  // The connection algorithm; throws com::Error at the failing step.
  void OnConnect(IDispatch* application);
  // The classic menu for hosts before the ribbon (menu.cpp).
  void BuildClassicMenu();
  // Runs a command; throws com::Error.
  void Run(const Command& command);
  HRESULT VtableCommand(const char16_t* on_action);
  void SetXlb(IDispatch* value);
  void SetXlapp(IDispatch* value);
  void SetXlapp2(IDispatch* value);
  // The member of _Connect `id` through Invoke; throws.
  void InvokeConnect(DISPID id, WORD flags, const com::CallArgs& args, VARIANT* result);
  std::wstring RibbonXml() const;

  com::Ptr<IDispatch> xlapp_;
  com::Ptr<IDispatch> xlb_;
  com::Ptr<IDispatch> xlapp2_;
  std::u16string group_label_;
  std::array<MenuField, 18> fields_;  // objButton1 .. objButton17 at their numbers; [0] unused
};

}  // namespace shell
