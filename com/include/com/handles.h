// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// Owning holders for registry keys, SAFEARRAYs and connection-point cookies.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <utility>

#include "com/error.h"
#include "com/ptr.h"
#include "win/handles.h"

namespace com {

class RegKey {
 public:
  RegKey() = default;

  // Creates (or opens) root\path for writing. Throws com::Error.
  static RegKey Create(HKEY root, const std::wstring& path);
  // Opens root\path for reading; an empty key when it does not exist.
  static RegKey Open(HKEY root, const std::wstring& path);

  void SetString(const wchar_t* name, const std::wstring& value);  // name null: default value
  void SetDword(const wchar_t* name, DWORD value);
  // Reads a string value (REG_SZ or REG_EXPAND_SZ, unexpanded), bounded in size;
  // false when missing or of another type.
  bool GetString(const wchar_t* name, std::wstring& out) const;
  bool GetDword(const wchar_t* name, DWORD& out) const;

  HKEY get() const { return h_.get(); }
  explicit operator bool() const { return bool(h_); }

 private:
  explicit RegKey(HKEY h) : h_(h) {}
  win::UniqueKey h_;
};

// Deletes root\path with everything below it; a key that is not there is success.
void DeleteKeyTree(HKEY root, const std::wstring& path);
// Deletes root\path only if it has no subkeys and no values left.
void DeleteKeyIfEmpty(HKEY root, const std::wstring& path);

class SafeArray {
 public:
  SafeArray() = default;
  explicit SafeArray(SAFEARRAY* adopt) : a_(adopt) {}
  SafeArray(SafeArray&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
  SafeArray& operator=(SafeArray o) noexcept {
    std::swap(a_, o.a_);
    return *this;
  }
  SafeArray(const SafeArray&) = delete;
  ~SafeArray() {
    if (a_) SafeArrayDestroy(a_);
  }
  // An empty one-dimensional array of VARIANTs (what hosts pass as `custom`).
  static SafeArray EmptyVariants() { return SafeArray(SafeArrayCreateVector(VT_VARIANT, 0, 0)); }
  SAFEARRAY* get() const { return a_; }
  SAFEARRAY** put() {
    if (a_) SafeArrayDestroy(std::exchange(a_, nullptr));
    return &a_;
  }

 private:
  SAFEARRAY* a_ = nullptr;
};

// An Advise cookie: the sink stays connected while the cookie lives.
class AdviseCookie {
 public:
  AdviseCookie() = default;
  AdviseCookie(AdviseCookie&& o) noexcept : cp_(std::move(o.cp_)), cookie_(std::exchange(o.cookie_, 0)) {}
  AdviseCookie& operator=(AdviseCookie&& o) noexcept {
    if (this != &o) {
      reset();
      cp_ = std::move(o.cp_);
      cookie_ = std::exchange(o.cookie_, 0);
    }
    return *this;
  }
  AdviseCookie(const AdviseCookie&) = delete;
  ~AdviseCookie() { reset(); }

  // Connects `sink` to the connection point `iid` of `source`. Throws com::Error.
  static AdviseCookie Advise(IUnknown* source, REFIID iid, IUnknown* sink);
  void reset() {
    if (cp_ && cookie_) cp_->Unadvise(cookie_);
    cookie_ = 0;
    cp_.reset();
  }
  bool connected() const { return cookie_ != 0; }

 private:
  Ptr<IConnectionPoint> cp_;
  DWORD cookie_ = 0;
};

}  // namespace com
