/*
 * Plays the sheet's side of OLE embedding: one COM object answers as site, frame, advise sink and
 * source of ambient properties, beside helpers for storages, streams, properties and pixels in
 * memory. A control starts from the pointer Container::site() gives and reaches the other
 * interfaces through QueryInterface. Place, AllowInPlace and SetUserMode merely store values that
 * the site hands out when asked, so they belong before the activation they are meant for. Notable
 * calls go into a journal in the order they arrive. Messages are handled while Pump runs, and
 * CaptureWindow copies through a MemoryBitmap, so both give pixels in the same form.
 */
#include "testhost/container.h"

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>

namespace testhost {

// The client site, in-place site, in-place frame, advise sink and ambient
// properties of one embedded object, in one COM object.
class Container::Site final : public IOleClientSite,
                              public IOleInPlaceSite,
                              public IOleInPlaceFrame,
                              public IAdviseSink,
                              public IDispatch {
 public:
  // The count starts at zero: the container's own pointer is not a reference, so refs_ tells what
  // others hold. The window is borrowed, not owned.
  explicit Site(HWND window) : window_(window) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown has to give the same pointer on each request, since COM compares objects by it. The
    // casts are needed because several bases lead to IUnknown, and both the in-place site and the
    // frame lead to IOleWindow, so one path must be chosen.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleWindow) *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow) *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IAdviseSink) *out = static_cast<IAdviseSink*>(this);
    else if (iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs_); }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return Note("SaveObject"), S_OK; }
  // The out pointer is nulled even though the call fails, as COM callers expect; otherwise a
  // caller could release a stray value.
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return Note("ShowObject"), S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (the in-place site's and the frame's)
  STDMETHODIMP GetWindow(HWND* hwnd) override {
    // One override serves both the in-place site and the frame, so a control gets the same window
    // from either. After the container is destroyed it answers with a null handle.
    if (!hwnd) return E_POINTER;
    *hwnd = window_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return allow_inplace_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return Note("OnInPlaceActivate"), S_OK; }
  STDMETHODIMP OnUIActivate() override { return Note("OnUIActivate"), S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame goes out as a new reference which the control releases later. Without this the
    // count would fall below the true number and ~Container could delete the site too early.
    AddRef();
    *doc = nullptr;  // the frame is the document window too, as in a single-document host
    *pos = pos_;
    *clip = clip_;
    info->fMDIApp = FALSE;
    info->hwndFrame = window_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return Note("OnUIDeactivate"), S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return Note("OnInPlaceDeactivate"), S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  // Accepted, but the rectangle is neither stored nor sent back to the control; the position stays
  // what Place set.
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow, IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT r) override {
    if (!r) return E_POINTER;
    GetClientRect(window_, r);
    return S_OK;
  }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override {
    // Held until the next call replaces it or ~Container drops it.
    active_ = com::Ptr<IOleInPlaceActiveObject>(object);
    std::string n = "null";
    if (object) {
      n.clear();
      // The journal is plain ASCII, so other characters become '?': the name "Äb" is noted as
      // "SetActiveObject ?b". A null name with an object leaves the part after the space empty,
      // which differs from the "null" noted for no object.
      for (const wchar_t* p = name ? name : L""; *p; ++p) n += char(*p < 128 ? *p : '?');
    }
    Note("SetActiveObject " + n);
    return S_OK;
  }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE tells the control that the frame did not use the key, so the control may go on with
  // it.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IAdviseSink
  STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override { Note("OnDataChange"); }
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { Note("OnViewChange"); }
  STDMETHODIMP_(void) OnRename(IMoniker*) override {}
  STDMETHODIMP_(void) OnSave() override { Note("OnSave"); }
  STDMETHODIMP_(void) OnClose() override { Note("OnClose"); }

  // IDispatch: the ambient properties.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // Ambient properties are asked for by their fixed DISPIDs, so there are no names to look up.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    // Init, not clear: the result counts as uninitialised memory, so anything it held is not
    // freed. An unknown id therefore leaves it empty.
    VariantInit(result);
    switch (id) {
      case DISPID_AMBIENT_USERMODE:
        result->vt = VT_BOOL;
        result->boolVal = user_mode_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      case DISPID_AMBIENT_BACKCOLOR:
        result->vt = VT_I4;
        // White, matching what SheetProc paints, so a control that takes over the ambient colour
        // blends into the sheet.
        result->lVal = 0x00FFFFFF;
        return S_OK;
      case DISPID_AMBIENT_LOCALEID:
        result->vt = VT_I4;
        // The locale identifier of US English.
        result->lVal = 1033;
        return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

  void Note(const std::string& call) { journal_.push_back(call); }

  HWND window_;
  std::atomic<long> refs_{0};
  RECT pos_{10, 10, 410, 310};
  RECT clip_{10, 10, 410, 310};
  bool allow_inplace_ = true;
  bool user_mode_ = true;
  // A reference back to the embedded object. As the object usually holds the site as well, the two
  // would keep each other alive if ~Container did not reset this.
  com::Ptr<IOleInPlaceActiveObject> active_;
  std::vector<std::string> journal_;
};

