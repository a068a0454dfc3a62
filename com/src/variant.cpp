/*
 * Reads a Variant as a plain C++ value, throwing Error when it cannot be converted. Numbers, text
 * and booleans go through one conversion, while objects are picked out by their type tag.
 */
#include "com/variant.h"

#include "com/bstr.h"

namespace com {
namespace {

Variant Converted(const VARIANT& v, VARTYPE vt) {
  Variant out;
  HRESULT hr = ChangeType(out.receive(), &v, vt);
  if (FAILED(hr)) throw Error(hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH, L"Type mismatch");
  return out;
}

}  // namespace

HRESULT ChangeType(VARIANT* out, const VARIANT* in, VARTYPE vt) {
  // VARIANT_ALPHABOOL makes a boolean's text True or False instead of -1 or 0.
  return VariantChangeTypeEx(out, const_cast<VARIANT*>(in), kLocale, vt == VT_BSTR ? VARIANT_ALPHABOOL : 0, vt);
}

std::wstring Variant::AsString() const {
  Variant s = Converted(v_, VT_BSTR);
  return BorrowedString(s.get().bstrVal);
}

double Variant::AsDouble() const { return Converted(v_, VT_R8).get().dblVal; }
long Variant::AsLong() const { return Converted(v_, VT_I4).get().lVal; }
bool Variant::AsBool() const { return Converted(v_, VT_BOOL).get().boolVal != VARIANT_FALSE; }

Ptr<IDispatch> Variant::AsDispatch() const {
  const VARIANT* v = Dereferenced(&v_);
  IDispatch* held = nullptr;
  if (v->vt == VT_DISPATCH) held = v->pdispVal;
  else if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal) held = *v->ppdispVal;
  else if (v->vt == VT_UNKNOWN && v->punkVal) {
    // QueryInterface already adds the reference that this Ptr owns; the other branches borrow a
    // pointer, and the Ptr made at the end adds one. A null pointer of either kind ends in the
    // error below.
    Ptr<IDispatch> d;
    v->punkVal->QueryInterface(IID_IDispatch, d.put_void());
    if (!d) throw Error(DISP_E_TYPEMISMATCH, L"The value is not an automation object");
    return d;
  }
  if (!held) throw Error(DISP_E_TYPEMISMATCH, L"The value is not an automation object");
  return Ptr<IDispatch>(held);
}

}  // namespace com
