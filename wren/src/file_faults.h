// What the player says of a file it could not open or read, shared by the overlay's
// movie reading and the movie control's.
#pragma once

#include <windows.h>

#include <string>

namespace wren {

// A user's words for a Win32 error met on a file ("the file does not exist", ...),
// without a closing full stop.
std::wstring FileFaultReason(DWORD error);

// Paths of MAX_PATH and more reach the file system only in the "\\?\" form.
std::wstring ExtendedPath(const std::wstring& path);

}  // namespace wren
