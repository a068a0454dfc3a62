// Building blocks of the module's COM objects: event sinks, an IDispatch that
// answers from a member table, and one IDispatch per dual interface.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <string>
#include <vector>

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
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Derived::EventsIid())
      return this->Hand(static_cast<IDispatch*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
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

template <typename Table>
HRESULT TableIDsOfNames(Table&& table, LPOLESTR* names, UINT count, DISPID* ids) noexcept {
  try {
    return table().GetIDsOfNames(names, count, ids);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}


// An object with several dual interfaces answers IDispatch differently through
// each of them. DispatchFace gives each interface its own final IDispatch methods,
// which pass the face on to one set of handlers in the object.
enum class Face { Connect, Extensibility, Ribbon };

template <typename Itf, Face F>
class DispatchFace : public Itf {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return FaceTypeInfoCount(F, n); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return FaceTypeInfo(F, index, out);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return FaceIDsOfNames(F, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* arg_err) override {
    return FaceInvoke(F, id, flags, params, result, excep, arg_err);
  }

 protected:
  virtual HRESULT FaceTypeInfoCount(Face face, UINT* n) = 0;
  virtual HRESULT FaceTypeInfo(Face face, UINT index, ITypeInfo** out) = 0;
  virtual HRESULT FaceIDsOfNames(Face face, LPOLESTR* names, UINT count, DISPID* ids) = 0;
  virtual HRESULT FaceInvoke(Face face, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* arg_err) = 0;
};

}  // namespace shell
