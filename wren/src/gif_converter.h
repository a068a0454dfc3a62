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

#include "com/ptr.h"

namespace wren {

// The vtable half of the dual interface _GifConverter, in the type library's order.
struct IGifConverter : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Start(BSTR source, BSTR target, long width, long height) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Done(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FramesDone(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FramesTotal(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Finish() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FrameCount(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ByteCount(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Duration(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cut(VARIANT_BOOL* value) = 0;
};

// A new instance (the class factory's function; throws on failure).
com::Ptr<IUnknown> NewGifConverter();

}  // namespace wren
