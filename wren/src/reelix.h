// Class CoReelix: the player's automation object. It holds no state of its own:
// every instance drives the one overlay of the process.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/dual.h"
#include "com/ptr.h"
#include "identity.h"

namespace wren {

// The vtable half of the dual interface _CoReelix, from its member table.
struct ICoReelix : public IDispatch {
#include "com/dual/vtable.inc"
#include "reelix_members.def"
};

// A new instance (the class factory's function; throws on failure).
com::Ptr<IUnknown> NewCoReelix();

}  // namespace wren

COM_INTERFACE_IID(wren::ICoReelix, wren::kIidCoReelix)
