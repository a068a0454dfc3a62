// A window as an object of ours, and the window class its windows belong to.
//
//   win::WindowClass g_class(&Describe);     // one per class, at namespace scope
//   win::ClassUse use(g_class);              // registered while any use lives
//   wc.lpfnWndProc = &win::WindowObject<T>::Proc;   // in Describe
//   CreateWindowExW(..., instance, object);  // the T* as the last argument
#pragma once

#include <windows.h>

#include <mutex>
#include <utility>

namespace win {

// One window class of a module, registered while anything uses it: the first use
// registers it, the last one out unregisters it, so that no class outlives the code
// of its window procedure. Uses may come and go on any thread.
class WindowClass {
 public:
  // Fills in the class (name, procedure, the module's instance; cbSize is set),
  // called for each registration. The name must outlive the registration.
  using Describe = void (*)(WNDCLASSEXW& wc);
  explicit WindowClass(Describe describe) : describe_(describe) {}
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  // One use more; the first registers the class. A class of that name and instance
  // that is there already is taken as it is: it is ours, left by a last use that let
  // go while a window of it was still being destroyed (the system refuses to
  // unregister it then). Returns ERROR_SUCCESS, or the system's reason for refusing
  // the registration, in which case no use is counted and the next one tries again.
  DWORD Acquire() noexcept;
  // One use less; the last one unregisters the class.
  void Release() noexcept;

 private:
  const Describe describe_;
  std::mutex lock_;
  int uses_ = 0;
  const wchar_t* name_ = nullptr;  // as registered
  HINSTANCE instance_ = nullptr;
};

// One use of a WindowClass while it lives; empty when the registration failed.
class ClassUse {
 public:
  ClassUse() = default;
  explicit ClassUse(WindowClass& c) : error_(c.Acquire()) {
    if (error_ == ERROR_SUCCESS) class_ = &c;
  }
  ClassUse(ClassUse&& o) noexcept : class_(std::exchange(o.class_, nullptr)), error_(o.error_) {}
  ClassUse& operator=(ClassUse o) noexcept {
    std::swap(class_, o.class_);
    std::swap(error_, o.error_);
    return *this;
  }
  ClassUse(const ClassUse&) = delete;
  ~ClassUse() {
    if (class_) class_->Release();
  }

  explicit operator bool() const { return class_ != nullptr; }
  // Why the registration failed (ERROR_SUCCESS when it did not).
  DWORD error() const { return error_; }

 private:
  WindowClass* class_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

// The window procedure of a class whose windows are objects of type T, which has
// `LRESULT Handle(HWND, UINT, WPARAM, LPARAM)` (a friend of this type when private).
// CreateWindowExW takes the object as its last argument; from WM_NCCREATE on, every
// message goes to its Handle, the ones before to DefWindowProcW. At WM_NCDESTROY the
// window lets go of the object before Handle sees the message (which may delete the
// object), so nothing reaches it afterwards. Whatever Handle throws ends there as
// DefWindowProcW's answer: nothing reaches the message loop of the caller.
template <typename T>
struct WindowObject {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    T* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
      self = static_cast<T*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) Detach(hwnd);
    try {
      return self->Handle(hwnd, message, wparam, lparam);
    } catch (...) {
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }

  // From here on no message of `hwnd` reaches its object (one that goes before its
  // window does this first).
  static void Detach(HWND hwnd) noexcept { SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); }
};

}  // namespace win
