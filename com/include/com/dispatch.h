// IDispatch from a member table, the same for every automation object of the
// modules, and the identities com::Object's QueryInterface answers for.
//
// An object derives from com::TableDispatch<Derived, Itf> for each interface Itf
// it answers calls by name through (Itf is IDispatch or derived from it) and lists
// it among com::Object's interfaces. Derived provides
//
//   static const wchar_t* Source();                            // EXCEPINFO's and IErrorInfo's source
//   static const com::DispatchTable& Table(com::Face<Itf>);    // built on first use
//
// and gets GetTypeInfoCount, GetTypeInfo (the interface's own description from the
// module's type library, or none), GetIDsOfNames and Invoke:
//
//   - a riid other than IID_NULL is DISP_E_UNKNOWNINTERFACE;
//   - fewer positional arguments than a member requires, none named, is
//     DISP_E_BADPARAMCOUNT, as dispatch through the type library answers;
//   - the object holds a reference to itself while a handler runs (a handler may
//     have the caller let go of it);
//   - a name the table lacks is DISP_E_UNKNOWNNAME; a failure while looking names up
//     is E_OUTOFMEMORY only when memory ran out (com::Error gives its own code,
//     anything else E_UNEXPECTED).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <type_traits>

#include "com/server.h"

namespace com {

// Names one interface of an object, to pick its table.
template <typename Itf>
struct Face {};

// ---- Interface identities ---------------------------------------------------------

// The IID of interface Itf: the platform's own declaration, or one given with
// COM_INTERFACE_IID for interfaces of our own.
template <typename Itf>
struct IidOf {
  static const IID& get() { return __uuidof(Itf); }
};

// A list entry that stands for an interface (com::TableDispatch<D, Itf> stands for Itf).
template <typename T, typename = void>
struct InterfaceOf {
  using type = T;
};
template <typename T>
struct InterfaceOf<T, std::void_t<typename T::Interface>> {
  using type = typename T::Interface;
};

namespace detail {
HRESULT CheckedTypeInfo(const wchar_t* source, bool has, const IID& iid, UINT index, ITypeInfo** out) noexcept;
HRESULT TableIdsOfNames(const wchar_t* source, const DispatchTable& (*table)(), REFIID riid, LPOLESTR* names,
                        UINT count, DISPID* ids) noexcept;
// Resolves and runs a call for Invoke (self: the object as its handlers take it).
HRESULT TableInvoke(void* self, IUnknown* holder, const wchar_t* source, const DispatchTable& (*table)(),
                    DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                    UINT* arg_err) noexcept;
// Runs the member `id` as a vtable slot does: `args` in declaration order (the put
// value last for a put), the result into `result`; failures as the firewall returns
// them, a wrong argument as its code alone.
HRESULT TableVtableCall(void* self, IUnknown* holder, const wchar_t* source, const DispatchTable& (*table)(),
                        DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) noexcept;
}  // namespace detail

template <typename Derived, typename Itf, bool kTypeInfo = true>
class TableDispatch : public Itf {
 public:
  using Interface = Itf;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = kTypeInfo ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return detail::CheckedTypeInfo(Derived::Source(), kTypeInfo, IidOf<Itf>::get(), index, out);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return detail::TableIdsOfNames(Derived::Source(), &Members, riid, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* arg_err) override {
    return detail::TableInvoke(Self(), this, Derived::Source(), &Members, id, riid, flags, params, result, excep,
                               arg_err);
  }

  // What a vtable slot runs (com/dual.h): the member's handler, with the slot's
  // arguments in declaration order, a put's value last.
  HRESULT VtableCall(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) noexcept {
    return detail::TableVtableCall(Self(), this, Derived::Source(), &Members, id, flags, args, count, result);
  }

 private:
  static const DispatchTable& Members() { return Derived::Table(Face<Itf>{}); }
  void* Self() { return static_cast<void*>(static_cast<Derived*>(this)); }
};

}  // namespace com

// Declares the IID of an interface of our own (at global scope).
#define COM_INTERFACE_IID(Itf, iid)             \
  namespace com {                               \
  template <>                                   \
  struct IidOf<Itf> {                           \
    static const IID& get() { return iid; }     \
  };                                            \
  }
