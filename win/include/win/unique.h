// An owning holder for one handle of a C interface: it is closed exactly once, by
// the function given for its kind, when the holder lets go of it. Moves, never
// copies. The aliases for the Win32 handle kinds are in win/handles.h.
#pragma once

#include <utility>

namespace win {

// `T{}` (null) is "no handle". A kind whose failure value is another one (a file's
// INVALID_HANDLE_VALUE) is turned into null before it is held.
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

}  // namespace win
