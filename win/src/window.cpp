/*
 * Counts a window class's uses under one lock and calls the system only when the count leaves or
 * reaches zero.
 */
#include "win/window.h"

namespace win {

DWORD WindowClass::Acquire() noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  if (uses_ > 0) {
    ++uses_;
    return ERROR_SUCCESS;
  }
  WNDCLASSEXW wc{};
  describe_(wc);
  wc.cbSize = sizeof wc;
  if (!RegisterClassExW(&wc)) {
    const DWORD error = GetLastError();
    // A failure without an error code must not read as success, or ClassUse would release a use
    // never counted.
    if (error != ERROR_CLASS_ALREADY_EXISTS) return error != ERROR_SUCCESS ? error : DWORD(ERROR_INVALID_PARAMETER);
  }
  name_ = wc.lpszClassName;
  instance_ = wc.hInstance;
  uses_ = 1;
  return ERROR_SUCCESS;
}

void WindowClass::Release() noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  if (uses_ == 0 || --uses_ > 0) return;
  UnregisterClassW(name_, instance_);  // refused while a window of it is still being destroyed: Acquire
}

}  // namespace win
