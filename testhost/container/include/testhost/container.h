// An OLE container of our own for embedded controls, as a worksheet holds them: a
// window for the sheet, the site objects a control talks to (client site, in-place
// site, frame, advise sink, ambient properties), compound files and streams in
// memory or on disk, a property bag, and reading back what a window shows. Test and
// demo code; nothing of it ships.
//
// The site objects count the references a control holds on them and never free
// themselves; a container destroyed while references are outstanding keeps them
// alive for good, so a late Release cannot touch freed memory. Everything runs on
// the creating thread, which must be a single-threaded apartment with OLE
// initialised (OleInitialize).
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <ole2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "win/handles.h"

namespace testhost {

class Container {
 public:
  // A visible top-level window of `width` x `height` client pixels, white.
  Container(int width, int height);
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  HWND window() const;
  // The client site (with the in-place site, frame and advise sink behind it); no
  // new reference.
  IOleClientSite* site() const;
  IAdviseSink* sink() const;

  // Where the control is placed, and the clip rectangle given with it, in the
  // window's client coordinates (GetWindowContext answers with them).
  void Place(const RECT& pos, const RECT& clip);
  void Place(const RECT& pos) { Place(pos, pos); }
  // Whether CanInPlaceActivate says yes.
  void AllowInPlace(bool allow);
  // DISPID_AMBIENT_USERMODE: run mode (true) or design mode.
  void SetUserMode(bool run);

  // What the control called on the site objects, in order ("OnInPlaceActivate",
  // "OnUIActivate", "SetActiveObject Movie", "SetActiveObject null", "OnViewChange",
  // "SaveObject", "OnInPlaceDeactivate", ...).
  std::vector<std::string> journal() const;
  int count(const std::string& call) const;
  void ClearJournal();
  // References the control still holds on the site objects.
  long outstanding() const;
  // The active object the frame was given (SetActiveObject), or null.
  IOleInPlaceActiveObject* active_object() const;

  // Lets the window and the control's windows handle their messages for `ms`.
  static void Pump(DWORD ms);

 private:
  class Site;
  Site* site_;  // never deleted while references are outstanding
  win::UniqueWindow window_;
};

// A compound file in memory, created or opened again on the same bytes.
class MemoryFile {
 public:
  MemoryFile();
  // The root storage, new (the first time) or opened again on the bytes written so far.
  com::Ptr<IStorage> Create();
  com::Ptr<IStorage> Open();
  size_t size() const;

 private:
  com::Ptr<ILockBytes> bytes_;
};

// A stream in memory; Bytes() returns what it holds.
com::Ptr<IStream> NewMemoryStream();
std::vector<uint8_t> StreamBytes(IStream* stream);
// A stream holding `bytes`, at its start.
com::Ptr<IStream> StreamOf(const std::vector<uint8_t>& bytes);

// A property bag in memory: the names and values written to it.
class PropertyBag final : public IPropertyBag {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs_); }
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

  ~PropertyBag();
  std::map<std::wstring, VARIANT> values;  // owned: cleared at the end
  long refs() const { return refs_; }

 private:
  long refs_ = 0;
};

// The pixels of `rect` (client coordinates) of `window` as the screen shows them,
// 0x00RRGGBB, rows top to bottom.
std::vector<uint32_t> CaptureWindow(HWND window, const RECT& rect);

// A white 32-bit memory bitmap with a DC, for IViewObject::Draw.
class MemoryBitmap {
 public:
  MemoryBitmap(int width, int height);
  ~MemoryBitmap();
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  HDC dc() const { return dc_.get(); }
  // 0x00RRGGBB, rows top to bottom.
  std::vector<uint32_t> Pixels() const;

 private:
  int width_, height_;
  void* bits_ = nullptr;
  win::UniqueBitmap bitmap_;
  win::UniqueDc dc_;
  HGDIOBJ original_ = nullptr;
};

}  // namespace testhost
