// Class Movie ("Reelix.Movie"): the player's embeddable ActiveX movie control. A
// worksheet (or any OLE container) embeds it, sets Movie, Playing and EmbedMovie,
// and it plays the movie in place with our renderer, draws it for printing and
// inactive display, and keeps its settings (and, embedded, the movie) in the
// container's stream, storage or property bag.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/dual.h"
#include "com/ptr.h"
#include "movie_identity.h"

namespace wren {

// The vtable half of the dual interface _Movie, from its member table.
struct IMovie : public IDispatch {
#include "com/dual/vtable.inc"
#include "movie_members.def"
};

// A new control (the class factory's function; throws on failure).
com::Ptr<IUnknown> NewMovieControl();

}  // namespace wren

COM_INTERFACE_IID(wren::IMovie, wren::kIidMovie)
