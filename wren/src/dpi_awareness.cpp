#include "dpi_awareness.h"

#include <cstdint>

namespace wren {
namespace {

// The system's awareness contexts are small negative handle values.
HANDLE Context(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
const intptr_t kPerMonitorV2 = -4;  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
const intptr_t kPerMonitor = -3;    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE

}  // namespace

PerMonitorThread::PerMonitorThread() noexcept {
  // user32 is loaded: the module imports it.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  set_ = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
  if (!set_) return;
  // Systems before Windows 10 1703 (and Wine 8) refuse version 2 and take version 1.
  previous_ = set_(Context(kPerMonitorV2));
  if (!previous_) previous_ = set_(Context(kPerMonitor));
}

PerMonitorThread::~PerMonitorThread() {
  if (previous_) set_(previous_);
}

}  // namespace wren
