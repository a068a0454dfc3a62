// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// Owning holders for COM interface pointers.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>
#include <utility>

#include "com/error.h"

namespace com {

// Holds one reference to an interface and releases it exactly once.
template <typename T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  // Takes a new reference (AddRef) on `p`.
  explicit Ptr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ptr(const Ptr& o) : Ptr(o.p_) {}
  Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ptr& operator=(Ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ptr() { reset(); }

  // Adopts a reference the caller already owns (no AddRef).
  static Ptr attach(T* p) {
    Ptr r;
    r.p_ = p;
    return r;
  }
  T* detach() { return std::exchange(p_, nullptr); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out-parameters: releases what is held and returns the slot to fill.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Hands out a new reference through an out-parameter.
  HRESULT copy_to(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  // QueryInterface for U; an empty Ptr when the object does not offer it.
  template <typename U>
  Ptr<U> try_query(REFIID iid) const {
    Ptr<U> r;
    if (p_) p_->QueryInterface(iid, r.put_void());
    return r;
  }

 private:
  T* p_ = nullptr;
};

// `value` through interface `iid` (an IDispatch-based one): empty for null, and
// com::Error(`hr`, `message`) when the object does not offer it.
inline Ptr<IDispatch> QueryOrThrow(IDispatch* value, REFIID iid, HRESULT hr, const wchar_t* message) {
  Ptr<IDispatch> r;
  if (!value) return r;
  value->QueryInterface(iid, r.put_void());
  if (!r) throw Error(hr, message);
  return r;
}

}  // namespace com
