// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// An owning BSTR.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace com {

// A BSTR someone else owns, as a string of its own (a null BSTR is the empty string;
// the length is the BSTR's, embedded NULs included).
inline std::wstring BorrowedString(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* s) : b_(s ? SysAllocString(s) : nullptr) {
    if (s && !b_) throw std::bad_alloc();
  }
  explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), UINT(s.size()))) {
    if (!b_) throw std::bad_alloc();
  }
  Bstr(const Bstr& o) : b_(o.b_ ? SysAllocStringLen(o.b_, SysStringLen(o.b_)) : nullptr) {
    if (o.b_ && !b_) throw std::bad_alloc();
  }
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }
  ~Bstr() { SysFreeString(b_); }

  static Bstr attach(BSTR b) {
    Bstr r;
    r.b_ = b;
    return r;
  }
  BSTR detach() { return std::exchange(b_, nullptr); }
  BSTR* put() {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  BSTR get() const { return b_; }
  std::wstring str() const { return BorrowedString(b_); }
  UINT size() const { return SysStringLen(b_); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace com
