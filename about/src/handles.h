// Owning holders for the GDI and window handles of the About window.
#pragma once

#include <windows.h>

#include <utility>

namespace about {

// Owns one Win32 handle and closes it through the function given as a template argument, so each
// alias below pairs a handle type with its release call at no cost in size. The zero value means
// empty and is not closed. Ownership moves but cannot be copied.
template <typename T, void (*Close)(T)>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T h) : h_(h) {}
  Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, T{})) {}
  // Taking the argument by value leaves the old handle in `o`, whose destructor closes it.
  Unique& operator=(Unique o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  Unique(const Unique&) = delete;
  ~Unique() { reset(); }
  void reset(T h = T{}) {
    if (T old = std::exchange(h_, h)) Close(old);
  }
  T get() const { return h_; }
  explicit operator bool() const { return h_ != T{}; }

 private:
  T h_{};
};

inline void DeleteGdiObject(HGDIOBJ h) { DeleteObject(h); }
inline void DeleteFontOf(HFONT h) { DeleteObject(h); }
inline void DeleteBitmapOf(HBITMAP h) { DeleteObject(h); }
inline void DeleteBrushOf(HBRUSH h) { DeleteObject(h); }
// Fits memory DCs from CreateCompatibleDC; one from GetDC needs ReleaseDC instead.
inline void DeleteDcOf(HDC h) { DeleteDC(h); }
inline void DestroyIconOf(HICON h) { DestroyIcon(h); }
inline void CloseHandleOf(HANDLE h) { CloseHandle(h); }
inline void FreeLibraryOf(HMODULE h) { FreeLibrary(h); }

using UniqueFont = Unique<HFONT, DeleteFontOf>;
using UniqueBitmap = Unique<HBITMAP, DeleteBitmapOf>;
using UniqueBrush = Unique<HBRUSH, DeleteBrushOf>;
using UniqueDc = Unique<HDC, DeleteDcOf>;
using UniqueIcon = Unique<HICON, DestroyIconOf>;
using UniqueHandle = Unique<HANDLE, CloseHandleOf>;
using UniqueLibrary = Unique<HMODULE, FreeLibraryOf>;

}  // namespace about
