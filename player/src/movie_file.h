// Reading movie files that a user picked: the header alone (read on demand, a few
// dozen bytes), or the whole movie for playing, under the player's memory budget
// (wren/budget.h). Every fault (no such file, a folder, a device, unreadable,
// damaged, no stage, too large, too complex, no memory) throws com::Error with a
// description that names the file (shortened when long) and the fault.
#pragma once

#include <memory>
#include <string>

#include "overlay.h"
#include "swf/types.h"

namespace player {

// The header of the movie at `path` (FWS, CWS or ZWS, any version), whose stage has
// a size: one that PlayFlash would refuse for its stage is refused here alike.
swf::MovieInfo ReadMovieHeader(const std::wstring& path);

// The movie at `path`, read and made ready for the overlay: played once, or looped.
// One movie is read at a time in the process.
std::unique_ptr<OverlayMovie> LoadOverlayMovie(const std::wstring& path, bool loop);

// The last part of `path` ("C:\fx\A.dll" gives "A.dll").
std::wstring FileNameOf(const std::wstring& path);

}  // namespace player
