// Building blocks of a module's COM objects: reference counting that holds the
// module (their type information: com/type_info.h).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>

#include "com/server.h"

namespace com {

// Reference count and module lock of one object, which starts with one reference.
// Derived classes answer QueryInterface themselves.
template <typename Derived, typename... Interfaces>
class Object : public Interfaces... {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    long n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }

 protected:
  Object() = default;
  virtual ~Object() = default;

  // Hands out `itf` (a base of this object) with a new reference.
  template <typename Itf>
  HRESULT Hand(Itf* itf, void** out) {
    *out = itf;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<long> refs_{1};
  ModuleLock lock_;
};

}  // namespace com
