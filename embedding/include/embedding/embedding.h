// Inserting a user's Flash movie or GIF picture into the active worksheet, at the
// active cell, as an embedded control.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <string>

namespace embedding {

// Which entry of a command ran: the ribbon callback or the classic menu item.
enum class Entry { Ribbon, Menu };

// The Flash command: the dialog, the movie's frame size through a new player
// instance, the Shockwave Flash object at the active cell, its properties and the
// closing message. Both entries run it alike; a failing step throws com::Error and
// ends it there (what earlier steps did stays). A cancelled dialog ends it silently.
void InsertFlash(IDispatch* app);

// The GIF command: the dialog, the picture's size, the web browser object at the
// active cell, the wait until the browser is idle, the page and the closing message.
// From the ribbon a failing step throws com::Error and ends it there; from the menu,
// every step after the dialog that fails is skipped and the command goes on with
// what it has. A cancelled dialog ends it silently in both.
void InsertGif(IDispatch* app, Entry entry);

// A picture's size in pixels, width first.
struct PictureSize {
  int32_t width, height;
};
// Loads the picture with the system's picture loader and reads its GDI bitmap; 0 by
// 0 when the picture's handle is not a bitmap (an icon, a metafile). Throws
// com::Error when the file cannot be loaded.
PictureSize GetPictureSize(const std::wstring& path);

}  // namespace embedding
