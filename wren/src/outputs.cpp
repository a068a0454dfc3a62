/*
 * Stores a whole number in whatever kind of variable an automation caller passed by reference.
 * Prepare finds the variable through Target and converts the number into value_, leaving the
 * caller's data untouched; Commit then writes value_ through target_. The argument must stay alive
 * between the two calls, because target_ points at it or at the Variant it refers to.
 */
#include "outputs.h"

#include <oleauto.h>

namespace wren {
namespace {

bool IsNumberType(VARTYPE t) {
  switch (t) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: case VT_BSTR:
      return true;
    default:
      return false;
  }
}

// The variable `arg` refers to: a Variant slot (possibly holding a further
// reference, as a Basic Variant passed on by reference does), or a typed one.
VARIANT* Target(const VARIANT* arg) {
  if (!arg || !(arg->vt & VT_BYREF) || !arg->byref) return nullptr;
  if (arg->vt == (VT_BYREF | VT_VARIANT)) {
    VARIANT* inner = arg->pvarVal;
    if (!(inner->vt & VT_BYREF)) return inner;
    arg = inner;  // one level further, to a typed variable only
    if (arg->vt == (VT_BYREF | VT_VARIANT) || !arg->byref) return nullptr;
  }
  // The type mask drops the array bit, so without this test a reference to an array of VT_I4 would
  // pass as a plain VT_I4.
  if (arg->vt & (VT_ARRAY | VT_VECTOR)) return nullptr;
  return IsNumberType(arg->vt & VT_TYPEMASK) ? const_cast<VARIANT*>(arg) : nullptr;
}

}  // namespace

NumberOutput::~NumberOutput() { VariantClear(&value_); }

bool NumberOutput::Accepts(const VARIANT* arg) { return Target(arg) != nullptr; }

HRESULT NumberOutput::Prepare(VARIANT* arg, long value) {
  target_ = Target(arg);
  if (!target_) return DISP_E_TYPEMISMATCH;
  VariantClear(&value_);
  VARIANT number{};
  number.vt = VT_I4;
  number.lVal = value;
  // A typed variable sets the type: with VT_BYREF | VT_I2 the value 40000 does not fit and Prepare
  // returns DISP_E_OVERFLOW. A Variant slot gets VT_I4 whatever it held before.
  const VARTYPE type = (target_->vt & VT_BYREF) ? VARTYPE(target_->vt & VT_TYPEMASK) : VARTYPE(VT_I4);
  HRESULT hr = VariantChangeTypeEx(&value_, &number, 1033, 0, type);
  if (FAILED(hr)) {
    target_ = nullptr;
    return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

void NumberOutput::Commit() {
  VARIANT* t = target_;
  if (!t) return;
  // Cleared before writing, so a second Commit without a new Prepare does nothing.
  target_ = nullptr;
  if (!(t->vt & VT_BYREF)) {  // a Variant slot: it becomes a Long
    // Frees the string or releases the object the slot may hold, which the plain assignment would
    // leak.
    VariantClear(t);
    *t = value_;
    value_.vt = VT_EMPTY;
    return;
  }
  switch (t->vt & VT_TYPEMASK) {
    case VT_I1: *t->pcVal = value_.cVal; break;
    case VT_UI1: *t->pbVal = value_.bVal; break;
    case VT_I2: *t->piVal = value_.iVal; break;
    case VT_UI2: *t->puiVal = value_.uiVal; break;
    case VT_I4: *t->plVal = value_.lVal; break;
    case VT_UI4: *t->pulVal = value_.ulVal; break;
    case VT_INT: *t->pintVal = value_.intVal; break;
    case VT_UINT: *t->puintVal = value_.uintVal; break;
    case VT_I8: *t->pllVal = value_.llVal; break;
    case VT_UI8: *t->pullVal = value_.ullVal; break;
    case VT_R4: *t->pfltVal = value_.fltVal; break;
    case VT_R8: *t->pdblVal = value_.dblVal; break;
    case VT_CY: *t->pcyVal = value_.cyVal; break;
    case VT_DECIMAL:
      *t->pdecVal = value_.decVal;
      t->pdecVal->wReserved = 0;  // in a VARIANT that word is the type
      break;
    case VT_BSTR:
      // The variable owns its old string, so that is freed first. It then takes over the converted
      // one, and marking value_ empty keeps the destructor from freeing it too.
      SysFreeString(*t->pbstrVal);
      *t->pbstrVal = value_.bstrVal;
      value_.vt = VT_EMPTY;
      break;
    default: break;
  }
}

}  // namespace wren
