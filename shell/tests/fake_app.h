// A minimal Excel application double for the module's own tests and benchmark: it
// answers Version, offers (or not) Excel's Application interface, and has the
// application events' connection point. It counts its references and its sinks.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <map>
#include <string>

#include "com/office.h"
#include "com/ptr.h"

namespace fake {

// One object plays application, connection point container and connection point, so a reference
// taken through any of them lands in the same count.
class Application : public IDispatch, public IConnectionPointContainer, public IConnectionPoint {
 public:
  explicit Application(std::wstring version, bool excel = true) : version_(std::move(version)), excel_(excel) {}

  // Starts at 1 for the test that owns the object. Release never deletes, so the count can be read
  // after the code under test has let go, and 1 then means everything came back.
  long refs = 1;
  int advises = 0, unadvises = 0;
  int version_reads = 0;
  LCID version_lcid = 0;
  size_t sinks() const { return sinks_.size(); }

  // Raises an event on every sink; returns the first failure.
  HRESULT Fire(DISPID id, DISPPARAMS* params, EXCEPINFO* excep) {
    // The loop runs over a copy because a handler may call Unadvise, which erases its entry from
    // sinks_ and would invalidate the iterator.
    std::map<DWORD, IDispatch*> now = sinks_;
    HRESULT first = S_OK;
    for (auto& [cookie, sink] : now) {
      // Keeps the sink alive through its own Invoke, even if that call unadvises it and the map's
      // reference is released.
      com::Ptr<IDispatch> hold(sink);
      UINT arg_err = 0;
      HRESULT hr = sink->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, params, nullptr, excep, &arg_err);
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Without excel_ a query for Excel's own interface falls through to E_NOINTERFACE, which lets
    // a test play a host that is not Excel. IUnknown is answered through the IDispatch base, as
    // the three bases make a direct cast ambiguous.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (excel_ && iid == office::IID_ExcelApplication))
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }

  // IDispatch: Version (DISPID 1) only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count == 1 && CompareStringOrdinal(names[0], -1, L"Version", -1, TRUE) == CSTR_EQUAL) {
      ids[0] = 1;
      return S_OK;
    }
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // The flag is tested as a bit, since callers may combine DISPATCH_PROPERTYGET with
    // DISPATCH_METHOD.
    if (id != 1 || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    ++version_reads;
    // Only the latest read's locale is kept; version_reads tells how many there were.
    version_lcid = lcid;
    if (result) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(version_.c_str());
    }
    return S_OK;
  }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    *out = nullptr;
    if (iid != office::DIID_AppEvents) return CONNECT_E_NOCONNECTION;
    *out = this;
    AddRef();
    return S_OK;
  }

  // IConnectionPoint
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    *iid = office::DIID_AppEvents;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
    *out = this;
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    IDispatch* d = nullptr;
    // Excel asks the sink for the event interface itself.
    if (!sink || FAILED(sink->QueryInterface(office::DIID_AppEvents, reinterpret_cast<void**>(&d))) || !d)
      return CONNECT_E_CANNOTCONNECT;
    *cookie = next_++;
    // The reference that QueryInterface added passes to the map, so there is no further AddRef
    // here; Unadvise releases it.
    sinks_[*cookie] = d;
    ++advises;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    it->second->Release();
    sinks_.erase(it);
    ++unadvises;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

 private:
  std::wstring version_;
  bool excel_;
  std::map<DWORD, IDispatch*> sinks_;
  // Cookies count up from 1 and an ended one is not handed out again, so a stale cookie makes
  // Unadvise answer CONNECT_E_NOCONNECTION.
  DWORD next_ = 1;
};

}  // namespace fake
