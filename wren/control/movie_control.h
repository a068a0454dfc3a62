// Class Movie ("Reelix.Movie"): the player's embeddable ActiveX movie control. A
// worksheet (or any OLE container) embeds it, sets Movie, Playing and EmbedMovie,
// and it plays the movie in place with our renderer, draws it for printing and
// inactive display, and keeps its settings (and, embedded, the movie) in the
// container's stream, storage or property bag.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/ptr.h"

namespace wren {

// The vtable half of the dual interface _Movie, in the type library's order.
struct IMovie : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Movie(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Movie(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Playing(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Playing(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EmbedMovie(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EmbedMovie(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Loop(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Loop(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Quality(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Quality(long value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ScaleMode(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ScaleMode(long value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BackgroundColor(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BackgroundColor(long value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FrameNum(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FrameNum(long value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalFrames(long* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Play() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Rewind() = 0;
  virtual HRESULT STDMETHODCALLTYPE GotoFrame(long frame) = 0;
};

// A new control (the class factory's function; throws on failure).
com::Ptr<IUnknown> NewMovieControl();

}  // namespace wren
