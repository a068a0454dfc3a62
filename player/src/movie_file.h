// Reading movie files that a user picked: the header alone (read on demand, a few
// dozen bytes), or the whole movie for playing. Every fault (no such file, a folder,
// a device, unreadable, damaged, too large) throws com::Error with a description
// that names the file and the fault.
#pragma once

#include <memory>
#include <string>

#include "swf/types.h"

namespace player {

// Largest movie the player loads; the effects are a few hundred kilobytes.
constexpr size_t kMaxMovieBytes = 64u << 20;

// The header of the movie at `path` (FWS, CWS or ZWS, any version).
swf::MovieInfo ReadMovieHeader(const std::wstring& path);

// The whole movie at `path`, parsed.
std::shared_ptr<const swf::Movie> LoadMovie(const std::wstring& path);

// The last part of `path` ("C:\fx\A.dll" gives "A.dll").
std::wstring FileNameOf(const std::wstring& path);

}  // namespace player
