// Where the host refuses the embedded control (current Excel disables every ActiveX
// control by default, and OLEObjects.Add fails), both commands insert the animation
// as a picture instead, which Excel plays by itself: the GIF as it is, the Flash
// movie converted into an animated GIF by the player first.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/error.h"
#include "host/excel.h"

namespace embedding {

// The GIF picture at `path` into `sheet`, at the rectangle the browser object would
// have had (`object`; a side left unset keeps the picture's own, a corner left unset
// is the sheet's). Throws `refused` with the picture's own reason when the picture
// cannot be inserted either.
void InsertGifPicture(IDispatch* sheet, const std::wstring& path, const host::NewOleObject& object,
                      const com::Error& refused);

enum class PictureEnd {
  Inserted,
  InsertedCut,  // the movie was longer than the conversion takes: its beginning only
  Cancelled,    // the user pressed Esc, or the host is quitting: nothing inserted
};

// The Flash movie at `movie` (`width_twips` x `height_twips`, its frame size)
// converted into an animated GIF at the object's size at 96 dpi, in a temporary file,
// and inserted into `sheet` at the rectangle of `object`, the control's. Meanwhile
// the host's messages are processed, its status bar shows the progress (given back at
// the end) and Esc stops the conversion. The temporary file is gone afterwards.
// Throws `refused` at once for a protected sheet, and with the reason when the movie
// cannot be converted or the picture inserted.
PictureEnd InsertMoviePicture(IDispatch* app, IDispatch* sheet, const std::wstring& movie, double width_twips,
                              double height_twips, const host::NewOleObject& object, const com::Error& refused);

}  // namespace embedding
