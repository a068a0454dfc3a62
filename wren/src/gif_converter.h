// Class GifConverter ("Reelix.GifConverter"): converts a movie file into an animated
// GIF file on a thread of this module, for a caller on Excel's thread that starts
// it, watches its progress between its own messages and collects the outcome:
//
//   Start(source, target, width, height)   returns at once
//   Done, FramesDone, FramesTotal          while it runs (Cancel asks it to stop)
//   Finish()                               S_OK, or the conversion's error in words
//   FrameCount, ByteCount, Duration, Cut   what was written, after a successful Finish
//
// The conversion's state is shared with its thread: an object released while it
// runs cancels it, and the thread ends by itself, deleting its half-written file,
// holding the module until then.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/dual.h"
#include "com/ptr.h"
#include "gif_identity.h"

namespace wren {

// The vtable half of the dual interface _GifConverter, from its member table.
struct IGifConverter : public IDispatch {
#include "com/dual/vtable.inc"
#include "gif_members.def"
};

// A new instance (the class factory's function; throws on failure).
com::Ptr<IUnknown> NewGifConverter();

}  // namespace wren

COM_INTERFACE_IID(wren::IGifConverter, wren::kIidGifConverter)