namespace {

const wchar_t kWindowClass[] = L"TessalySheet";

// The class is registered without a background brush, so the white comes from here. Returning 1
// tells Windows that the background is done.
LRESULT CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(wparam), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return 1;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void RegisterSheetClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &SheetProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // already registered: fine
}

// GDI does not define the top byte of a 32-bit pixel, so it is masked off to make values
// comparable: 0xFF2F5D8C becomes 0x002F5D8C.
std::vector<uint32_t> Rgb(const uint32_t* bits, size_t count) {
  std::vector<uint32_t> out(bits, bits + count);
  for (uint32_t& p : out) p &= 0x00FFFFFFu;
  return out;
}

}  // namespace

Container::Container(int width, int height) {
  RegisterSheetClass();
  RECT r{0, 0, width, height};
  // Grows the rectangle by frame and caption so that the client area has the size asked for. Its
  // left and top turn negative, hence the differences in the call below.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  // WS_CLIPCHILDREN keeps the white erasing of the sheet off the control's own child window.
  window_.reset(CreateWindowExW(0, kWindowClass, L"Sheet1", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr));
  ShowWindow(window_.get(), SW_SHOWNOACTIVATE);
  UpdateWindow(window_.get());
  site_ = new Site(window_.get());
}

// The order matters. The active object is let go while the window still exists; destroying the
// window also destroys the control's child windows, whose handlers may still call the site, so the
// site outlives this step and loses its handle afterwards.
Container::~Container() {
  site_->active_.reset();
  window_.reset();
  site_->window_ = nullptr;
  if (site_->refs_ == 0) delete site_;  // else kept for good: a late Release stays safe
}

HWND Container::window() const { return window_.get(); }
IOleClientSite* Container::site() const { return static_cast<IOleClientSite*>(site_); }
IAdviseSink* Container::sink() const { return static_cast<IAdviseSink*>(site_); }

// Stores the rectangles for the next GetWindowContext. A control that is already active is not
// told.
void Container::Place(const RECT& pos, const RECT& clip) {
  site_->pos_ = pos;
  site_->clip_ = clip;
}
void Container::AllowInPlace(bool allow) { site_->allow_inplace_ = allow; }
void Container::SetUserMode(bool run) { site_->user_mode_ = run; }

std::vector<std::string> Container::journal() const { return site_->journal_; }
// Whole entries are compared: "SetActiveObject" does not count "SetActiveObject Movie".
int Container::count(const std::string& call) const {
  return int(std::count(site_->journal_.begin(), site_->journal_.end(), call));
}
void Container::ClearJournal() { site_->journal_.clear(); }
long Container::outstanding() const { return site_->refs_; }
IOleInPlaceActiveObject* Container::active_object() const { return site_->active_.get(); }

// The queue is emptied before the time is checked, so even Pump(0) handles what is waiting.
void Container::Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
    // is 32 ms.
    if (GetTickCount() - start >= ms) return;
    // Sleeps until a message arrives, but at most 5 ms, so the end time is noticed soon on a quiet
    // queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// ---- Storage, streams, property bag -----------------------------------------------

MemoryFile::MemoryFile() { CreateILockBytesOnHGlobal(nullptr, TRUE, bytes_.put()); }

// STGM_CREATE starts an empty file on the same bytes, dropping what an earlier call wrote. The
// result is null on failure.
com::Ptr<IStorage> MemoryFile::Create() {
  com::Ptr<IStorage> root;
  if (bytes_)
    StgCreateDocfileOnILockBytes(bytes_.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.put());
  return root;
}

com::Ptr<IStorage> MemoryFile::Open() {
  com::Ptr<IStorage> root;
  if (bytes_)
    StgOpenStorageOnILockBytes(bytes_.get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put());
  return root;
}

