// What the About window hands to the system: links to the shell program, and the
// feedback mail to the shell's open operation.
#pragma once

#include <windows.h>

#include <string>

#include "about/model.h"

namespace about {

// Starts "explorer.exe" with `command_line` (which begins with "explorer.exe "), its
// first window shown as `show` (2 minimised, 3 maximised), and returns at once.
// The program is looked for in the host's own folder, the system folders and the
// folders of PATH, never in the current folder. False when it cannot be started.
bool OpenLink(const std::wstring& command_line, int show);

// Composes the feedback mail of `kind` and hands it to the shell; when that fails
// on the way, shows the procedure's warning instead. `window` is the About window
// for the e-mail label. Never throws.
void SendMail(Mail kind, HWND window) noexcept;

}  // namespace about
