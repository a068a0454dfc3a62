/*
 * Puts MovieContent behind the COM interfaces of an OLE control: properties, drawing, saving and
 * in-place activation all work on the one content_. Run keeps the object alive and turns
 * exceptions into HRESULTs, while Change and Changed pass a new picture on to the window and the
 * view sink. Loads go through LoadFrom, which ends with either the state read or an empty control.
 * Enter builds up site, frame and window in order and Deactivate takes them down; a set
 * inplace_site_ means that there is something to take down.
 */
#include "movie_control.h"

#include <ole2.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>

#include "com/error.h"
#include "com/object.h"
#include "com/server.h"
#include "com/type_info.h"
#include "com/variant.h"
#include "movie_content.h"
#include "movie_identity.h"
#include "movie_window.h"
#include "persist.h"

// The platform headers declare no __uuidof for it.
COM_INTERFACE_IID(IObjectSafety, IID_IObjectSafety)

namespace wren {
namespace {

const wchar_t kSource[] = L"Reelix.Movie";

// A copy of `text` for the caller to free with CoTaskMemFree.
HRESULT TaskString(const wchar_t* text, LPOLESTR* out) {
  // Counts the terminating null as well: "Reelix" takes 7 units, 14 bytes.
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  memcpy(*out, text, bytes);
  return S_OK;
}

// The put value of a property call, as `vt`; a value that does not convert is
// DISP_E_TYPEMISMATCH, as automation reports a wrong argument.
com::Variant PutValue(const com::Invocation& call, VARTYPE vt) {
  // Follows a value passed by reference to the value itself, so a script's variable converts just
  // as a constant does.
  VARIANT* d = com::Dereferenced(call.args().value());
  com::Variant out;
  if (!d || FAILED(com::ChangeType(out.receive(), d, vt))) throw com::ArgError(DISP_E_TYPEMISMATCH, 0);
  return out;
}

// The safety options and the error-info answer both rest on this list. A persistence interface
// added to the class must be added here too, or GetInterfaceSafetyOptions answers E_NOINTERFACE
// for it.
bool IsPersistence(REFIID iid) {
  return iid == IID_IPersist || iid == IID_IPersistStreamInit || iid == IID_IPersistStorage ||
         iid == IID_IPersistPropertyBag || iid == IID_IPersistStream;
}

// One control as its container sees it. Its lifetime is its reference count, hence the private
// destructor: calls out to the container may drop the last reference, and methods that make them
// hold one of their own through Run.
class MovieControl final
    : public com::Object<MovieControl, com::TableDispatch<MovieControl, IMovie>, IOleObject, IOleInPlaceObject,
                         IOleInPlaceActiveObject, IOleControl, IViewObject2, IPersistStreamInit, IPersistStorage,
                         IPersistPropertyBag, IProvideClassInfo, IObjectSafety, ISupportErrorInfo> {
 public:
  static const wchar_t* Source() { return kSource; }

  // ---- _Movie: each slot runs its member's handler (below) --------------------------

#define COM_DUAL_BASE com::TableDispatch<MovieControl, IMovie>
#include "com/dual/slots.inc"
#include "movie_members.def"
#undef COM_DUAL_BASE

  // Built on the first call and shared by all controls. movie_members.def is expanded both for the
  // slots above and for this table, so the two list the same members; a member added there needs a
  // handler below.
  static const com::DispatchTable& Table(com::Face<IMovie>) {
    static const com::DispatchTable table({
#define COM_DUAL_CLASS MovieControl
#include "com/dual/table.inc"
#include "movie_members.def"
#undef COM_DUAL_CLASS
    });
    return table;
  }

  // What the members of _Movie run, called by name or through the vtable.
  void CallMovie(com::Invocation& call) {
    if (call.putting()) return SetMovie(PutValue(call, VT_BSTR).AsString());
    call.Return(com::Variant::Str(content_.movie()));
  }
  void CallPlaying(com::Invocation& call) {
    if (call.putting()) return SetPlaying(PutValue(call, VT_BOOL).AsBool());
    // This is the stored wish, not the playhead's state, so it can read true while there is no
    // movie yet.
    call.Return(com::Variant::Bool(content_.settings().playing));
  }
  void CallEmbedMovie(com::Invocation& call) {
    if (call.putting()) {
      // Converted before Change is entered, so a value of the wrong type fails without making the
      // control dirty.
      const bool embed = PutValue(call, VT_BOOL).AsBool();
      return Change([&] { content_.SetEmbedMovie(embed); });
    }
    call.Return(com::Variant::Bool(content_.settings().embed_movie));
  }
  void CallLoop(com::Invocation& call) {
    if (call.putting()) {
      const bool loop = PutValue(call, VT_BOOL).AsBool();
      return Change([&] { content_.SetLoop(loop); });
    }
    call.Return(com::Variant::Bool(content_.settings().loop));
  }
  void CallQuality(com::Invocation& call) {
    if (call.putting()) {
      const long v = PutValue(call, VT_I4).AsLong();
      return Change([&] { content_.SetQuality(v); });
    }
    call.Return(com::Variant::I4(long(content_.settings().quality)));
  }
  void CallScaleMode(com::Invocation& call) {
    if (call.putting()) {
      const long v = PutValue(call, VT_I4).AsLong();
      return Change([&] { content_.SetScaleMode(v); });
    }
    call.Return(com::Variant::I4(long(content_.settings().scale_mode)));
  }
  void CallBackgroundColor(com::Invocation& call) {
    if (call.putting()) {
      const long v = PutValue(call, VT_I4).AsLong();
      return Change([&] { content_.SetBackgroundColor(v); });
    }
    call.Return(com::Variant::I4(long(content_.settings().background)));
  }
  void CallFrameNum(com::Invocation& call) {
    if (call.putting()) return Goto(PutValue(call, VT_I4).AsLong());
    call.Return(com::Variant::I4(content_.frame()));
  }
  void CallTotalFrames(com::Invocation& call) { call.Return(com::Variant::I4(content_.total_frames())); }
  // The same as writing Playing as true, including another attempt at a file that could not be
  // read before.
  void CallPlay(com::Invocation&) { SetPlaying(true); }
  void CallStop(com::Invocation&) { SetPlaying(false); }
  void CallRewind(com::Invocation&) { Goto(0); }
  void CallGotoFrame(com::Invocation& call) { Goto(call.args().Long(0)); }

  // ---- IOleObject -------------------------------------------------------------------

  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    site_ = com::Ptr<IOleClientSite>(site);
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    return site_.copy_to(site);
  }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // The window goes first, then the save, and the advise sinks hear of the close last.
  // OLECLOSE_PROMPTSAVE saves without asking, just as OLECLOSE_SAVEIFDIRTY does; with
  // OLECLOSE_NOSAVE the changes are dropped.
  STDMETHODIMP Close(DWORD save) override {
    return Run([&] {
      Deactivate();
      if (site_ && dirty_ && (save == OLECLOSE_SAVEIFDIRTY || save == OLECLOSE_PROMPTSAVE)) site_->SaveObject();
      if (advise_) advise_->SendOnClose();
    });
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* active_site, LONG, HWND, LPCRECT) override {
    // Carries a success code out of the body, which itself can report only failure, by throwing.
    HRESULT done = S_OK;
    const HRESULT hr = Run([&] {
      switch (verb) {
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE: Activate(active_site, false); break;
        case OLEIVERB_PRIMARY:
        case OLEIVERB_UIACTIVATE: Activate(active_site, true); break;
        case OLEIVERB_HIDE: Deactivate(); break;
        case OLEIVERB_OPEN:
        case OLEIVERB_PROPERTIES:
        case OLEIVERB_DISCARDUNDOSTATE: throw com::Error(E_NOTIMPL, L"The movie control has no window of its own");
        default:
          // Negative verbs are OLE's own, so an unknown one fails. Verb 7, say, counts as the
          // user's: the control is activated and the answer is OLEOBJ_S_INVALIDVERB.
          if (verb < 0) throw com::Error(E_NOTIMPL, L"The movie control knows no such verb");
          Activate(active_site, true);  // a verb of the user's it does not know: the primary one
          done = OLEOBJ_S_INVALIDVERB;
      }
    });
    return FAILED(hr) ? hr : done;
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return OLEOBJ_E_NOVERBS;
  }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    switch (form) {
      case USERCLASSTYPE_SHORT: return TaskString(kMovieClassName, out);
      case USERCLASSTYPE_APPNAME: return TaskString(L"Reelix", out);
      default: return TaskString(kMovieDescription, out);
    }
  }
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // Change calls the container's view sink, which is why it runs under Run.
    return Run([&] { Change([&] { content_.SetExtent(*size); }); });
  }
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = content_.extent();
    return S_OK;
  }
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    // The holder is made when the first sink arrives, so Unadvise, EnumAdvise and Close must each
    // allow for there being none.
    if (!advise_) {
      const HRESULT hr = CreateOleAdviseHolder(advise_.put());
      if (FAILED(hr)) return hr;
    }
    return advise_->Advise(sink, cookie);
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    return advise_ ? advise_->Unadvise(cookie) : OLE_E_NOCONNECTION;
  }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return advise_ ? advise_->EnumAdvise(out) : S_FALSE;
  }
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? kMovieMiscStatus : 0;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject ----------------------

  STDMETHODIMP GetWindow(HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = window_ ? window_->hwnd() : nullptr;
    return *hwnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP InPlaceDeactivate() override {
    // Under Run because Deactivate calls the site, and the container may let go of the control in
    // answer.
    return Run([&] { Deactivate(); });
  }
  STDMETHODIMP UIDeactivate() override {
    return Run([&] { LeaveUi(); });
  }
  STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override {
    if (!pos) return E_POINTER;
    pos_ = *pos;
    // Without a clip rectangle the whole position counts as visible.
    clip_ = clip ? *clip : *pos;
    if (window_) window_->Move(pos_, clip_);
    return S_OK;
  }
  STDMETHODIMP ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }
  // S_FALSE says that the key was not used, so the container goes on handling it.
  STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

  // ---- IOleControl --------------------------------------------------------------------

  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override {
    if (!info) return E_POINTER;
    // An empty table: the control has no shortcut keys, in line with OnMnemonic below.
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
  }
  STDMETHODIMP OnMnemonic(LPMSG) override { return E_NOTIMPL; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

  // ---- IViewObject2 -----------------------------------------------------------------

  STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                    BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    // Printing draws the same picture as the screen; the other aspects, icon and thumbnail, are
    // refused.
    if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    // The firewall alone is enough here: drawing makes no call on the container's interfaces, so
    // no extra reference is held.
    return com::Firewall(kSource, [&] {
      const RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
      content_.Draw(dc, r);
    });
  }
  STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** set) override {
    if (set) *set = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD* cookie) override {
    if (cookie) *cookie = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP Unfreeze(DWORD) override { return OLE_E_NOCONNECTION; }
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override {
    // One sink is held at a time: a new one takes the place of the last, and null ends the
    // notices.
    view_sink_ = com::Ptr<IAdviseSink>(sink);
    view_aspects_ = aspects;
    view_flags_ = flags;
    // ADVF_PRIMEFIRST asks for a first notice at once, without waiting for a change; -1 means the
    // whole picture.
    if (view_sink_ && (flags & ADVF_PRIMEFIRST)) view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
    return S_OK;
  }
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override {
    // Each of the three results is optional, so a caller may ask for just one.
    if (aspects) *aspects = view_aspects_;
    if (flags) *flags = view_flags_;
    if (sink) return view_sink_.copy_to(sink);
    return S_OK;
  }
  STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
    // One size serves both interfaces, so the checks on null and aspect are left to the other
    // overload.
    return static_cast<IOleObject*>(this)->GetExtent(aspect, size);
  }

  // ---- IPersist, IPersistStreamInit, IPersistStorage, IPersistPropertyBag ---------

  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = kClsidMovie;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  STDMETHODIMP Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    // The reading is passed in as a function, so that a fault in the stream itself also falls
    // inside LoadFrom's try and leaves the control empty.
    return Run([&] { LoadFrom([&] { return ReadState(stream); }); });
  }
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override {
    if (!stream) return E_POINTER;
    return com::Firewall(kSource, [&] {
      WriteState(stream, Encoded());
      // Comes after the write, so a save that throws leaves the control dirty and its changes
      // still to be saved.
      if (clear_dirty) dirty_ = false;
    });
  }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    size->QuadPart = content_.EncodedSize();
    return S_OK;
  }
  STDMETHODIMP InitNew() override {
    return Run([&] { Reset(); });
  }

  STDMETHODIMP InitNew(IStorage* storage) override {
    if (!storage) return E_POINTER;
    // A storage is given once, by either InitNew or Load, and a second one is refused.
    if (storage_initialised_) return CO_E_ALREADYINITIALIZED;
    return Run([&] {
      Reset();
      storage_initialised_ = true;
    });
  }
  STDMETHODIMP Load(IStorage* storage) override {
    if (!storage) return E_POINTER;
    if (storage_initialised_) return CO_E_ALREADYINITIALIZED;
    return Run([&] {
      LoadFrom([&] {
        com::Ptr<IStream> stream;
        // Streams in a compound file can be opened only with exclusive sharing; other modes fail.
        const HRESULT hr = storage->OpenStream(kStateStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                               stream.put());
        // A storage without the stream is reported as a bad saved state through StateError; other
        // failures keep their own code.
        if (hr == STG_E_FILENOTFOUND) throw moviecontrol::StateError("the storage holds no movie control");
        if (FAILED(hr)) throw com::Error(hr, L"Cannot open the movie control's saved state in its storage.");
        return ReadState(stream.get());
      });
      // Set only after the load has succeeded, so a container may try again after a failure.
      storage_initialised_ = true;
    });
  }
  STDMETHODIMP Save(IStorage* storage, BOOL) override {
    if (!storage) return E_POINTER;
    return com::Firewall(kSource, [&] {
      com::Ptr<IStream> stream;
      // STGM_CREATE replaces the stream of an earlier save, so saving repeatedly to the same
      // storage works.
      com::Check(storage->CreateStream(kStateStreamName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       stream.put()),
                 L"Creating the movie control's stream");
      WriteState(stream.get(), Encoded());
      dirty_ = false;
    });
  }
  // The control keeps no pointer to the storage between calls, so this and HandsOffStorage have
  // nothing to give up or take back.
  STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
  STDMETHODIMP HandsOffStorage() override { return S_OK; }

  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override {
    if (!bag) return E_POINTER;
    return Run([&] { LoadFrom([&] { return ReadPropertyBag(bag, log); }); });
  }
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) override {
    if (!bag) return E_POINTER;
    return com::Firewall(kSource, [&] {
      // A property bag gets the settings and movie bytes as a SavedState, where the stream and
      // storage saves get them already encoded.
      WritePropertyBag(bag, content_.Save());
      if (clear_dirty) dirty_ = false;
    });
  }

  // ---- IProvideClassInfo, IObjectSafety, ISupportErrorInfo --------------------------

  STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    return com::ModuleTypeInfo(kSource, kClsidMovie, info);
  }

  // Safe to initialise from data of any origin (it runs nothing a movie holds), not
  // safe for scripts of any origin.
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override {
    if (!supported || !enabled) return E_POINTER;
    *supported = *enabled = 0;
    if (IsPersistence(iid)) {
      *supported = INTERFACESAFE_FOR_UNTRUSTED_DATA;
      *enabled = safety_ & INTERFACESAFE_FOR_UNTRUSTED_DATA;
      return S_OK;
    }
    if (iid == IID_IDispatch || iid == kIidMovie) return S_OK;  // nothing supported
    return E_NOINTERFACE;
  }
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
    if (IsPersistence(iid)) {
      // Fails only when an option other than the data one is being turned on. With the caller bit
      // 1 and the data bit 2, mask 3 and enabled 2 pass and store 2, while mask 1 and enabled 1
      // fail.
      if (mask & enabled & ~DWORD(INTERFACESAFE_FOR_UNTRUSTED_DATA)) return E_FAIL;
      safety_ = (safety_ & ~mask) | (enabled & mask);
      return S_OK;
    }
    // Nothing can be turned on for the scripting interfaces, but a request that only turns options
    // off succeeds.
    if (iid == IID_IDispatch || iid == kIidMovie) return (mask & enabled) ? E_FAIL : S_OK;
    return E_NOINTERFACE;
  }

  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == kIidMovie || iid == IID_IOleObject || IsPersistence(iid) ? S_OK : S_FALSE;
  }

 private:
  ~MovieControl() override {
    window_.reset();  // silently: a container that lets go of us active gets no calls now
  }

  // ---- Operations ------------------------------------------------------------------

  // Runs `body` behind the firewall, holding a reference for its length (a call out
  // to the container may have it let go of us).
  template <typename F>
  HRESULT Run(F&& body) noexcept {
    AddRef();
    const HRESULT hr = com::Firewall(kSource, body);
    // This may be the last reference, so after it only the local result is used.
    Release();
    return hr;
  }

  // The saved state's bytes; a state the format cannot hold is a failure to save.
  std::vector<uint8_t> Encoded() const {
    try {
      return content_.EncodedState();
    } catch (const moviecontrol::StateError& e) {
      throw com::Error(E_UNEXPECTED, L"Cannot save the movie control: " + com::Widen(e.what()) + L".");
    }
  }

  // A change the saved state keeps: the control is dirty and drawn again.
  template <typename F>
  void Change(F&& change) {
    // If this throws, the next two steps are skipped: a refused value neither makes the control
    // dirty nor draws it again.
    change();
    dirty_ = true;
    Changed();
  }
  // What the control shows changed: its window draws it again, and containers that
  // keep a picture of it are told (a call out: only under Run).
  void Changed() {
    if (window_) window_->Changed();
    // Containers that asked only for other aspects are not told.
    if (view_sink_ && (view_aspects_ & DVASPECT_CONTENT)) view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
  }

  void SetMovie(const std::wstring& path) {
    Change([&] { content_.SetMovie(path, NowUs()); });
  }
  void SetPlaying(bool playing) {
    Change([&] { content_.SetPlaying(playing, NowUs()); });
  }
  // Does not go through Change: moving to a frame draws the control again but leaves dirty_ as it
  // was.
  void Goto(long frame) {
    content_.GotoFrame(frame, NowUs());
    Changed();
  }

  // Gives the control its defaults, for InitNew and for a load that failed. It counts as
  // unchanged, so the container is not asked to save an empty control.
  void Reset() {
    content_.Clear();
    dirty_ = false;
    Changed();
  }

  // Loads a state that `read` gives. Anything wrong with it leaves the control empty
  // (as new) and fails with a description of what is wrong.
  template <typename F>
  void LoadFrom(F&& read) {
    try {
      // read() finishes before Restore starts, but a fault in either ends in Reset, because
      // Restore may throw with the content half replaced.
      content_.Restore(read(), NowUs());
    } catch (const moviecontrol::StateError& e) {
      Reset();
      throw com::Error(kControlDamagedState,
                       L"Cannot load the movie control's saved state: " + com::Widen(e.what()) + L".");
    } catch (...) {
      Reset();
      throw;
    }
    // What was loaded matches what is stored, so the control starts out unchanged, even when the
    // movie's file could not be read.
    dirty_ = false;
    Changed();
  }

  // In-place activation in the container's window (and, with `ui`, UI activation).
  void Activate(IOleClientSite* active_site, bool ui) {
    // Activation can fail after the site has been told of its start, and the site must then be
    // told of its end too. Before that point inplace_site_ is empty and Deactivate does nothing.
    try {
      Enter(active_site, ui);
    } catch (...) {
      Deactivate();  // the site hears of the end of what began
      throw;
    }
  }

  void Enter(IOleClientSite* active_site, bool ui) {
    // With a window already there only the UI part below can remain to be done, and `active_site`
    // is not looked at.
    if (!window_) {
      // The site handed over with the verb comes before the one set earlier.
      IOleClientSite* site = active_site ? active_site : site_.get();
      if (!site) throw com::Error(E_UNEXPECTED, L"The movie control has no site to be shown in");
      com::Ptr<IOleInPlaceSite> inplace;
      site->QueryInterface(IID_IOleInPlaceSite, inplace.put_void());
      if (!inplace) throw com::Error(E_NOINTERFACE, L"The container cannot show the movie control in place");
      // Compared with S_OK, not tested with FAILED: a container refuses with S_FALSE, which is a
      // success code.
      if (inplace->CanInPlaceActivate() != S_OK)
        throw com::Error(E_FAIL, L"The container does not let the movie control be shown in place");
      com::Check(inplace->OnInPlaceActivate(), L"OnInPlaceActivate");
      inplace_site_ = inplace;  // from here Deactivate tells the site
      HWND parent = nullptr;
      com::Check(inplace->GetWindow(&parent), L"The container's window");
      com::Ptr<IOleInPlaceFrame> frame;
      com::Ptr<IOleInPlaceUIWindow> document;
      OLEINPLACEFRAMEINFO info{};
      // The caller must fill in the size, from which the container knows which fields it may
      // write.
      info.cb = sizeof info;
      RECT pos{}, clip{};
      com::Check(inplace->GetWindowContext(frame.put(), document.put(), &pos, &clip, &info),
                 L"The container's window context");
      // Members are set only once the call above has succeeded, so a failure leaves no half-filled
      // frame or document behind.
      frame_ = frame;
      document_ = document;
      pos_ = pos;
      clip_ = clip;
      // The last step, so a set window_ means that in-place activation went all the way. The
      // window draws from content_ and must not outlive it.
      window_ = std::make_unique<MovieWindow>(parent, pos_, clip_, content_);
    }
    if (ui && !ui_active_) {
      inplace_site_->OnUIActivate();
      // Set before the frame and document are called, so that LeaveUi has something to undo if the
      // container calls back in meanwhile.
      ui_active_ = true;
      if (frame_) frame_->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), kMovieClassName);
      if (document_) document_->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), kMovieClassName);
      // Null asks for no room for tools, so the container may keep its own in place.
      if (frame_) frame_->SetBorderSpace(nullptr);
      if (document_) document_->SetBorderSpace(nullptr);
    }
  }

  void LeaveUi() {
    if (!ui_active_) return;
    // Cleared before the calls out, so a container that calls UIDeactivate from inside one of them
    // finds nothing left to do.
    ui_active_ = false;
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    if (document_) document_->SetActiveObject(nullptr, nullptr);
    // FALSE tells the site that there is no undo state, in line with ReactivateAndUndo.
    if (inplace_site_) inplace_site_->OnUIDeactivate(FALSE);
  }

  // Undoes Enter from any point it reached after OnInPlaceActivate, and does nothing when the
  // control is not active. UI activation ends first, because the site expects it to be over before
  // in-place activation ends.
  void Deactivate() {
    if (!inplace_site_) return;
    LeaveUi();
    window_.reset();
    // Moved into a local, so inplace_site_ is already empty when the site is told below: a
    // Deactivate called from inside that notice returns at once.
    com::Ptr<IOleInPlaceSite> site = std::move(inplace_site_);
    frame_.reset();
    document_.reset();
    site->OnInPlaceDeactivate();
  }


  MovieContent content_;
  bool dirty_ = false;
  // True once a storage has been given through InitNew or Load; streams and property bags do not
  // touch it.
  bool storage_initialised_ = false;
  // The options last set through IObjectSafety. They are only stored and reported back; nothing
  // else here depends on them.
  DWORD safety_ = 0;

  // The container's site, used to ask for a save on Close and as the site to activate in when a
  // verb brings none.
  com::Ptr<IOleClientSite> site_;
  com::Ptr<IOleAdviseHolder> advise_;
  com::Ptr<IAdviseSink> view_sink_;
  // The flags are kept only to be given back by GetAdvise; ADVF_PRIMEFIRST is acted on when
  // SetAdvise is called.
  DWORD view_aspects_ = 0, view_flags_ = 0;

  // While active in place.
  com::Ptr<IOleInPlaceSite> inplace_site_;
  com::Ptr<IOleInPlaceFrame> frame_;
  // Null when the container has no document window apart from its frame, hence the tests before
  // each use.
  com::Ptr<IOleInPlaceUIWindow> document_;
  bool ui_active_ = false;
  // The last rectangles the container gave, either on activation or through SetObjectRects.
  RECT pos_{}, clip_{};
  std::unique_ptr<MovieWindow> window_;  // destroyed before the content it draws
};

}  // namespace

com::Ptr<IUnknown> NewMovieControl() {
  // The control inherits IUnknown through several interfaces, so a direct conversion would be
  // ambiguous; going through IMovie settles which one is meant.
  return com::Ptr<IUnknown>::attach(static_cast<IMovie*>(new MovieControl));
}

}  // namespace wren