// STATFLAG_NONAME leaves the name out, which would otherwise be allocated and have to be freed.
// Failure counts as size 0.
size_t MemoryFile::size() const {
  STATSTG stat{};
  if (!bytes_ || FAILED(bytes_->Stat(&stat, STATFLAG_NONAME))) return 0;
  return size_t(stat.cbSize.QuadPart);
}

com::Ptr<IStream> NewMemoryStream() {
  com::Ptr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, s.put());
  return s;
}

// Reads from the start whatever the position is, then puts the position back: a stream of 10 bytes
// standing at 4 gives all 10 and stands at 4 again. The result is cut to what was really read.
std::vector<uint8_t> StreamBytes(IStream* stream) {
  std::vector<uint8_t> out;
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return out;
  out.resize(size_t(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  ULARGE_INTEGER was{};
  stream->Seek(zero, STREAM_SEEK_CUR, &was);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  if (!out.empty()) stream->Read(out.data(), ULONG(out.size()), &got);
  out.resize(got);
  LARGE_INTEGER back{};
  back.QuadPart = LONGLONG(was.QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  return out;
}

com::Ptr<IStream> StreamOf(const std::vector<uint8_t>& bytes) {
  com::Ptr<IStream> s = NewMemoryStream();
  ULONG written = 0;
  if (s && !bytes.empty()) s->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end, where a reader would find nothing.
  if (s) s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

STDMETHODIMP PropertyBag::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IPropertyBag) return E_NOINTERFACE;
  *out = static_cast<IPropertyBag*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  auto it = values.find(name);
  if (it == values.end()) return E_INVALIDARG;
  // The caller's type is its wish and must be kept before VariantInit wipes it. VT_EMPTY takes the
  // value as stored, other types are converted: a stored number 5 asked for as VT_BSTR comes back
  // as "5".
  const VARTYPE want = value->vt;
  VariantInit(value);
  if (want == VT_EMPTY) return VariantCopy(value, &it->second);
  return VariantChangeType(value, &it->second, 0, want);
}

STDMETHODIMP PropertyBag::Write(LPCOLESTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  VARIANT copy;
  VariantInit(&copy);
  // Copied before the map is touched, so a failed copy leaves the bag as it was.
  HRESULT hr = VariantCopy(&copy, value);
  if (FAILED(hr)) return hr;
  // emplace does not overwrite. For a known name the old value is freed and the copy put in its
  // place; either way the map now owns the copy, so it is not cleared here.
  auto [it, fresh] = values.emplace(name, copy);
  if (!fresh) {
    VariantClear(&it->second);
    it->second = copy;
  }
  return S_OK;
}

PropertyBag::~PropertyBag() {
  for (auto& [name, v] : values) VariantClear(&v);
}

// ---- Pixels -----------------------------------------------------------------------

MemoryBitmap::MemoryBitmap(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height stores the rows top to bottom, as Pixels promises. At 32 bits a row needs no
  // padding, so width times height covers the whole buffer.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
  dc_.reset(CreateCompatibleDC(nullptr));
  if (bitmap_ && dc_) original_ = SelectObject(dc_.get(), bitmap_.get());
  if (bits_) std::fill_n(static_cast<uint32_t*>(bits_), size_t(width) * size_t(height), 0x00FFFFFFu);
}

MemoryBitmap::~MemoryBitmap() {
  // A bitmap cannot be deleted while a DC has it selected, so it is swapped out before the members
  // are destroyed.
  if (original_) SelectObject(dc_.get(), original_);
}

std::vector<uint32_t> MemoryBitmap::Pixels() const {
  // GDI may hold drawing back in a batch; reading the bits directly without this could miss the
  // last calls.
  GdiFlush();
  if (!bits_) return {};
  return Rgb(static_cast<const uint32_t*>(bits_), size_t(width_) * size_t(height_));
}

// A rectangle {10, 10, 410, 310} gives 400 x 300, thus 120000 values, with point (x, y) of the
// rectangle at y * 400 + x. The result is empty if the window gives no DC.
std::vector<uint32_t> CaptureWindow(HWND window, const RECT& rect) {
  const int w = int(rect.right - rect.left), h = int(rect.bottom - rect.top);
  MemoryBitmap copy(w, h);
  HDC dc = GetDC(window);
  if (!dc) return {};
  BitBlt(copy.dc(), 0, 0, w, h, dc, int(rect.left), int(rect.top), SRCCOPY);
  ReleaseDC(window, dc);
  return copy.Pixels();
}

}  // namespace testhost
