// The vtable side of the add-in's dual interfaces. The slots follow the type
// library exactly (each property: get, then putref; then the methods in their
// published order), so early-bound and marshalled clients reach the same code as
// calls by name.
#pragma once

#include <windows.h>
#include <oaidl.h>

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
  // The ribbon callbacks, in the order of their dispatch ids: one, two, three,
  // effect 1..13, Closes.
  virtual HRESULT STDMETHODCALLTYPE one(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE two(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE three(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect1(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect2(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect3(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect4(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect5(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect6(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect7(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect8(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect9(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect10(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect11(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect12(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Effect13(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE Closes(IDispatch* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE SendMail() = 0;  // 发邮件
};

struct ICbEvents : public IDispatch {  // _cbEvents
  virtual HRESULT STDMETHODCALLTYPE get_xlApp2(IDispatch** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_xlApp2(IDispatch* value) = 0;
};

}  // namespace shell
