// The vtable side of the add-in's dual interfaces. The slots follow the type
// library exactly (each property: get, then putref; then the methods in their
// published order), so early-bound and marshalled clients reach the same code as
// calls by name.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/dispatch.h"
#include "shell/identity.h"

namespace shell {

struct IConnect : public IDispatch {  // _Connect
  virtual HRESULT STDMETHODCALLTYPE get_Xlb(IDispatch** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_Xlb(IDispatch* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_xlapp(IDispatch** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_xlapp(IDispatch* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_xlApp2(IDispatch** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_xlApp2(IDispatch* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commick() = 0;
  virtual HRESULT STDMETHODCALLTYPE IRibbonExtensibility_GetCustomUI(BSTR ribbon_id, BSTR* xml) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRibbonXML(BSTR* xml) = 0;
  // The ribbon callbacks, one slot per command in the command table's order.
#define TESSALY_COMMAND(token, ...) virtual HRESULT STDMETHODCALLTYPE token(IDispatch* control) = 0;
#define TESSALY_EFFECT(token, ...) TESSALY_COMMAND(token)
#include "core/commands.def"
  virtual HRESULT STDMETHODCALLTYPE SendMail() = 0;  // 发邮件
};

struct ICbEvents : public IDispatch {  // _cbEvents
  virtual HRESULT STDMETHODCALLTYPE get_xlApp2(IDispatch** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_xlApp2(IDispatch* value) = 0;
};

}  // namespace shell

COM_INTERFACE_IID(shell::IConnect, shell::kIidConnect)
COM_INTERFACE_IID(shell::ICbEvents, shell::kIidCbEvents)
