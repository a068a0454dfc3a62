// Threads that keep wren.dll loaded while they run. Each one owns a reference to
// the module and a module lock from before it starts until its body has returned,
// so neither the code it runs nor the module's unloading can come away under it.
// The overlay thread and each frame worker's drawing thread are such threads.
#pragma once

#include <functional>

#include "win/handles.h"

namespace wren {

// Runs `body` on a new thread that keeps this module loaded (a reference and a
// module lock) until it has returned; returns the thread's handle. What `body`
// throws ends the thread quietly. Throws com::Error when the thread cannot start.
win::UniqueHandle StartModuleThread(std::function<void()> body);

}  // namespace wren
