// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// An owning VARIANT.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "com/error.h"
#include "com/ptr.h"

namespace com {

// The value a by-reference Variant argument refers to (one level: VT_BYREF |
// VT_VARIANT with a target), else the argument itself.
inline VARIANT* Dereferenced(VARIANT* v) {
  return v && v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal ? v->pvarVal : v;
}
inline const VARIANT* Dereferenced(const VARIANT* v) { return Dereferenced(const_cast<VARIANT*>(v)); }

// The locale of every automation call the modules make and of the conversions.
constexpr LCID kLocale = 1033;

// VariantChangeTypeEx the way the modules convert values: locale 1033, and a
// Boolean as text reads True or False, as Basic shows it.
HRESULT ChangeType(VARIANT* out, const VARIANT* in, VARTYPE vt);

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant& o) {
    VariantInit(&v_);
    Check(VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)), L"VariantCopy");
  }
  Variant(Variant&& o) noexcept {
    v_ = o.v_;
    VariantInit(&o.v_);
  }
  Variant& operator=(Variant o) noexcept {
    std::swap(v_, o.v_);
    return *this;
  }
  ~Variant() { VariantClear(&v_); }

  explicit Variant(const VARIANT& copy_of) {
    VariantInit(&v_);
    Check(VariantCopy(&v_, const_cast<VARIANT*>(&copy_of)), L"VariantCopy");
  }
  static Variant Bool(bool b) {
    Variant r;
    r.v_.vt = VT_BOOL;
    r.v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
  }
  static Variant I2(short n) {
    Variant r;
    r.v_.vt = VT_I2;
    r.v_.iVal = n;
    return r;
  }
  static Variant I4(long n) {
    Variant r;
    r.v_.vt = VT_I4;
    r.v_.lVal = n;
    return r;
  }
  static Variant R8(double d) {
    Variant r;
    r.v_.vt = VT_R8;
    r.v_.dblVal = d;
    return r;
  }
  static Variant Str(const std::wstring& s) {
    Variant r;
    r.v_.vt = VT_BSTR;
    r.v_.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
    if (!r.v_.bstrVal) throw std::bad_alloc();
    return r;
  }
  // Holds a new reference to `d` (which may be null).
  static Variant Dispatch(IDispatch* d) {
    Variant r;
    r.v_.vt = VT_DISPATCH;
    r.v_.pdispVal = d;
    if (d) d->AddRef();
    return r;
  }
  // An omitted optional argument, as automation passes it.
  static Variant Missing() {
    Variant r;
    r.v_.vt = VT_ERROR;
    r.v_.scode = DISP_E_PARAMNOTFOUND;
    return r;
  }
  // A by-reference argument pointing at `target` (not owned).
  static Variant ByRef(VARIANT* target) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_VARIANT;
    r.v_.pvarVal = target;
    return r;
  }
  static Variant ByRefBstr(BSTR* target) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_BSTR;
    r.v_.pbstrVal = target;
    return r;
  }

  VARTYPE vt() const { return v_.vt; }
  const VARIANT& get() const { return v_; }
  VARIANT* ptr() { return &v_; }
  // For out-parameters: clears what is held and returns the slot to fill.
  VARIANT* receive() {
    VariantClear(&v_);
    return &v_;
  }
  VARIANT detach() {
    VARIANT r = v_;
    VariantInit(&v_);
    return r;
  }

  // Conversions as automation makes them (VariantChangeTypeEx with locale 1033; a
  // Boolean becomes the text "True" or "False", as Basic shows it);
  // throw com::Error with DISP_E_TYPEMISMATCH when the value does not convert.
  std::wstring AsString() const;
  double AsDouble() const;
  long AsLong() const;
  bool AsBool() const;
  // The held object (through a reference Variant too), as IDispatch; throws when
  // the value holds no object.
  Ptr<IDispatch> AsDispatch() const;

 private:
  VARIANT v_;
};

}  // namespace com
