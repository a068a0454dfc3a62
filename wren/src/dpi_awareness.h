// The overlay thread's DPI awareness. The overlay covers the work area in the
// screen's own pixels, so its thread is per-monitor aware whatever the host process
// declared: an unaware Excel would otherwise be told a work area scaled down to 96
// dpi, and the window the thread makes would be stretched by the system. Only the
// thread changes; the process's awareness is the host's and stays as it is.
#pragma once

#include <windows.h>

namespace wren {

// Makes the calling thread per-monitor aware (version 2 where the system knows it,
// else version 1) while it lives, and gives the thread back its awareness after.
// Windows made by the thread meanwhile keep the awareness they were made with.
// Before Windows 10 1607 there is no thread awareness: then it does nothing.
class PerMonitorThread {
 public:
  PerMonitorThread() noexcept;
  ~PerMonitorThread();
  PerMonitorThread(const PerMonitorThread&) = delete;
  PerMonitorThread& operator=(const PerMonitorThread&) = delete;

  // Whether the thread was made per-monitor aware.
  bool applied() const { return previous_ != nullptr; }

 private:
  using SetContextFn = HANDLE(WINAPI*)(HANDLE);
  SetContextFn set_ = nullptr;
  HANDLE previous_ = nullptr;  // the thread's awareness before, as the system gave it
};

}  // namespace wren
