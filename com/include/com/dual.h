// Dual interfaces from one member table. An interface's members are the rows of one
// file (X-macros, see below); from it come the vtable declaration (dual/vtable.inc),
// the slots that run each member's handler (dual/slots.inc), the dispatch table's
// rows (dual/table.inc) and the type library's rows (tlbgen/dual_rows.inc), so that
// a member is one row plus its handler, and the vtable, the names and the type
// library cannot fall out of line.
//
// The rows, in vtable order:
//
//   COM_PROPERTY(Name, dispid, Type, doc)   read and written: get_Name, put_Name
//   COM_READONLY(Name, dispid, Type, doc)   read: get_Name
//   COM_PROPERTY_REF(Name, dispid, Object, doc)   read and set by reference: get_Name,
//                                           putref_Name (by name also set as a value)
//   COM_METHOD(Name, dispid, (Type, Param, ...), doc)   all parameters required
//
// Type is one of com::dual's types below. Each member's handler is
// `void Call<Name>(com::Invocation&)` of the implementing class, which both the call
// by name and the vtable slot run. The member file ends with
// #include "com/dual/end.inc".
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>

#include "com/dispatch.h"

namespace com::dual {

// One argument of a vtable slot as the handler sees it; `given` is false for a null
// pointer where the slot takes one (the slot then answers E_POINTER).
struct SlotArg {
  VARIANT v;
  bool given;
};

// The handler's result converted to `vt` (into `converted`), as a slot returns it.
HRESULT TakeResult(VARIANT& result, VARTYPE vt, VARIANT& converted);

struct Text {
  using In = BSTR;
  using Out = BSTR;
  static constexpr VARTYPE vt = VT_BSTR;
  static SlotArg Arg(BSTR b) {
    SlotArg a{};
    a.v.vt = VT_BSTR;
    a.v.bstrVal = b;  // borrowed: the slot's caller owns it
    a.given = true;
    return a;
  }
  static void Take(VARIANT& v, BSTR* out) {
    *out = v.bstrVal;
    v.vt = VT_EMPTY;
  }
};

struct Bool {
  using In = VARIANT_BOOL;
  using Out = VARIANT_BOOL;
  static constexpr VARTYPE vt = VT_BOOL;
  static SlotArg Arg(VARIANT_BOOL b) {
    SlotArg a{};
    a.v.vt = VT_BOOL;
    a.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    a.given = true;
    return a;
  }
  static void Take(VARIANT& v, VARIANT_BOOL* out) { *out = v.boolVal; }
};

struct Short {
  using In = short;
  using Out = short;
  static constexpr VARTYPE vt = VT_I2;
  static SlotArg Arg(short n) {
    SlotArg a{};
    a.v.vt = VT_I2;
    a.v.iVal = n;
    a.given = true;
    return a;
  }
  static void Take(VARIANT& v, short* out) { *out = v.iVal; }
};

struct Long {
  using In = long;
  using Out = long;
  static constexpr VARTYPE vt = VT_I4;
  static SlotArg Arg(long n) {
    SlotArg a{};
    a.v.vt = VT_I4;
    a.v.lVal = n;
    a.given = true;
    return a;
  }
  static void Take(VARIANT& v, long* out) { *out = v.lVal; }
};

struct Double {
  using In = double;
  using Out = double;
  static constexpr VARTYPE vt = VT_R8;
  static SlotArg Arg(double d) {
    SlotArg a{};
    a.v.vt = VT_R8;
    a.v.dblVal = d;
    a.given = true;
    return a;
  }
  static void Take(VARIANT& v, double* out) { *out = v.dblVal; }
};

// An object (null: Nothing), passed and handed out with its own reference.
struct Object {
  using In = IDispatch*;
  using Out = IDispatch*;
  static constexpr VARTYPE vt = VT_DISPATCH;
  static SlotArg Arg(IDispatch* d) {
    SlotArg a{};
    a.v.vt = VT_DISPATCH;
    a.v.pdispVal = d;  // borrowed
    a.given = true;
    return a;
  }
  static void Take(VARIANT& v, IDispatch** out) {
    *out = v.pdispVal;
    v.vt = VT_EMPTY;
  }
};

// A text the member may change (BSTR*).
struct TextRef {
  using In = BSTR*;
  static constexpr VARTYPE vt = VT_BYREF | VT_BSTR;
  static SlotArg Arg(BSTR* b) {
    SlotArg a{};
    a.v.vt = VT_BYREF | VT_BSTR;
    a.v.pbstrVal = b;
    a.given = b != nullptr;
    return a;
  }
};

// A Variant the member may store into (VARIANT*).
struct VariantRef {
  using In = VARIANT*;
  static constexpr VARTYPE vt = VT_BYREF | VT_VARIANT;
  static SlotArg Arg(VARIANT* v) {
    SlotArg a{};
    a.v.vt = VT_BYREF | VT_VARIANT;
    a.v.pvarVal = v;
    a.given = v != nullptr;
    return a;
  }
};

// What the slots of dual/slots.inc call: the member's handler through `base`'s table
// (com::TableDispatch::VtableCall).
template <typename T, typename Base>
HRESULT SlotGet(Base* base, DISPID id, typename T::Out* out) {
  if (!out) return E_POINTER;
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = base->VtableCall(id, DISPATCH_PROPERTYGET, nullptr, 0, &result);
  if (SUCCEEDED(hr)) {
    VARIANT converted;
    VariantInit(&converted);
    hr = TakeResult(result, T::vt, converted);
    if (SUCCEEDED(hr)) T::Take(converted, out);
    VariantClear(&converted);
  }
  VariantClear(&result);
  return hr;
}

// A method with a result: `out` receives it (and stays empty on failure).
template <typename T, typename Base>
HRESULT SlotCallResult(Base* base, DISPID id, std::initializer_list<SlotArg> args, typename T::Out* out) {
  if (!out) return E_POINTER;
  *out = typename T::Out();
  VARIANT v[8];
  UINT n = 0;
  for (const SlotArg& a : args) {
    if (!a.given) return E_POINTER;
    v[n++] = a.v;
  }
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = base->VtableCall(id, DISPATCH_METHOD, v, n, &result);
  if (SUCCEEDED(hr)) {
    VARIANT converted;
    VariantInit(&converted);
    hr = TakeResult(result, T::vt, converted);
    if (SUCCEEDED(hr)) T::Take(converted, out);
    VariantClear(&converted);
  }
  VariantClear(&result);
  return hr;
}

// A slot's arguments are at most the four a row can name (COM_DUAL_MAP), and a
// put's value.
template <typename Base>
HRESULT SlotCall(Base* base, DISPID id, WORD flags, std::initializer_list<SlotArg> args) {
  VARIANT v[8];
  UINT n = 0;
  for (const SlotArg& a : args) {
    if (!a.given) return E_POINTER;
    v[n++] = a.v;
  }
  return base->VtableCall(id, flags, v, n, nullptr);
}

}  // namespace com::dual

