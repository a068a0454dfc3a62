// The About window on Win32: a frameless top-level window of our own that draws the
// model's elements with GDI, plays the banner with the SWF renderer, and turns mouse
// and keys into the model's events. One instance, on the host's user-interface
// thread; it holds the module while it lives.
#pragma once

#include <windows.h>

namespace about {

// Shows the window, creating it in the design state when there is none, and
// activates it (main view). Painted before it returns. Throws com::Error when the
// window cannot be made.
void ShowWindowNow();

// Destroys the window if there is one, without touching the overlay.
void DestroyWindowNow() noexcept;

// The window's class, by which the tests and the demo find it.
extern const wchar_t kWindowClass[];  // L"TessalyAbout2"

}  // namespace about
