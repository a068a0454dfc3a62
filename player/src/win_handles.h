// Owning holders for the Win32 handles the player uses: each one is closed exactly
// once by the function that belongs to its kind.
#pragma once

#include <windows.h>

#include <utility>

namespace player {

template <typename T, void (*Close)(T)>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T h) : h_(h) {}
  Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, T{})) {}
  Unique& operator=(Unique o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  Unique(const Unique&) = delete;
  ~Unique() { reset(); }

  void reset(T h = T{}) {
    if (T old = std::exchange(h_, h)) Close(old);
  }
  T release() { return std::exchange(h_, T{}); }
  T get() const { return h_; }
  explicit operator bool() const { return h_ != T{}; }

 private:
  T h_{};
};

inline void CloseHandleOf(HANDLE h) { CloseHandle(h); }
inline void DeleteDcOf(HDC h) { DeleteDC(h); }
inline void DeleteBitmapOf(HBITMAP h) { DeleteObject(h); }
inline void DestroyWindowOf(HWND h) { DestroyWindow(h); }

// Events, threads, timers and files. A file handle that failed to open is
// INVALID_HANDLE_VALUE: use OpenedFile() so that the holder stays empty then.
using UniqueHandle = Unique<HANDLE, CloseHandleOf>;
using UniqueDc = Unique<HDC, DeleteDcOf>;
using UniqueBitmap = Unique<HBITMAP, DeleteBitmapOf>;
// Destroyed on the thread that created it.
using UniqueWindow = Unique<HWND, DestroyWindowOf>;

inline UniqueHandle OpenedFile(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace player