#define COM_DUAL_WIDE_(s) L##s
#define COM_DUAL_WIDE(s) COM_DUAL_WIDE_(#s)
#define COM_DUAL_STRIP(...) __VA_ARGS__
#define COM_DUAL_CAT_(a, b) a##b
#define COM_DUAL_CAT(a, b) COM_DUAL_CAT_(a, b)
// The number of (Type, Param) pairs in a parameter list.
#define COM_DUAL_COUNT_(_0, _1, _2, _3, _4, _5, _6, _7, _8, n, ...) n
#define COM_DUAL_PAIRS(...) COM_DUAL_COUNT_(x __VA_OPT__(, ) __VA_ARGS__, 4, x, 3, x, 2, x, 1, x, 0)
#define COM_DUAL_COUNT(params) COM_DUAL_PAIRS params
// M(Type, Param) for each pair of a parameter list, separated by commas.
#define COM_DUAL_MAP(M, params) COM_DUAL_MAP_(M, COM_DUAL_COUNT(params), COM_DUAL_STRIP params)
#define COM_DUAL_MAP_(M, n, ...) COM_DUAL_CAT(COM_DUAL_MAP, n)(M, __VA_ARGS__)
#define COM_DUAL_MAP0(M, ...)
#define COM_DUAL_MAP1(M, t1, n1) M(t1, n1)
#define COM_DUAL_MAP2(M, t1, n1, t2, n2) M(t1, n1), M(t2, n2)
#define COM_DUAL_MAP3(M, t1, n1, t2, n2, t3, n3) M(t1, n1), M(t2, n2), M(t3, n3)
#define COM_DUAL_MAP4(M, t1, n1, t2, n2, t3, n3, t4, n4) M(t1, n1), M(t2, n2), M(t3, n3), M(t4, n4)
#define COM_DUAL_DECL(T, n) com::dual::T::In n
#define COM_DUAL_ARG(T, n) com::dual::T::Arg(n)
#define COM_DUAL_NAME(T, n) COM_DUAL_WIDE(n)
