// Reading movie files that a user picked: the header alone (read on demand, a few
// dozen bytes), or the whole movie for playing, under the player's memory budget
// (wren/budget.h). Every fault (no such file, a folder, a device, unreadable,
// damaged, no stage, too large, too complex, no memory) throws com::Error with a
// description that names the file (shortened when long) and the fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "overlay.h"
#include "swf/memory.h"
#include "swf/types.h"

namespace wren {

// The header of the movie at `path` (FWS, CWS or ZWS, any version), whose stage has
// a size: one that PlayFlash would refuse for its stage is refused here alike.
swf::MovieInfo ReadMovieHeader(const std::wstring& path);

// The movie at `path`, read and made ready for the overlay: played once, or looped.
// One movie is read at a time in the process.
std::unique_ptr<OverlayMovie> LoadOverlayMovie(const std::wstring& path, bool loop);

// The bytes of the movie file at `path`, read as LoadOverlayMovie reads them (the
// same faults, the same size limit), with what they take held from the player's
// budget for as long as they live.
struct MovieBytes {
  swf::MemoryHold held;
  std::vector<uint8_t> bytes;  // destroyed before the hold gives their memory back
};
MovieBytes ReadMovieBytes(const std::wstring& path);

// Called in a catch block, for what reading, parsing or drawing the movie at `path`
// from its bytes threw: a movie the player refuses (wren::Refusal, swf::LimitError),
// damaged data (swf::Error, std::length_error) and no memory throw com::Error in the
// words PlayFlash uses; anything else is thrown again as it is.
[[noreturn]] void FailMovie(const std::wstring& path);

// The last part of `path` ("C:\fx\A.dll" gives "A.dll").
std::wstring FileNameOf(const std::wstring& path);

}  // namespace wren
