// Inserting a user's Flash movie or GIF picture into the active worksheet.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace embedding {

// Both throw com::Error; until they are built, with "not available yet".
void InsertFlash(IDispatch* app);
void InsertGif(IDispatch* app);

}  // namespace embedding
