// Class CoReelix: the player's automation object. It holds no state of its own:
// every instance drives the one overlay of the process.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/ptr.h"

namespace wren {

// The vtable half of the dual interface _CoReelix, in the type library's order.
struct ICoReelix : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE CloseFlash() = 0;
  virtual HRESULT STDMETHODCALLTYPE PlayFlash(short mode, BSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadSWFHeader(BSTR* path, VARIANT* width, VARIANT* height) = 0;
};

// A new instance (the class factory's function; throws on failure).
com::Ptr<IUnknown> NewCoReelix();

}  // namespace wren
