// cbEvents: the sink of the host application's events. While its xlApp2 holds an
// application, every WorkbookBeforeClose of that application closes the overlay.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/ptr.h"

namespace shell {

// A new cbEvents object, as its IDispatch (_cbEvents).
com::Ptr<IDispatch> NewCbEvents();

}  // namespace shell
