// Building blocks of the module's COM objects: event sinks.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/object.h"
#include "com/server.h"

namespace shell {

using com::Object;

// The object a host's connection point holds: it answers QueryInterface for its
// event interface (Derived::EventsIid()) and IDispatch, has neither type information
// nor names (event sources call by dispatch id), and leaves Invoke to Derived.
template <typename Derived>
class EventSink : public Object<Derived, IDispatch> {
 public:
  static const IID& DispatchIid() { return Derived::EventsIid(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
};

}  // namespace shell
