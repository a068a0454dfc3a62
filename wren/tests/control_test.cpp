// The movie control "Reelix.Movie" in a container of our own, as a worksheet holds
// it: registration as a control, creation into a storage (InitNew before the site, as
// OleCreate does it, and after it, as a control container does it), properties by
// name, in-place activation in a real window whose child window draws the frames,
// resizing, clipping, deactivation, drawing through the view object into a memory
// bitmap and a metafile, saving to a storage, a stream and a property bag and
// loading into a fresh control after the movie file is gone, damaged and cut-short
// saved states, and what it holds: the site's references and the module.
#include <windows.h>
#include <objsafe.h>
#include <zlib.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com/handles.h"
#include "com/registration.h"
#include "com/variant.h"
#include "control/movie_control.h"
#include "control/movie_identity.h"
#include "moviecontrol/layout.h"
#include "moviecontrol/state.h"
#include "support.h"
#include "swf/reader.h"
#include "swf/render.h"
#include "testhost/container.h"
#include "testhost/errorinfo.h"
#include "testhost/support.h"
#include "testkit.h"
#include "win/handles.h"

using namespace wrentest;
using testhost::Container;

namespace {

// FACILITY_ITF codes mean what the interface that returns them says they mean. MAKE_HRESULT gives
// 0x80040201 here and 0x80040210 for the next one, and the tests compare these values exactly, so
// they have to change together with the control's own codes.
const HRESULT kDamagedMovie = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);
const HRESULT kDamagedState = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0210);
// The registration test expects this id, written as a GUID string, under the class's TypeLib key.
const GUID kLibId = {0x9A3F5D40, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};

// OLE calls such as OleCreate, OleLoad and in-place activation need OleInitialize on the calling
// thread. It also makes that thread a single-threaded apartment, which fits the "Apartment"
// threading model the control registers.
void Start() { OleInitialize(nullptr); }
TESTKIT_ON_START(Start);

// ---- The control ----------------------------------------------------------------------

// wren.dll's class object for the control, registered in this process while the
// object lives, so that OleCreate and OleLoad find it as they find a registered class.
class ControlClass {
 public:
  // Each step depends on the one before it: the module, its DllGetClassObject, the factory, the
  // registration. A failure anywhere leaves cookie_ at 0, which ok() reports, so tests check ok()
  // before they create anything.
  ControlClass() {
    HMODULE wren = Wren();
    using Get = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // GetProcAddress returns a generic function pointer. Going through void (*)() first is the
    // usual way to change a function pointer's type without a mismatch warning from the compiler.
    auto get = wren ? reinterpret_cast<Get>(reinterpret_cast<void (*)()>(GetProcAddress(wren, "DllGetClassObject")))
                    : nullptr;
    if (get && SUCCEEDED(get(wren::kClsidMovie, IID_IClassFactory, factory_.put_void())))
      CoRegisterClassObject(wren::kClsidMovie, factory_.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  // The destructor's body runs before the members are destroyed, so COM's class table gives up the
  // factory before factory_ drops its own reference.
  ~ControlClass() {
    if (cookie_) CoRevokeClassObject(cookie_);
  }
  bool ok() const { return cookie_ != 0; }
  // Creates straight from the factory, without COM's class lookup. The result is null when there
  // is no factory or CreateInstance fails, and it has neither a site nor an initialised state yet.
  com::Ptr<IOleObject> New() const {
    com::Ptr<IOleObject> o;
    if (factory_) factory_->CreateInstance(nullptr, IID_IOleObject, o.put_void());
    return o;
  }

 private:
  com::Ptr<IClassFactory> factory_;
  DWORD cookie_ = 0;
};

// QueryInterface as an expression. The result owns its reference and is null when `o` is null or
// the interface is not offered. Nothing checks that T and `iid` belong together, so a mismatched
// pair compiles and then calls through the wrong vtable.
template <typename T>
com::Ptr<T> As(IUnknown* o, REFIID iid) {
  com::Ptr<T> r;
  if (o) o->QueryInterface(iid, r.put_void());
  return r;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// ---- Properties by name ----------------------------------------------------------------

struct Prop {
  // This value stays when the control has no IDispatch, so a missing interface shows up as a
  // failed call.
  HRESULT hr = E_FAIL;
  std::wstring description;
  com::Variant value;
};

// Calls a member by name through IDispatch, as a script or macro does, and gathers result code,
// error text and value in one Prop. `args` are in reading order and are plain VARIANT copies that
// own nothing: the caller's variants must live until the call returns, which temporaries in the
// same expression do.
Prop Invoke(IUnknown* control, const wchar_t* name, WORD flags, std::vector<VARIANT> args) {
  Prop r;
  com::Ptr<IDispatch> d = As<IDispatch>(control, IID_IDispatch);
  if (!d) return r;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // A name the control does not know ends the call here with the lookup's own error,
  // DISP_E_UNKNOWNNAME for "Nonsense" below, and Invoke is never reached.
  r.hr = d->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
  if (FAILED(r.hr)) return r;
  // DISPPARAMS wants the arguments last to first, so the call (a, b) is passed as {b, a}.
  std::reverse(args.begin(), args.end());
  // Automation requires the new value of a property put to be a named argument with the id
  // DISPID_PROPERTYPUT. Without it the put is malformed, so `put` and a named count of 1 go along
  // for puts, and null and 0 for gets and methods.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.empty() ? nullptr : args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                    UINT(args.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  EXCEPINFO excep{};
  UINT arg_err = 0;
  // A put has no result, so it gets a null result pointer; gets and methods receive theirs in
  // r.value.
  r.hr = d->Invoke(id, IID_NULL, 1033, flags, &params, flags == DISPATCH_PROPERTYPUT ? nullptr : r.value.receive(),
                   &excep, &arg_err);
  // Copied by length and before the strings are freed below. A BSTR carries its length, so the
  // copy does not depend on a terminating null.
  if (excep.bstrDescription) r.description.assign(excep.bstrDescription, SysStringLen(excep.bstrDescription));
  // DISP_E_EXCEPTION only says that details are in EXCEPINFO. Putting scode in its place lets a
  // test compare directly with codes such as E_INVALIDARG or kDamagedMovie.
  if (r.hr == DISP_E_EXCEPTION) r.hr = excep.scode;
  // The caller of Invoke owns the three EXCEPINFO strings. SysFreeString accepts null, so they are
  // freed whether or not they were filled in.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return r;
}

Prop Get(IUnknown* c, const wchar_t* name) { return Invoke(c, name, DISPATCH_PROPERTYGET, {}); }
Prop Put(IUnknown* c, const wchar_t* name, const com::Variant& v) {
  return Invoke(c, name, DISPATCH_PROPERTYPUT, {v.get()});
}
Prop Method(IUnknown* c, const wchar_t* name, std::vector<VARIANT> args = {}) {
  return Invoke(c, name, DISPATCH_METHOD, std::move(args));
}
// The value is converted to text, so one comparison serves any property type: a Boolean reads
// "True" or "False", and a number reads as its decimal digits.
std::wstring Text(IUnknown* c, const wchar_t* name) { return Get(c, name).value.AsString(); }
long Number(IUnknown* c, const wchar_t* name) { return Get(c, name).value.AsLong(); }

// What the Flash command does, in its order.
void Insert(IUnknown* control, const std::wstring& movie, bool embed) {
  CHECK_EQ(Put(control, L"Playing", com::Variant::Bool(true)).hr, S_OK);
  CHECK_EQ(Put(control, L"Movie", com::Variant::Str(movie)).hr, S_OK);
  CHECK_EQ(Put(control, L"EmbedMovie", com::Variant::Bool(embed)).hr, S_OK);
}

// A control made by the class factory, with the site, initialised new.
com::Ptr<IOleObject> NewSited(const ControlClass& cls, Container& c) {
  // The site goes in before InitNew, the order that OLEMISC_SETCLIENTSITEFIRST in the control's
  // misc status asks for. A null result means the factory made nothing.
  com::Ptr<IOleObject> o = cls.New();
  if (!o) return o;
  o->SetClientSite(c.site());
  com::Ptr<IPersistStreamInit> init = As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit);
  if (init) init->InitNew();
  return o;
}

// Lets go of a control as a container does: closed, without its site.
void Release(com::Ptr<IOleObject>& o) {
  // Takes the pointer by reference and empties it, and does nothing for one already empty. Tests
  // first reset other interface pointers they keep to the same control, since each of those would
  // keep it alive past this call.
  if (!o) return;
  // Close comes while the site is still set, so an active control can still tell its container
  // that it is deactivating. SetClientSite(nullptr) then drops the control's reference to the
  // site, which is what lets outstanding() come back to 0.
  o->Close(OLECLOSE_NOSAVE);
  o->SetClientSite(nullptr);
  o.reset();
}

// ---- What our renderer draws ---------------------------------------------------------

// Frame `frame` of `movie` as the control lays it out in `width` x `height`,
// 0x00RRGGBB: over the movie's background, or over `background` (0x00RRGGBB).
std::vector<uint32_t> Expected(const std::vector<uint8_t>& movie, int frame, int width, int height,
                               moviecontrol::ScaleMode mode = moviecontrol::ScaleMode::ShowAll,
                               moviecontrol::Quality quality = moviecontrol::Quality::High,
                               int64_t background = -1) {
  // Parses and renders in the test process, with no control involved, so the result is an
  // independent reference for what the control draws or shows.
  auto parsed = std::make_shared<const swf::Movie>(swf::ParseMovie(movie.data(), movie.size()));
  swf::MoviePlayer player(parsed);
  player.Seek(frame);
  const moviecontrol::Layout l = moviecontrol::LayOut(parsed->info.frame, width, height, mode, quality);
  swf::Canvas canvas(l.canvas_width, l.canvas_height);
  // With a background given, the frame is rendered with alpha and laid over the colour below. With
  // -1 the movie's own background is already in the pixels.
  player.Render(canvas, l.view, background >= 0);
  std::vector<uint32_t> out = canvas.pixels;
  for (uint32_t& p : out) {
    if (background >= 0) {  // premultiplied, over an opaque colour
      // The share of the background that shows through. An opaque pixel has left = 0, and (0 +
      // 127) / 255 is 0, so it is unchanged. A fully transparent one has left = 255 and becomes
      // exactly the background.
      const uint32_t left = 255 - (p >> 24);
      uint32_t v = 0;
      for (int shift : {16, 8, 0}) {
        // The pixel's channel already includes its alpha, so only the background is scaled; adding
        // 127 rounds to nearest. With alpha 128, channel 100 and background 51: left = 127, (51 *
        // 127 + 127) / 255 = 25, and the result is 125.
        const uint32_t c = ((p >> shift) & 255) + ((uint32_t(background) >> shift & 255) * left + 127) / 255;
        // Rounding can take a sum past 255. Without the limit, the extra bit would carry into the
        // neighbouring channel.
        v |= std::min(c, 255u) << shift;
      }
      p = v;
    }
    // Clears the alpha byte, because the bitmaps and window captures these pixels are compared
    // with hold 0x00RRGGBB.
    p &= 0x00FFFFFFu;
  }
  return out;
}

// How many pixels differ; a note shows the first.
size_t Differences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int width) {
  // Images of different size cannot be compared pixel by pixel. The larger size is returned; it is
  // at least 1 because the sizes differ, so a check against 0 fails as it should.
  if (got.size() != want.size()) {
    testkit::note("sizes differ: " + std::to_string(got.size()) + " and " + std::to_string(want.size()));
    return std::max(got.size(), want.size());
  }
  size_t n = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      if (n++ == 0) {
        char b[120];
        // The index is turned back into a position: in an image 275 wide, index 1000 is x = 1000 %
        // 275 = 175 and y = 1000 / 275 = 3.
        snprintf(b, sizeof b, "first difference at (%d, %d): 0x%06X, expected 0x%06X", int(i % size_t(width)),
                 int(i / size_t(width)), unsigned(got[i]), unsigned(want[i]));
        testkit::note(b);
      }
    }
  return n;
}

// The box of the pixels of colour `rgb` (0x00RRGGBB) in an image; empty: right < left.
RECT BoxOf(const std::vector<uint32_t>& pixels, int width, uint32_t rgb) {
  // The box starts inside out, so the first match sets all four sides. With no match, right stays
  // LONG_MIN, and tests that ask for right > 0 fail.
  RECT r{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] == rgb) {
      const LONG x = LONG(i % size_t(width)), y = LONG(i / size_t(width));
      r.left = std::min(r.left, x), r.top = std::min(r.top, y);
      // Right and bottom are exclusive, as in other Windows rectangles: a single pixel at (4, 7)
      // gives {4, 7, 5, 8}, and right - left is the width.
      r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
    }
  return r;
}

// A plain function returning void, to serve as the deleter argument of win::Unique;
// DeleteEnhMetaFile itself returns a BOOL and has the Windows calling convention.
void DeleteMetafile(HENHMETAFILE h) { DeleteEnhMetaFile(h); }

constexpr uint32_t kRed = 0xDC1E1E;  // the test movies' square (220, 30, 30)
constexpr uint32_t kWhite = 0xFFFFFF;

// Has the control draw through IViewObject2 into a bitmap of `width` x `height`. `bounds` says
// where in the bitmap the picture goes, and the whole bitmap comes back, so a caller can also
// check that nothing outside the bounds was touched.
std::vector<uint32_t> DrawInto(IUnknown* control, int width, int height, const RECT& bounds, HRESULT* hr = nullptr) {
  testhost::MemoryBitmap bitmap(width, height);
  com::Ptr<IViewObject2> view = As<IViewObject2>(control, IID_IViewObject2);
  const RECTL b{bounds.left, bounds.top, bounds.right, bounds.bottom};
  const HRESULT drawn = view ? view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, bitmap.dc(), &b, nullptr,
                                          nullptr, 0)
                             : E_NOINTERFACE;
  // The outcome is reported only to callers that ask. The others get the bitmap as it is, and a
  // failed Draw then shows up as differing pixels.
  if (hr) *hr = drawn;
  return bitmap.Pixels();
}

// Copies the half-open rectangle `r` row by row. `r` must lie inside the image, as nothing is
// checked here, and the result's row width is r.right - r.left, which is the width to give to
// Differences.
std::vector<uint32_t> Crop(const std::vector<uint32_t>& pixels, int width, const RECT& r) {
  std::vector<uint32_t> out;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) out.push_back(pixels[size_t(y) * size_t(width) + size_t(x)]);
  return out;
}

// Null when the control has no window. The tests use that as the sign that it is not active in
// place, both before activation and after deactivation, refusal or the window's destruction.
HWND ControlWindow(IUnknown* control) {
  com::Ptr<IOleInPlaceObject> ip = As<IOleInPlaceObject>(control, IID_IOleInPlaceObject);
  HWND hwnd = nullptr;
  if (ip) ip->GetWindow(&hwnd);
  return hwnd;
}

// GetWindowRect gives screen coordinates, while the rectangles passed to the control are relative
// to the container's window. A RECT is two POINTs in a row, hence the count of 2.
RECT InParent(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Pumps messages until the control's frame is no longer `from` (bounded); the frame.
long NextFrame(IUnknown* control, long from) {
  // Running out of time is no failure here: the frame returned then still equals `from`, and the
  // caller's own comparison shows it.
  WaitUntil([&] {
    Container::Pump(10);
    return Number(control, L"FrameNum") != from;
  }, 5000);
  return Number(control, L"FrameNum");
}

// Stops the movie; the frame it stopped on.
long StopHere(IUnknown* control) {
  // The movie is stopped before the number is read. The other way round, a frame could pass in
  // between, and the expected picture would be of the wrong frame.
  CHECK_EQ(Put(control, L"Playing", com::Variant::Bool(false)).hr, S_OK);
  return Number(control, L"FrameNum");
}

// What `rect` of the container's window shows once the frame asked for has been
// drawn (frames are drawn on a thread of their own and shown when they arrive):
// pumps messages until it shows `expected` (bounded), then reads it once more.
std::vector<uint32_t> Shown(HWND window, const RECT& rect, const std::vector<uint32_t>& expected) {
  // Waiting for the exact picture avoids a fixed delay. If it never comes, the last capture is
  // still returned, so Differences can report which pixel is wrong instead of a bare timeout.
  WaitUntil([&] {
    Container::Pump(10);
    return testhost::CaptureWindow(window, rect) == expected;
  }, 5000);
  return testhost::CaptureWindow(window, rect);
}

// A 30-frame movie at 30 frames per second, 550 x 400 pixels, in a scratch folder.
struct TestMovie {
  // The order of the members matters: they are initialised as declared, and `path` needs both
  // `folder` and `bytes`. The folder lives as long as the object, and the movie file with it.
  ScratchFolder folder;
  std::vector<uint8_t> bytes = MakeMovie({30, 30});
  std::wstring path = folder.Write(L"flight.swf", bytes);
};

}  // namespace

// ---- Registration ------------------------------------------------------------------------

TEST_CASE("regsvr32 registers the control as a control in both scopes and removes exactly that again") {
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsid = com::GuidString(wren::kClsidMovie);
  const std::wstring key = classes + L"CLSID\\" + clsid;
  int ran = 0;
  for (const RegistrationScope& m : kRegistrationScopes) {
    // A scope where the control is already registered is left out, because installing and
    // uninstalling there would replace and then remove a registration this test did not make.
    if (com::RegKey::Open(m.root, key) || com::RegKey::Open(m.root, classes + L"Reelix.Movie")) {
      testkit::note(std::string(m.name) + ": the control is already registered here; left alone");
      continue;
    }
    ++ran;
    REQUIRE_EQ(testhost::Regsvr32(m.install, WrenPath()), 0);
    // A null name stands for the key's default value. The MiscStatus\1 value is the flag set that
    // GetMiscStatus returns in the creation test: 131072 (set client site first) + 256 (activate
    // when visible) + 128 (inside out) + 16 (cannot link inside) + 1 (recompose on resize) =
    // 131473. Change the two together.
    const struct {
      std::wstring path;
      const wchar_t* name;
      std::wstring expected;
    } rows[] = {
        {key, nullptr, L"Reelix Movie Control"},
        {key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {key + L"\\ProgID", nullptr, L"Reelix.Movie.1"},
        {key + L"\\VersionIndependentProgID", nullptr, L"Reelix.Movie"},
        {key + L"\\TypeLib", nullptr, com::GuidString(kLibId)},
        {key + L"\\VERSION", nullptr, L"1.0"},
        {key + L"\\MiscStatus", nullptr, L"0"},
        {key + L"\\MiscStatus\\1", nullptr, L"131473"},
        {key + L"\\ToolboxBitmap32", nullptr, WrenPath() + L", 1"},
        {classes + L"Reelix.Movie\\CLSID", nullptr, clsid},
        {classes + L"Reelix.Movie\\CurVer", nullptr, L"Reelix.Movie.1"},
        {classes + L"Reelix.Movie.1\\CLSID", nullptr, clsid},
    };
    // Compared without regard to case, since GUIDs and paths mean the same in either. The value is
    // read once more for the note, so that a failing row shows what was found.
    for (const auto& row : rows)
      if (!CHECK(_wcsicmp(RegistryText(m.root, row.path, row.name).c_str(), row.expected.c_str()) == 0))
        testkit::note(std::string(m.name) + ": " + Narrow(row.path) + " = " + Narrow(RegistryText(m.root, row.path, row.name)));
    CHECK(testhost::KeyExists(m.root, key + L"\\Control"));
    CHECK(testhost::KeyExists(m.root, key + L"\\Programmable"));
    // The component categories CATID_Control and, on the next line, CATID_SafeForInitializing. The
    // second one tells hosts the same as the control's IObjectSafety answer for its persistence
    // interfaces.
    CHECK(testhost::KeyExists(m.root, key + L"\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}"));
    CHECK(testhost::KeyExists(m.root, key + L"\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"));
    // Not safe for scripting.
    CHECK(!testhost::KeyExists(m.root, key + L"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"));
    CHECK(SamePath(RegistryText(m.root, key + L"\\InprocServer32"), WrenPath()));

    // CLSIDFromProgID looks in HKEY_CLASSES_ROOT, which does not show per-user classes in some
    // settings. A machine-wide registration is expected to resolve; a per-user one is tried only
    // where the system shows it.
    if (m.root == HKEY_LOCAL_MACHINE || testhost::ProgIdResolves(L"Reelix.Movie")) {
      for (const wchar_t* progid : {L"Reelix.Movie", L"Reelix.Movie.1"}) {
        CLSID found{};
        CHECK_EQ(CLSIDFromProgID(progid, &found), S_OK);
        CHECK(found == wren::kClsidMovie);
      }
      com::Ptr<IOleObject> made;
      // No class object is registered in the process by this test, so this creation has to go
      // through the registry entries and the DLL path just checked.
      CHECK_EQ(CoCreateInstance(wren::kClsidMovie, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, made.put_void()),
               S_OK);
      if (made) made->Close(OLECLOSE_NOSAVE);
    } else {
      testkit::note("this system does not show per-user classes in HKEY_CLASSES_ROOT: no creation by ProgID");
    }
    // Besides the keys read above, the dual interface's own key under Interface has to go too.
    CHECK_EQ(testhost::Regsvr32(m.uninstall, WrenPath()), 0);
    for (const std::wstring& gone : {key, classes + L"Reelix.Movie", classes + L"Reelix.Movie.1",
                                     classes + L"Interface\\" + com::GuidString(wren::kIidMovie)})
      if (!CHECK(!testhost::KeyExists(m.root, gone))) testkit::note(std::string(m.name) + " left " + Narrow(gone));
  }
  // Reached with ran at 0 only if both scopes were left alone; the case then counts as skipped and
  // not as passed.
  if (ran == 0) SKIP("the control is registered in both scopes already");
}

TEST_CASE("the type library describes the control as a control, with its dual interface and toolbox bitmap") {
  REQUIRE(Wren() != nullptr);
  com::Ptr<ITypeLib> lib;
  // REGKIND_NONE loads the library from the module's resources without registering it, so the test
  // leaves the registry as it was.
  REQUIRE_EQ(LoadTypeLibEx(WrenPath().c_str(), REGKIND_NONE, lib.put()), S_OK);
  com::Ptr<ITypeInfo> coclass, itf;
  REQUIRE_EQ(lib->GetTypeInfoOfGuid(wren::kClsidMovie, coclass.put()), S_OK);
  TYPEATTR* attr = nullptr;
  REQUIRE_EQ(coclass->GetTypeAttr(&attr), S_OK);
  CHECK(attr->wTypeFlags & TYPEFLAG_FCONTROL);
  CHECK(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
  // A TYPEATTR belongs to the type information that handed it out and goes back to the same
  // object, before `attr` is used again for the interface.
  coclass->ReleaseTypeAttr(attr);
  REQUIRE_EQ(lib->GetTypeInfoOfGuid(wren::kIidMovie, itf.put()), S_OK);
  REQUIRE_EQ(itf->GetTypeAttr(&attr), S_OK);
  CHECK(attr->wTypeFlags & TYPEFLAG_FDUAL);
  // The 21 are: a get and a put for each of eight properties (16), the get of the read-only
  // TotalFrames (1), and the methods Play, Stop, Rewind and GotoFrame (4). A member added to the
  // interface changes this number.
  CHECK_EQ(attr->cFuncs, WORD(7 + 21));  // the dispatch view: IDispatch's seven, then our own
  itf->ReleaseTypeAttr(attr);
  for (const wchar_t* name : {L"Movie", L"Playing", L"EmbedMovie", L"Loop", L"Quality", L"ScaleMode",
                              L"BackgroundColor", L"FrameNum", L"TotalFrames", L"Play", L"Stop", L"Rewind",
                              L"GotoFrame"}) {
    MEMBERID id = MEMBERID_NIL;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (!CHECK_EQ(itf->GetIDsOfNames(names, 1, &id), S_OK)) testkit::note(Narrow(name));
  }
  // With 0 x 0 and no LR_DEFAULTSIZE, LoadImage keeps the resource's own size, so the 16 x 16
  // check below sees the bitmap as it is stored.
  win::UniqueGdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
      LoadImageW(Wren(), MAKEINTRESOURCEW(wren::kMovieToolboxBitmap), IMAGE_BITMAP, 0, 0, 0)));
  REQUIRE(bitmap);
  BITMAP info{};
  GetObjectW(bitmap.get(), sizeof info, &info);
  CHECK(info.bmWidth == 16 && info.bmHeight == 16);
}

// ---- Creation -----------------------------------------------------------------------------

TEST_CASE("created into a storage as a worksheet creates it, and as a control container does, it works either way") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  Container c(600, 450);

  // As OleCreate does it: InitNew on the storage before the site is set, with a
  // cache that draws (which needs neither IOleCache nor IRunnableObject of ours).
  testhost::MemoryFile file;
  com::Ptr<IStorage> root = file.Create();
  REQUIRE(root);
  com::Ptr<IStorage> object_storage;
  // Storages opened inside another storage must be opened for exclusive sharing; other sharing
  // modes are refused.
  REQUIRE_EQ(root->CreateStorage(L"MBD0001", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 object_storage.put()),
             S_OK);
  com::Ptr<IOleObject> created;
  REQUIRE_EQ(OleCreate(wren::kClsidMovie, IID_IOleObject, OLERENDER_DRAW, nullptr, c.site(), object_storage.get(),
                       created.put_void()),
             S_OK);
  com::Ptr<IOleClientSite> site;
  CHECK_EQ(created->GetClientSite(site.put()), S_OK);
  CHECK(site.get() == c.site());
  // GetClientSite hands out a reference of its own. Kept any longer, it would count in
  // outstanding() at the end.
  site.reset();

  // As a control container does it: the site first (the misc status asks for it),
  // then InitNew on a stream.
  com::Ptr<IOleObject> sited = cls.New();
  REQUIRE(sited);
  DWORD misc = 0;
  CHECK_EQ(sited->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  // These flags add up to the 131473 found under MiscStatus\1 in the registration test. A
  // container may read them from the registry before it creates the control, so both sources have
  // to agree.
  CHECK_EQ(misc, DWORD(OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                       OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE));
  CHECK_EQ(sited->SetClientSite(c.site()), S_OK);
  CHECK_EQ(As<IPersistStreamInit>(sited.get(), IID_IPersistStreamInit)->InitNew(), S_OK);

  for (IOleObject* o : {created.get(), sited.get()}) {
    Insert(o, movie.path, true);
    CHECK_EQ(Number(o, L"TotalFrames"), 30L);
    CLSID clsid{};
    CHECK_EQ(o->GetUserClassID(&clsid), S_OK);
    CHECK(clsid == wren::kClsidMovie);
    // 275 x 200 is half of the 550 x 400 stage. Playing is on, but the control is not active in
    // place, and the picture expected is still that of frame 0.
    const std::vector<uint32_t> drawn = DrawInto(o, 275, 200, {0, 0, 275, 200});
    CHECK_EQ(Differences(drawn, Expected(movie.bytes, 0, 275, 200), 275), 0u);
  }
  // A storage is initialised once.
  CHECK_EQ(As<IPersistStorage>(created.get(), IID_IPersistStorage)->InitNew(object_storage.get()),
           CO_E_ALREADYINITIALIZED);

  // Both controls let go of the site before the count is read. A reference that either way of
  // creation left behind would show in it.
  Release(created);
  Release(sited);
  CHECK_EQ(c.outstanding(), 0L);
}

TEST_CASE("the control offers what a worksheet needs of an embedded control, and is safe only for initialization") {
  ControlClass cls;
  REQUIRE(cls.ok());
  com::Ptr<IOleObject> o = cls.New();
  REQUIRE(o);
  // The rows marked false matter as much as the others: offering one of those interfaces makes a
  // container take another path, such as calling IOleCache during OleCreate.
  const struct {
    const char* name;
    IID iid;
    bool offered;
  } table[] = {
      {"IDispatch", IID_IDispatch, true},
      {"_Movie", wren::kIidMovie, true},
      {"IOleObject", IID_IOleObject, true},
      {"IOleInPlaceObject", IID_IOleInPlaceObject, true},
      {"IOleInPlaceActiveObject", IID_IOleInPlaceActiveObject, true},
      {"IOleControl", IID_IOleControl, true},
      {"IViewObject", IID_IViewObject, true},
      {"IViewObject2", IID_IViewObject2, true},
      {"IPersistStreamInit", IID_IPersistStreamInit, true},
      {"IPersistStorage", IID_IPersistStorage, true},
      {"IPersistPropertyBag", IID_IPersistPropertyBag, true},
      {"IProvideClassInfo", IID_IProvideClassInfo, true},
      {"IObjectSafety", IID_IObjectSafety, true},
      {"IOleCache (a failing Cache would fail OleCreate)", IID_IOleCache, false},
      {"IRunnableObject", IID_IRunnableObject, false},
      {"IConnectionPointContainer (no events)", IID_IConnectionPointContainer, false},
  };
  for (const auto& row : table) {
    // Whatever interface is asked for, the pointer can be held as IUnknown, since COM interfaces
    // all begin with its three methods.
    com::Ptr<IUnknown> got = As<IUnknown>(o.get(), row.iid);
    if (!CHECK_EQ(bool(got), row.offered)) testkit::note(row.name);
  }
  // COM's identity rule: asking for IUnknown must give the same pointer through whichever
  // interface one asks. Containers compare those pointers to tell whether two interfaces belong to
  // one object.
  com::Ptr<IUnknown> a = As<IUnknown>(o.get(), IID_IUnknown), b = As<IUnknown>(o.get(), IID_IUnknown);
  CHECK(a.get() == b.get() && a.get() == As<IUnknown>(As<IUnknown>(o.get(), IID_IViewObject2).get(), IID_IUnknown).get());

  com::Ptr<IProvideClassInfo> info = As<IProvideClassInfo>(o.get(), IID_IProvideClassInfo);
  com::Ptr<ITypeInfo> coclass;
  REQUIRE_EQ(info->GetClassInfo(coclass.put()), S_OK);
  TYPEATTR* attr = nullptr;
  REQUIRE_EQ(coclass->GetTypeAttr(&attr), S_OK);
  CHECK(attr->guid == wren::kClsidMovie);
  coclass->ReleaseTypeAttr(attr);

  com::Ptr<IObjectSafety> safety = As<IObjectSafety>(o.get(), IID_IObjectSafety);
  DWORD supported = 0, enabled = 0;
  CHECK_EQ(safety->GetInterfaceSafetyOptions(IID_IPersistPropertyBag, &supported, &enabled), S_OK);
  // The control vouches for loading untrusted data and not for untrusted callers. IDispatch below
  // therefore reports no supported option, and asking for one on it fails.
  CHECK_EQ(supported, DWORD(INTERFACESAFE_FOR_UNTRUSTED_DATA));
  CHECK_EQ(safety->SetInterfaceSafetyOptions(IID_IPersistStreamInit, INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                             INTERFACESAFE_FOR_UNTRUSTED_DATA),
           S_OK);
  CHECK_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  CHECK_EQ(supported, 0u);
  CHECK_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                             INTERFACESAFE_FOR_UNTRUSTED_CALLER),
           E_FAIL);
  // This control never got a site or a window, so dropping the reference is enough and no Close is
  // needed.
  o.reset();
}

// ---- Properties ----------------------------------------------------------------------------

TEST_CASE("properties by name: defaults, the Flash command's writes, every setting read back, and refusals") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  Container c(100, 100);
  com::Ptr<IOleObject> o = NewSited(cls, c);
  REQUIRE(o);

  // The values of a control just initialised by InitNew with no movie. The failed loads further
  // down have to come back to the same state, "as new".
  const struct {
    const wchar_t* name;
    std::wstring value;
  } defaults[] = {{L"Movie", L""},      {L"Playing", L"True"},   {L"EmbedMovie", L"False"},
                  {L"Loop", L"True"},   {L"Quality", L"1"},      {L"ScaleMode", L"0"},
                  {L"BackgroundColor", L"-1"}, {L"FrameNum", L"0"}, {L"TotalFrames", L"0"}};
  for (const auto& d : defaults)
    if (!CHECK(Text(o.get(), d.name) == d.value)) testkit::note(Narrow(d.name) + " = " + Narrow(Text(o.get(), d.name)));
  CHECK(Text(o.get(), L"embedmovie") == L"False");  // names in any letter case

  com::Ptr<IPersistStreamInit> persist = As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit);
  // S_FALSE means unchanged and S_OK means changed. InitNew alone therefore does not count as a
  // change to be saved.
  CHECK_EQ(persist->IsDirty(), S_FALSE);
  Insert(o.get(), movie.path, true);  // Playing, Movie, EmbedMovie, as the Flash command writes them
  CHECK_EQ(persist->IsDirty(), S_OK);
  CHECK(Text(o.get(), L"Movie") == movie.path);
  CHECK(Text(o.get(), L"Playing") == L"True");
  CHECK(Text(o.get(), L"EmbedMovie") == L"True");
  CHECK_EQ(Number(o.get(), L"TotalFrames"), 30L);

  // The rows run in order on one control, each read back at once. FrameNum 99 reads 29, since 30
  // frames count from 0. Quality shows that a short integer and a numeric text are converted.
  // 0x8000000F is a system colour in OLE's notation and reads as the signed number -2147483633,
  // because long has 32 bits on Windows.
  const struct {
    const wchar_t* name;
    com::Variant value;
    std::wstring reads;
  } writes[] = {
      {L"Loop", com::Variant::Bool(false), L"False"},
      {L"Quality", com::Variant::I4(0), L"0"},
      {L"Quality", com::Variant::I2(5), L"5"},
      {L"Quality", com::Variant::Str(L"3"), L"3"},
      {L"ScaleMode", com::Variant::I4(2), L"2"},
      {L"ScaleMode", com::Variant::I4(3), L"3"},
      {L"BackgroundColor", com::Variant::I4(0x00FF8800), std::to_wstring(0x00FF8800)},
      {L"BackgroundColor", com::Variant::I4(long(0x8000000F)), std::to_wstring(long(0x8000000F))},
      {L"BackgroundColor", com::Variant::I4(-1), L"-1"},
      {L"FrameNum", com::Variant::I4(7), L"7"},
      {L"FrameNum", com::Variant::I4(99), L"29"},  // held to the last frame
      {L"Playing", com::Variant::Bool(false), L"False"},
      {L"EmbedMovie", com::Variant::Bool(false), L"False"},
  };
  for (const auto& w : writes) {
    const Prop p = Put(o.get(), w.name, w.value);
    if (!CHECK_EQ(p.hr, S_OK) || !CHECK(Text(o.get(), w.name) == w.reads))
      testkit::note(Narrow(w.name) + " reads " + Narrow(Text(o.get(), w.name)) + ": " + Narrow(p.description));
  }
  // The writes above left the control on frame 29, so both GotoFrame and Rewind have to move it.
  CHECK_EQ(Method(o.get(), L"GotoFrame", {com::Variant::I4(12).get()}).hr, S_OK);
  CHECK_EQ(Number(o.get(), L"FrameNum"), 12L);
  CHECK_EQ(Method(o.get(), L"Rewind").hr, S_OK);
  CHECK_EQ(Number(o.get(), L"FrameNum"), 0L);
  CHECK_EQ(Method(o.get(), L"Play").hr, S_OK);
  CHECK(Text(o.get(), L"Playing") == L"True");
  CHECK_EQ(Method(o.get(), L"Stop").hr, S_OK);
  CHECK(Text(o.get(), L"Playing") == L"False");

  // Refused writes change nothing and say why.
  ScratchFolder folder;
  // A Flash header that promises more than there is: signature, version 10 and a length of 200
  // (low byte first), in a file of 10 bytes.
  const std::wstring damaged = folder.Write(L"broken.swf", {'F', 'W', 'S', 10, 200, 0, 0, 0, 1, 2});
  const std::wstring missing = folder.path() + L"\\gone.swf";
  // Three kinds of refusal: numbers out of range, a value of the wrong type, and paths that lead
  // to no usable movie. For a type mismatch no particular text is required, as an empty string is
  // contained in any description.
  const struct {
    const wchar_t* name;
    com::Variant value;
    HRESULT hr;
    const wchar_t* says;
  } refusals[] = {
      {L"Quality", com::Variant::I4(6), E_INVALIDARG, L"Quality must be"},
      {L"ScaleMode", com::Variant::I4(-1), E_INVALIDARG, L"ScaleMode must be"},
      {L"BackgroundColor", com::Variant::I4(0x12345678), E_INVALIDARG, L"OLE colour"},
      {L"Quality", com::Variant::Str(L"high"), DISP_E_TYPEMISMATCH, L""},
      {L"Movie", com::Variant::Str(missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"the file does not exist"},
      {L"Movie", com::Variant::Str(damaged), kDamagedMovie, L"damaged or is not a Flash movie"},
      {L"Movie", com::Variant::Str(folder.path()), HRESULT_FROM_WIN32(ERROR_DIRECTORY), L"it is a folder"},
  };
  for (const auto& r : refusals) {
    // The old value is kept and compared after the refused write. For Movie this shows that a path
    // which fails to load does not replace the current one.
    const std::wstring before = Text(o.get(), r.name);
    const Prop p = Put(o.get(), r.name, r.value);
    if (!CHECK_EQ(p.hr, r.hr) || !CHECK(Contains(p.description, r.says)) || !CHECK(Text(o.get(), r.name) == before))
      testkit::note(Narrow(r.name) + ": " + Narrow(p.description));
  }
  CHECK_EQ(Number(o.get(), L"TotalFrames"), 30L);  // the movie stayed
  // TotalFrames has no put, so its name is found but the write is not. An unknown name already
  // fails in the lookup, with a different code.
  CHECK_EQ(Put(o.get(), L"TotalFrames", com::Variant::I4(3)).hr, DISP_E_MEMBERNOTFOUND);
  CHECK_EQ(Get(o.get(), L"Nonsense").hr, DISP_E_UNKNOWNNAME);

  // The vtable half of the dual interface agrees.
  com::Ptr<wren::IMovie> itf = As<wren::IMovie>(o.get(), wren::kIidMovie);
  REQUIRE(itf);
  BSTR path = nullptr;
  CHECK_EQ(itf->get_Movie(&path), S_OK);
  CHECK(path && std::wstring(path) == movie.path);
  SysFreeString(path);
  // A vtable call has no EXCEPINFO, so the explanation travels through the thread's error object,
  // which TakeErrorInfo reads. Either route must give the same text.
  CHECK_EQ(itf->put_Quality(9), E_INVALIDARG);
  CHECK(Contains(testhost::TakeErrorInfo().description, L"Quality must be"));
  CHECK_EQ(itf->GotoFrame(4), S_OK);
  long frame = -1;
  CHECK_EQ(itf->get_FrameNum(&frame), S_OK);
  CHECK_EQ(frame, 4L);
  // By convention a null BSTR equals an empty string.
  CHECK_EQ(itf->put_Movie(nullptr), S_OK);  // no path: no movie
  CHECK_EQ(Number(o.get(), L"TotalFrames"), 0L);
  // Each of these holds a reference of its own to the control; they go first so that Release lets
  // go of the last one.
  itf.reset();
  persist.reset();
  Release(o);
  CHECK_EQ(c.outstanding(), 0L);
}

// ---- In place and drawn -----------------------------------------------------------------

TEST_CASE("in place, a child window at the site's rectangle plays the frames; it follows resizing and clipping, "
          "and goes when deactivated") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  Container c(700, 520);
  // At 96 pixels to 72 points, 400 points are 533.3 pixels, cut to 533, and 300 points are exactly
  // 400.
  const RECT pos{20, 30, 20 + 533, 30 + 400};  // 400 x 300 points
  c.Place(pos);
  com::Ptr<IOleObject> o = NewSited(cls, c);
  REQUIRE(o);
  Insert(o.get(), movie.path, true);

  // In-place activation alone creates and shows the window. It must not make the control UI
  // active, hence the count of 0 for OnUIActivate below.
  REQUIRE_EQ(o->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, c.site(), 0, c.window(), &pos), S_OK);
  const HWND child = ControlWindow(o.get());
  REQUIRE(child != nullptr);
  CHECK(GetParent(child) == c.window());
  wchar_t name[64] = L"";
  GetClassNameW(child, name, 64);
  CHECK(std::wstring(name) == wren::kMovieWindowClass);
  CHECK(IsWindowVisible(child));
  const RECT placed = InParent(child);
  CHECK(EqualRect(&pos, &placed));
  CHECK_EQ(c.count("OnInPlaceActivate"), 1);
  CHECK_EQ(c.count("OnUIActivate"), 0);

  // It plays by itself, and shows the frames our renderer draws.
  NextFrame(o.get(), 0);
  // Playback follows real time, so which frame it stops on differs from run to run. The expected
  // picture is made for the frame reported and not for a fixed number.
  const long first = StopHere(o.get());
  const std::vector<uint32_t> want1 = Expected(movie.bytes, int(first), 533, 400);
  const std::vector<uint32_t> shot1 = Shown(c.window(), pos, want1);
  CHECK_EQ(Differences(shot1, want1, 533), 0u);
  CHECK_EQ(Method(o.get(), L"Play").hr, S_OK);
  NextFrame(o.get(), first);
  const long second = StopHere(o.get());
  CHECK(second != first);
  const std::vector<uint32_t> want2 = Expected(movie.bytes, int(second), 533, 400);
  const std::vector<uint32_t> shot2 = Shown(c.window(), pos, want2);
  CHECK_EQ(Differences(shot2, want2, 533), 0u);
  // Both pictures already matched their expectations. This makes sure the two differ, so a frame
  // that never changes on the screen cannot pass.
  CHECK(shot1 != shot2);

  // Resized: the window follows and draws at the new size.
  com::Ptr<IOleInPlaceObject> inplace = As<IOleInPlaceObject>(o.get(), IID_IOleInPlaceObject);
  const RECT small{50, 60, 50 + 300, 60 + 200};
  // The same rectangle twice means unclipped: the first is the position, the second the visible
  // part.
  CHECK_EQ(inplace->SetObjectRects(&small, &small), S_OK);
  const RECT moved = InParent(child);
  CHECK(EqualRect(&small, &moved));
  const long stopped = Number(o.get(), L"FrameNum");
  const std::vector<uint32_t> full = Expected(movie.bytes, int(stopped), 300, 200);
  CHECK_EQ(Differences(Shown(c.window(), small, full), full, 300), 0u);
  // Shown has pumped messages since the number was read, so a movie still running would probably
  // have moved on.
  CHECK_EQ(Number(o.get(), L"FrameNum"), stopped);  // stopped: it stays

  // Clipped: only the part inside the clip rectangle shows; the sheet shows beside it.
  const RECT clip{50, 60, 50 + 150, 60 + 200};
  CHECK_EQ(inplace->SetObjectRects(&small, &clip), S_OK);
  // The part of the container no longer covered by the control has to be painted again. Without
  // this, the capture could still hold old pixels of the movie there.
  InvalidateRect(c.window(), nullptr, TRUE);
  Container::Pump(50);
  const std::vector<uint32_t> clipped = testhost::CaptureWindow(c.window(), small);
  // The capture starts at the corner of `small`, so the clip's right edge at 200 is column 150
  // here. The left half must be the same pixels as before: clipping cuts the picture and does not
  // scale it.
  CHECK_EQ(Differences(Crop(clipped, 300, {0, 0, 150, 200}), Crop(full, 300, {0, 0, 150, 200}), 150), 0u);
  const std::vector<uint32_t> beside = Crop(clipped, 300, {150, 0, 300, 200});
  CHECK(std::all_of(beside.begin(), beside.end(), [](uint32_t p) { return p == kWhite; }));

  // UI activation and back.
  CHECK_EQ(o->DoVerb(OLEIVERB_UIACTIVATE, nullptr, c.site(), 0, c.window(), &small), S_OK);
  CHECK_EQ(c.count("OnUIActivate"), 1);
  CHECK(c.active_object() != nullptr);
  // Only the UI activation ends: the frame drops its active object, and the window stays until
  // InPlaceDeactivate.
  CHECK_EQ(inplace->UIDeactivate(), S_OK);
  CHECK(c.active_object() == nullptr);
  CHECK_EQ(c.count("OnUIDeactivate"), 1);

  // Deactivated: the window goes; the control still draws out of place.
  CHECK_EQ(inplace->InPlaceDeactivate(), S_OK);
  CHECK(!IsWindow(child));
  CHECK(ControlWindow(o.get()) == nullptr);
  CHECK_EQ(c.count("OnInPlaceDeactivate"), 1);
  // Compared with the picture of the frame it stopped on, so that frame has to outlast the window.
  CHECK_EQ(Differences(DrawInto(o.get(), 300, 200, {0, 0, 300, 200}), full, 300), 0u);

  // Activated again by a container that refuses in-place activation: an error, no window.
  c.AllowInPlace(false);
  CHECK(FAILED(o->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, c.site(), 0, c.window(), &small)));
  CHECK(ControlWindow(o.get()) == nullptr);
  inplace.reset();
  Release(o);
  CHECK_EQ(c.outstanding(), 0L);
}

TEST_CASE("a window the container destroys under an active control is never touched again") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  auto c = std::make_unique<Container>(400, 300);
  const RECT pos{0, 0, 200, 150};
  c->Place(pos);
  com::Ptr<IOleObject> o = NewSited(cls, *c);
  Insert(o.get(), movie.path, false);
  REQUIRE_EQ(o->DoVerb(OLEIVERB_SHOW, nullptr, c->site(), 0, c->window(), &pos), S_OK);
  const HWND child = ControlWindow(o.get());
  REQUIRE(child != nullptr);
  // DestroyWindow destroys child windows along with their parent, without the control being asked.
  // It has to notice and forget its handle, as Windows may give the same value to another window
  // later.
  DestroyWindow(c->window());  // its children go with it
  CHECK(!IsWindow(child));
  CHECK(ControlWindow(o.get()) == nullptr);
  // Deactivating still succeeds with the window gone, so a container's normal closing sequence
  // works after this.
  CHECK_EQ(As<IOleInPlaceObject>(o.get(), IID_IOleInPlaceObject)->InPlaceDeactivate(), S_OK);
  Release(o);
  CHECK_EQ(c->outstanding(), 0L);
}

TEST_CASE("Draw puts the current frame into the container's DC as our renderer draws it") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  Container c(100, 100);
  com::Ptr<IOleObject> o = NewSited(cls, c);
  Insert(o.get(), movie.path, false);
  CHECK_EQ(Put(o.get(), L"FrameNum", com::Variant::I4(9)).hr, S_OK);

  // Inside larger bitmaps, at an offset: the rest stays as it was.
  using moviecontrol::Quality;
  using moviecontrol::ScaleMode;
  // Each row pairs a scale mode and a quality with a target whose shape and position differ, so
  // that bars, cropping and offsets come into play. Both sides get the same mode and quality: the
  // control by property, Expected as arguments.
  const struct {
    ScaleMode mode;
    Quality quality;
    RECT bounds;
  } cases[] = {
      {ScaleMode::ShowAll, Quality::High, {10, 20, 310, 170}},
      {ScaleMode::ShowAll, Quality::Low, {0, 0, 200, 300}},
      {ScaleMode::NoBorder, Quality::High, {5, 5, 205, 305}},
      {ScaleMode::NoScale, Quality::Best, {0, 0, 400, 200}},
      {ScaleMode::ExactFit, Quality::High, {30, 0, 305, 200}},  // the stage's own shape: no stretch
  };
  for (const auto& k : cases) {
    CHECK_EQ(Put(o.get(), L"ScaleMode", com::Variant::I4(long(k.mode))).hr, S_OK);
    CHECK_EQ(Put(o.get(), L"Quality", com::Variant::I4(long(k.quality))).hr, S_OK);
    const int w = int(k.bounds.right - k.bounds.left), h = int(k.bounds.bottom - k.bounds.top);
    HRESULT hr = E_FAIL;
    const std::vector<uint32_t> all = DrawInto(o.get(), 420, 320, k.bounds, &hr);
    CHECK_EQ(hr, S_OK);
    // The crop has its origin at the bounds' corner, so it can be compared with a frame laid out
    // at the size of the bounds alone. A picture drawn at the wrong offset fails here.
    if (!CHECK_EQ(Differences(Crop(all, 420, k.bounds), Expected(movie.bytes, 9, w, h, k.mode, k.quality), w), 0u))
      testkit::note("scale mode " + std::to_string(int(k.mode)) + ", quality " + std::to_string(int(k.quality)));
    size_t outside = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const LONG x = LONG(i % 420), y = LONG(i / 420);
      const POINT p{x, y};
      // PtInRect leaves out the right and bottom edges, as Crop does, so each pixel belongs to
      // exactly one of the two checks. The bitmap starts out white.
      if (!PtInRect(&k.bounds, p) && all[i] != kWhite) ++outside;
    }
    CHECK_EQ(outside, 0u);
  }

  // Exact fit into half the stage's width: the square is squeezed to half its width.
  CHECK_EQ(Put(o.get(), L"ScaleMode", com::Variant::I4(long(ScaleMode::ExactFit))).hr, S_OK);
  CHECK_EQ(Put(o.get(), L"Quality", com::Variant::I4(long(Quality::Low))).hr, S_OK);
  // Searching for the exact red leaves out edge pixels blended with the background, which is why
  // the sizes are checked with a margin of 2 pixels.
  const RECT square = BoxOf(DrawInto(o.get(), 275, 400, {0, 0, 275, 400}), 275, kRed);
  CHECK(std::abs(int(square.right - square.left) - 50) <= 2);
  CHECK(std::abs(int(square.bottom - square.top) - 100) <= 2);
  CHECK(std::abs(int(square.left) - 45) <= 2);  // frame 9: 90 pixels in, halved

  // A background of its own, behind the stage's shapes.
  CHECK_EQ(Put(o.get(), L"ScaleMode", com::Variant::I4(0)).hr, S_OK);
  CHECK_EQ(Put(o.get(), L"BackgroundColor", com::Variant::I4(0x00FF8800)).hr, S_OK);  // 0x00BBGGRR
  const std::vector<uint32_t> tinted = DrawInto(o.get(), 275, 200, {0, 0, 275, 200});
  // An OLE colour has red in its lowest byte. 0x00FF8800 is therefore blue FF, green 88 and red
  // 00, which is 0x0088FF in the bitmap's order.
  CHECK_EQ(tinted[0], 0x0088FFu);
  CHECK(BoxOf(tinted, 275, kRed).right > 0);

  // A metafile, as printing and the container's cache take it.
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  REQUIRE(meta != nullptr);
  com::Ptr<IViewObject> view = As<IViewObject>(o.get(), IID_IViewObject);
  const RECTL mbounds{0, 0, 275, 200};
  CHECK_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, meta, &mbounds, nullptr, nullptr, 0), S_OK);
  // CloseEnhMetaFile ends the recording and the DC with it. What is left is the metafile handle,
  // which `picture` deletes.
  win::Unique<HENHMETAFILE, DeleteMetafile> picture(CloseEnhMetaFile(meta));
  REQUIRE(picture);
  testhost::MemoryBitmap played(275, 200);
  const RECT all{0, 0, 275, 200};
  CHECK(PlayEnhMetaFile(played.dc(), picture.get(), &all));
  // Playing a metafile may scale what was recorded, so this asks only for the square's colour and
  // not for equal pixels.
  CHECK(BoxOf(played.Pixels(), 275, kRed).right > 0);

  // What it does not draw.
  const RECTL b{0, 0, 10, 10};
  testhost::MemoryBitmap tiny(10, 10);
  CHECK_EQ(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, tiny.dc(), &b, nullptr, nullptr, 0),
           DV_E_DVASPECT);
  // The bounds are required: without them the control does not know where to draw, and it refuses
  // instead of guessing.
  CHECK_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, tiny.dc(), nullptr, nullptr, nullptr, 0),
           E_INVALIDARG);
  // `view` is a second reference to the control and goes before Release, so that Release really
  // lets go of it.
  view.reset();
  Release(o);
}

// ---- Saved and loaded ---------------------------------------------------------------------

namespace {

// One medium a container saves a control to.
struct Medium {
  const char* name;
  // Saves `o`; returns the saved state's size in bytes.
  std::function<size_t(IOleObject* o)> save;
  // A fresh control loaded from what was saved; the Load's result in *hr.
  std::function<com::Ptr<IOleObject>(Container& c, HRESULT* hr)> load;
};

// Loop, Quality, ScaleMode, BackgroundColor and FrameNum all get values other than their defaults.
// If one is not saved or not loaded, the fresh control shows its default and the check fails.
void SetUp(IUnknown* o, const std::wstring& path, bool embed) {
  Insert(o, path, embed);
  CHECK_EQ(Put(o, L"Loop", com::Variant::Bool(false)).hr, S_OK);
  CHECK_EQ(Put(o, L"Quality", com::Variant::I4(0)).hr, S_OK);
  CHECK_EQ(Put(o, L"ScaleMode", com::Variant::I4(1)).hr, S_OK);
  CHECK_EQ(Put(o, L"BackgroundColor", com::Variant::I4(0x00336699)).hr, S_OK);
  CHECK_EQ(Put(o, L"FrameNum", com::Variant::I4(5)).hr, S_OK);
  // OLE extents are in hundredths of a millimetre, so this is 79.38 x 52.92 mm.
  SIZEL size{7938, 5292};  // 300 x 200 points
  CHECK_EQ(As<IOleObject>(o, IID_IOleObject)->SetExtent(DVASPECT_CONTENT, &size), S_OK);
}

// The frame number is left to the callers, since a control saved by path has no frames to stand on
// until its movie file can be read.
void CheckSettings(IUnknown* o, const std::wstring& path, bool embed) {
  CHECK(Text(o, L"Movie") == path);
  CHECK(Text(o, L"EmbedMovie") == (embed ? L"True" : L"False"));
  CHECK(Text(o, L"Playing") == L"True");
  CHECK(Text(o, L"Loop") == L"False");
  CHECK_EQ(Number(o, L"Quality"), 0L);
  CHECK_EQ(Number(o, L"ScaleMode"), 1L);
  CHECK_EQ(Number(o, L"BackgroundColor"), 0x00336699L);
  SIZEL size{};
  CHECK_EQ(As<IOleObject>(o, IID_IOleObject)->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  CHECK(size.cx == 7938 && size.cy == 5292);
}

}  // namespace

TEST_CASE("saved to a storage, a stream and a property bag: embedded, it plays after its file is gone; by path, "
          "it reports the missing file") {
  ControlClass cls;
  REQUIRE(cls.ok());
  Container c(400, 300);
  const std::vector<uint8_t> bytes = MakeMovie({30, 30});

  // These three outlive the lambdas, which capture them by reference: `save` fills one of them and
  // `load` reads it. Each save must therefore be followed by its own load before the next save.
  testhost::MemoryFile file;
  com::Ptr<IStream> stream;
  testhost::PropertyBag bag;
  const Medium media[] = {
      {"storage",
       [&](IOleObject* o) {
         // As a workbook keeps it: the object's own storage inside the file, committed,
         // the file closed.
         com::Ptr<IStorage> root = file.Create(), own;
         root->CreateStorage(L"MBD0001", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, own.put());
         // OleSave writes the class id into the storage before the control saves itself. The load
         // below reads that id, and OleLoad needs it to know which class to create.
         CHECK_EQ(OleSave(As<IPersistStorage>(o, IID_IPersistStorage).get(), own.get(), FALSE), S_OK);
         // The inner storage is committed before the outer one. In a transacted file, a commit
         // passes changes to the parent only, and they reach the file with the root's commit.
         CHECK_EQ(own->Commit(STGC_DEFAULT), S_OK);
         CHECK_EQ(root->Commit(STGC_DEFAULT), S_OK);
         com::Ptr<IStream> state;
         own->OpenStream(L"ReelixMovie", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, state.put());
         return state ? testhost::StreamBytes(state.get()).size() : size_t(0);
       },
       [&](Container& host, HRESULT* hr) {
         com::Ptr<IStorage> root = file.Open(), own;
         root->OpenStorage(L"MBD0001", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, own.put());
         CLSID stored{};
         CHECK_EQ(ReadClassStg(own.get(), &stored), S_OK);
         CHECK(stored == wren::kClsidMovie);
         com::Ptr<IOleObject> o;
         *hr = OleLoad(own.get(), IID_IOleObject, host.site(), o.put_void());
         return o;
       }},
      {"stream",
       [&](IOleObject* o) {
         // A new stream for each save, so that bytes of a longer state saved before cannot remain
         // behind a shorter one.
         stream = testhost::NewMemoryStream();
         ULARGE_INTEGER max{};
         com::Ptr<IPersistStreamInit> p = As<IPersistStreamInit>(o, IID_IPersistStreamInit);
         CHECK_EQ(p->GetSizeMax(&max), S_OK);
         // TRUE asks the control to count as unchanged afterwards, which the IsDirty check on the
         // next line relies on.
         CHECK_EQ(p->Save(stream.get(), TRUE), S_OK);
         CHECK_EQ(p->IsDirty(), S_FALSE);
         const size_t size = testhost::StreamBytes(stream.get()).size();
         // The size announced must be exact and not just an upper limit, so a change to what is
         // saved has to change GetSizeMax as well.
         CHECK_EQ(size_t(max.QuadPart), size);
         return size;
       },
       [&](Container& host, HRESULT* hr) {
         com::Ptr<IOleObject> o = cls.New();
         o->SetClientSite(host.site());
         LARGE_INTEGER zero{};
         // Save left the position at the end of the stream, and Load reads from wherever the
         // stream stands.
         stream->Seek(zero, STREAM_SEEK_SET, nullptr);
         *hr = As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit)->Load(stream.get());
         return o;
       }},
      {"property bag",
       [&](IOleObject* o) {
         CHECK_EQ(As<IPersistPropertyBag>(o, IID_IPersistPropertyBag)->Save(&bag, TRUE, TRUE), S_OK);
         // A control saved by path may leave this value out; the size is then 0.
         auto data = bag.values.find(L"MovieData");
         return data == bag.values.end() ? size_t(0) : size_t(SysStringLen(data->second.bstrVal));
       },
       [&](Container& host, HRESULT* hr) {
         com::Ptr<IOleObject> o = cls.New();
         o->SetClientSite(host.site());
         *hr = As<IPersistPropertyBag>(o.get(), IID_IPersistPropertyBag)->Load(&bag, nullptr);
         return o;
       }},
  };

  for (const Medium& m : media)
    for (bool embed : {true, false}) {
      const std::string what = std::string(m.name) + (embed ? ", embedded" : ", by path");
      ScratchFolder folder;
      const std::wstring path = folder.Write(L"flight.swf", bytes);
      com::Ptr<IOleObject> o = NewSited(cls, c);
      SetUp(o.get(), path, embed);
      const size_t size = m.save(o.get());
      testkit::note(what + ": " + std::to_string(size) +
                    (m.name == std::string("property bag") ? " characters of movie text" : " bytes of saved state") +
                    " (the movie file: " + std::to_string(bytes.size()) + " bytes)");
      Release(o);
      // The file goes after the saving control has been let go of and before loading, so the new
      // control can have the movie only from the saved state.
      DeleteFileW(path.c_str());

      HRESULT hr = E_FAIL;
      com::Ptr<IOleObject> back = m.load(c, &hr);
      REQUIRE(back);
      // A movie file that is missing does not fail the load: the settings are still worth having,
      // and the error comes when the movie is needed, at Play.
      if (!CHECK_EQ(hr, S_OK)) testkit::note(what + ": " + Narrow(testhost::TakeErrorInfo().description));
      CheckSettings(back.get(), path, embed);
      if (embed) {
        CHECK_EQ(Number(back.get(), L"TotalFrames"), 30L);
        CHECK_EQ(Number(back.get(), L"FrameNum"), 5L);
        const std::vector<uint32_t> drawn = DrawInto(back.get(), 200, 150, {0, 0, 200, 150});
        // NoBorder and Low are what SetUp's ScaleMode 1 and Quality 0 stand for. Its colour
        // 0x00336699 has red in the lowest byte, so it becomes 0x996633 in the order Expected
        // uses.
        if (!CHECK_EQ(Differences(drawn, Expected(bytes, 5, 200, 150, moviecontrol::ScaleMode::NoBorder,
                                                  moviecontrol::Quality::Low, 0x996633),
                                  200),
                      0u))
          testkit::note(what);
        CHECK_EQ(Method(back.get(), L"Play").hr, S_OK);
      } else {
        CHECK_EQ(Number(back.get(), L"TotalFrames"), 0L);
        const Prop play = Method(back.get(), L"Play");
        CHECK_EQ(play.hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        if (!CHECK(Contains(play.description, path) && Contains(play.description, L"the file does not exist")))
          testkit::note(what + ": " + Narrow(play.description));
        // Its picture says so: grey text on its background.
        const std::vector<uint32_t> drawn = DrawInto(back.get(), 200, 150, {0, 0, 200, 150});
        CHECK_EQ(drawn[0], 0x996633u);
        CHECK(std::any_of(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0x996633u; }));
        // Back in its place, the file plays again.
        folder.Write(L"flight.swf", bytes);
        // Play tries the file again, so a missing movie is not remembered as a lasting failure.
        // The saved frame 5 was kept meanwhile and is taken up now.
        CHECK_EQ(Method(back.get(), L"Play").hr, S_OK);
        CHECK_EQ(Number(back.get(), L"TotalFrames"), 30L);
        CHECK_EQ(Number(back.get(), L"FrameNum"), 5L);
      }
      Release(back);
      // The bag is shared by both rounds. Left in place, the MovieData of the embedded round would
      // still be there for the round by path.
      bag.values.clear();
    }
  CHECK_EQ(c.outstanding(), 0L);
  CHECK_EQ(bag.refs(), 0L);
}

TEST_CASE("an embedded control loaded from a workbook's storage plays in place after its file is gone") {
  ControlClass cls;
  REQUIRE(cls.ok());
  Container c(600, 450);
  const RECT pos{0, 0, 275, 200};
  c.Place(pos);
  testhost::MemoryFile file;
  std::vector<uint8_t> bytes = MakeMovie({30, 30});
  {
    ScratchFolder folder;
    const std::wstring path = folder.Write(L"flight.swf", bytes);
    com::Ptr<IStorage> root = file.Create(), own;
    root->CreateStorage(L"MBD0001", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, own.put());
    com::Ptr<IOleObject> o;
    REQUIRE_EQ(OleCreate(wren::kClsidMovie, IID_IOleObject, OLERENDER_DRAW, nullptr, c.site(), own.get(),
                         o.put_void()),
               S_OK);
    Insert(o.get(), path, true);
    // TRUE says that the control saves into the storage it was created on, as a workbook does when
    // it is saved in place, in contrast to the FALSE of the case above.
    REQUIRE_EQ(OleSave(As<IPersistStorage>(o.get(), IID_IPersistStorage).get(), own.get(), TRUE), S_OK);
    own->Commit(STGC_DEFAULT);
    root->Commit(STGC_DEFAULT);
    Release(o);
  }  // the folder and the movie file are gone
  com::Ptr<IStorage> root = file.Open(), own;
  REQUIRE(root);
  root->OpenStorage(L"MBD0001", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, own.put());
  com::Ptr<IOleObject> o;
  REQUIRE_EQ(OleLoad(own.get(), IID_IOleObject, c.site(), o.put_void()), S_OK);
  REQUIRE_EQ(o->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, c.site(), 0, c.window(), &pos), S_OK);
  // Nothing calls Play here. The Playing setting that came with the saved state has to start the
  // movie on activation.
  CHECK(NextFrame(o.get(), 0) > 0);
  const long frame = StopHere(o.get());
  const std::vector<uint32_t> want = Expected(bytes, int(frame), 275, 200);
  CHECK_EQ(Differences(Shown(c.window(), pos, want), want, 275), 0u);
  Release(o);
  CHECK_EQ(c.outstanding(), 0L);
}

TEST_CASE("damaged and cut-short saved states leave an empty, working control and say what is wrong") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  Container c(100, 100);

  // A good state to damage: the movie embedded.
  std::vector<uint8_t> good;
  {
    com::Ptr<IOleObject> o = NewSited(cls, c);
    Insert(o.get(), movie.path, true);
    com::Ptr<IStream> s = testhost::NewMemoryStream();
    CHECK_EQ(As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit)->Save(s.get(), TRUE), S_OK);
    good = testhost::StreamBytes(s.get());
    Release(o);
  }
  REQUIRE(good.size() > 100);
  // Changes one byte in a copy, so that the cases do not disturb each other.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  // The body sealed again after a change, so that the damage reaches the records.
  auto resealed = [](std::vector<uint8_t> b) {
    // The checksum covers everything from byte 16 to the end and is stored in bytes 12 to 15, low
    // byte first: 0x11223344 is written as 44 33 22 11. If the layout of the header changes, these
    // offsets change too.
    const uint32_t crc = uint32_t(crc32(0, b.data() + 16, uInt(b.size() - 16)));
    for (int i = 0; i < 4; ++i) b[12 + size_t(i)] = uint8_t(crc >> (8 * i));
    return b;
  };
  // The embedded movie's bytes begin after the records before it: find "FWS".
  const size_t swf_at = size_t(std::search(good.begin() + 16, good.end(), movie.bytes.begin(), movie.bytes.begin() + 3) -
                               good.begin());
  // The offsets follow the 16-byte header: the format's mark from byte 0, the version at 4, the
  // body's length in 8 to 11 and the checksum in 12 to 15. The length case writes F0 F0 F0 FF,
  // which is 0xFFF0F0F0 or almost 4 GB, and has to be refused on the number alone. The changed
  // byte is not sealed again, so the checksum catches it.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const wchar_t* says;
  } cases[] = {
      {"empty", {}, L"cut short"},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10), L"cut short"},
      {"cut after the header", std::vector<uint8_t>(good.begin(), good.begin() + 16), L"cut short"},
      {"cut in the movie", std::vector<uint8_t>(good.begin(), good.end() - 40), L"cut short"},
      {"cut by a byte", std::vector<uint8_t>(good.begin(), good.end() - 1), L"cut short"},
      {"another format", with(0, 'Q'), L"not a saved state of the movie control"},
      {"a newer format", with(4, 7), L"newer version of the movie control"},
      {"a body of 4 GB", [&] { auto b = good; b[8] = b[9] = b[10] = 0xF0; b[11] = 0xFF; return b; }(),
       L"more than any state"},
      {"a changed byte", with(good.size() / 2, uint8_t(good[good.size() / 2] ^ 0x40)), L"checksum"},
      {"a damaged embedded movie", resealed(with(swf_at, 'X')), L"the embedded movie is damaged"},
  };
  for (const auto& k : cases) {
    com::Ptr<IOleObject> o = NewSited(cls, c);
    Insert(o.get(), movie.path, false);  // something to lose
    com::Ptr<IStream> s = testhost::StreamOf(k.bytes);
    const HRESULT hr = As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit)->Load(s.get());
    // Taken at once, because the error object belongs to the thread and later calls may replace or
    // clear it.
    const std::wstring why = testhost::TakeErrorInfo().description;
    if (!CHECK_EQ(hr, kDamagedState) || !CHECK(Contains(why, L"Cannot load the movie control's saved state: ")) ||
        !CHECK(Contains(why, k.says)))
      testkit::note(std::string(k.name) + ": " + Narrow(why));
    // Empty, as new, and working.
    CHECK(Text(o.get(), L"Movie").empty());
    CHECK_EQ(Number(o.get(), L"TotalFrames"), 0L);
    HRESULT drawn = E_FAIL;
    const std::vector<uint32_t> pixels = DrawInto(o.get(), 50, 50, {0, 0, 50, 50}, &drawn);
    CHECK_EQ(drawn, S_OK);
    CHECK(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == kWhite; }));
    CHECK_EQ(Put(o.get(), L"Movie", com::Variant::Str(movie.path)).hr, S_OK);
    CHECK_EQ(Number(o.get(), L"TotalFrames"), 30L);
    Release(o);
  }

  // A state inside a longer stream is read to its end, not past it.
  {
    std::vector<uint8_t> followed = good;
    followed.insert(followed.end(), {9, 9, 9, 9});
    com::Ptr<IStream> s = testhost::StreamOf(followed);
    com::Ptr<IOleObject> o = NewSited(cls, c);
    CHECK_EQ(As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit)->Load(s.get()), S_OK);
    ULARGE_INTEGER at{};
    LARGE_INTEGER zero{};
    // Moving by 0 from the current position only reports where the stream stands. A host that
    // stores several objects in one stream relies on each reading exactly its own bytes.
    s->Seek(zero, STREAM_SEEK_CUR, &at);
    CHECK_EQ(size_t(at.QuadPart), good.size());
    Release(o);
  }

  // A storage without our stream, and property bags with values out of range.
  {
    testhost::MemoryFile file;
    com::Ptr<IStorage> root = file.Create();
    com::Ptr<IOleObject> o = cls.New();
    o->SetClientSite(c.site());
    com::Ptr<IPersistStorage> p = As<IPersistStorage>(o.get(), IID_IPersistStorage);
    CHECK_EQ(p->Load(root.get()), kDamagedState);
    CHECK(Contains(testhost::TakeErrorInfo().description, L"holds no movie control"));
    // In contrast to the second InitNew in the creation test, which is refused with
    // CO_E_ALREADYINITIALIZED, since that one had succeeded before.
    CHECK_EQ(p->InitNew(root.get()), S_OK);  // a failed Load leaves it to be initialised
    p.reset();
    Release(o);
  }
  // Each bag holds EmbedMovie and one bad value and nothing else, so the message must come from
  // that value and not from the properties that are absent.
  const struct {
    const char* name;
    const wchar_t* property;
    com::Variant value;
    const wchar_t* says;
  } bags[] = {
      {"quality 9", L"Quality", com::Variant::I4(9), L"quality"},
      {"a frame before the first", L"FrameNum", com::Variant::I4(-1), L"negative"},
      {"no size", L"_ExtentX", com::Variant::I4(0), L"size is out of range"},
      {"a playing flag that is text", L"Playing", com::Variant::Str(L"maybe"), L"does not hold a Boolean"},
      {"movie text that is not base64", L"MovieData", com::Variant::Str(L"!!!!"), L"not base64"},
      {"movie text that is cut short", L"MovieData", com::Variant::Str(L"RldT"), L"the embedded movie is damaged"},
  };
  for (const auto& k : bags) {
    testhost::PropertyBag bag;
    VARIANT yes = com::Variant::Bool(true).detach();
    bag.Write(L"EmbedMovie", &yes);
    // The value is copied first, since the table is const, and detach then hands over the copy,
    // which VariantClear frees. The bag therefore has to keep a copy of its own.
    VARIANT v = com::Variant(k.value).detach();
    bag.Write(k.property, &v);
    VariantClear(&v);
    com::Ptr<IOleObject> o = NewSited(cls, c);
    CHECK_EQ(As<IPersistPropertyBag>(o.get(), IID_IPersistPropertyBag)->Load(&bag, nullptr), kDamagedState);
    const std::wstring why = testhost::TakeErrorInfo().description;
    if (!CHECK(Contains(why, k.says))) testkit::note(std::string(k.name) + ": " + Narrow(why));
    // The bag said True and was read before or after the bad value; either way, nothing of a
    // refused bag may remain.
    CHECK(Text(o.get(), L"EmbedMovie") == L"False");  // as new
    Release(o);
  }
  CHECK_EQ(c.outstanding(), 0L);
}

// ---- Containers that let go during a call -----------------------------------------------

// A view sink that lets go of the control's one reference when it first hears of a
// change, as a container that closes its document there may, and keeps what that
// Release returned.
class LettingGoSink final : public IAdviseSink {
 public:
  // A borrowed raw pointer until OnViewChange uses it up: the test hands over the one reference it
  // stands for without adding another.
  IUnknown* control = nullptr;
  // ~0u means that no Release has happened yet, so it can be told apart from a count that was
  // really returned.
  ULONG left = ~0u;
  // Only counted, never acted on: the sink lives on the test's stack and does not delete itself. A
  // count back at 0 shows that the control has dropped its reference.
  long refs = 0;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IAdviseSink ? static_cast<IAdviseSink*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {
    // exchange empties `control` before Release is called, so a further notification, even one
    // that arrives during that Release, cannot release the same reference twice.
    if (control) left = std::exchange(control, nullptr)->Release();
  }
  STDMETHODIMP_(void) OnRename(IMoniker*) override {}
  STDMETHODIMP_(void) OnSave() override {}
  STDMETHODIMP_(void) OnClose() override {}
};

TEST_CASE("a container that lets go of the control while it is initialised or loaded leaves it alive to the end of the call") {
  ControlClass cls;
  REQUIRE(cls.ok());
  // A saved state to load.
  testhost::MemoryFile saved;
  com::Ptr<IStorage> saved_root = saved.Create();
  {
    com::Ptr<IOleObject> o = cls.New();
    com::Ptr<IPersistStorage> p = As<IPersistStorage>(o.get(), IID_IPersistStorage);
    REQUIRE_EQ(p->InitNew(saved_root.get()), S_OK);
    REQUIRE_EQ(p->Save(saved_root.get(), TRUE), S_OK);
    // After Save, a control must leave its storage alone until SaveCompleted. This ends that state
    // before the control is let go of and the storage is read by others.
    p->SaveCompleted(nullptr);
  }
  testhost::MemoryFile empty;
  com::Ptr<IStorage> empty_root = empty.Create();

  // The pointers arrive as IUnknown but were obtained for the iid in the same row, which is what
  // makes the casts in the calls valid. The last row covers the failing path, where the control
  // has to stay alive as well.
  const struct {
    const char* name;
    const IID* iid;
    std::function<HRESULT(IUnknown*)> call;
    HRESULT hr;
  } calls[] = {
      {"InitNew", &IID_IPersistStreamInit,
       [](IUnknown* p) { return static_cast<IPersistStreamInit*>(p)->InitNew(); }, S_OK},
      {"InitNew on a storage", &IID_IPersistStorage,
       [&](IUnknown* p) { return static_cast<IPersistStorage*>(p)->InitNew(empty_root.get()); }, S_OK},
      {"Load from a storage", &IID_IPersistStorage,
       [&](IUnknown* p) { return static_cast<IPersistStorage*>(p)->Load(saved_root.get()); }, S_OK},
      {"Load from a storage without the control", &IID_IPersistStorage,
       [&](IUnknown* p) { return static_cast<IPersistStorage*>(p)->Load(empty_root.get()); }, kDamagedState},
  };
  for (const auto& k : calls) {
    LettingGoSink sink;
    void* raw = nullptr;
    {
      com::Ptr<IOleObject> o = cls.New();
      REQUIRE(o);
      REQUIRE_EQ(As<IViewObject>(o.get(), IID_IViewObject)->SetAdvise(DVASPECT_CONTENT, 0, &sink), S_OK);
      // `raw` is kept outside a smart pointer on purpose: once `o` goes at the end of the block,
      // this is the only counted reference besides what the control holds itself.
      REQUIRE_EQ(o->QueryInterface(*k.iid, &raw), S_OK);
    }  // the sink holds the one reference left
    sink.control = static_cast<IUnknown*>(raw);
    // The control may be gone when this returns, so `raw` is not used after it, and what follows
    // looks at the sink alone.
    const HRESULT hr = k.call(static_cast<IUnknown*>(raw));
    bool ok = CHECK(hr == k.hr);
    ok &= CHECK(sink.control == nullptr);                 // it heard of the change
    // A count of 0 would mean that the control was destroyed in the middle of its own method,
    // which would then go on using freed memory.
    ok &= CHECK(sink.left > 0u && sink.left != ~0u);      // the call still held the control
    ok &= CHECK_EQ(sink.refs, 0L);                        // gone at its end, letting go of the sink
    if (!ok) testkit::note(k.name);
  }
}

// ---- What it holds --------------------------------------------------------------------------

TEST_CASE("the module stays loaded while a control lives, even when COM asks at once; nothing is left held") {
  testhost::TempDir dir(L"wren-control");
  // Works with a copy of the DLL under a path of its own. Looking for the module by that path then
  // tells whether this copy is loaded, whatever other cases did with the one at WrenPath().
  testhost::ServerCopy server(WrenPath(), dir.file(L"wren.dll"), L"Reelix.Movie");
  if (!server.ok()) SKIP("\"Reelix.Movie\" names another server here; left alone");
  const std::wstring copy = dir.file(L"wren.dll");
  TestMovie movie;
  {
    Container c(400, 300);
    const RECT pos{0, 0, 200, 150};
    c.Place(pos);
    CLSID clsid{};
    REQUIRE_EQ(CLSIDFromProgID(L"Reelix.Movie", &clsid), S_OK);
    com::Ptr<IOleObject> o;
    REQUIRE_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, o.put_void()), S_OK);
    REQUIRE(GetModuleHandleW(copy.c_str()) != nullptr);
    o->SetClientSite(c.site());
    As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit)->InitNew();
    Insert(o.get(), movie.path, true);
    REQUIRE_EQ(o->DoVerb(OLEIVERB_UIACTIVATE, nullptr, c.site(), 0, c.window(), &pos), S_OK);
    // Gives the window and its renderer time to get going, so that the module is asked to unload
    // while it is in real use.
    Container::Pump(100);

    // A delay of 0 skips the waiting time COM otherwise grants before unloading, so a module that
    // answers too early would be gone by the next line.
    CoFreeUnusedLibrariesEx(0, 0);  // asks DllCanUnloadNow at once
    CHECK(GetModuleHandleW(copy.c_str()) != nullptr);
    CHECK(IsWindow(ControlWindow(o.get())));

    // Let go of while active, without a deactivation, as a careless container might:
    // its frame still holds the control it was given, which lives on until then.
    o->SetClientSite(nullptr);
    o.reset();
    // The test has no reference left, and the active object is what keeps the control and its
    // module alive. The container's destruction at the end of the block has to come before the
    // unloading below.
    CHECK(c.active_object() != nullptr);
    CoFreeUnusedLibrariesEx(0, 0);
    CHECK(GetModuleHandleW(copy.c_str()) != nullptr);
  }  // the container lets go of it, and the control of its window
  // Once the frame renderer's thread has ended too, the module goes.
  CHECK(WaitUntil([&] {
    CoFreeUnusedLibrariesEx(0, 0);
    return GetModuleHandleW(copy.c_str()) == nullptr;
  }));
}

TEST_CASE("no control, window or drawing object outlives its use") {
  ControlClass cls;
  REQUIRE(cls.ok());
  TestMovie movie;
  // Counted after the class and the movie exist and before the container, so what those two need
  // is not taken for a leak.
  const DWORD gdi_before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user_before = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  {
    Container c(400, 300);
    const RECT pos{0, 0, 200, 150};
    c.Place(pos);
    // Ten rounds make even one object lost per round visible, and they alternate between embedded
    // and by path, so both ways of holding a movie are covered.
    for (int round = 0; round < 10; ++round) {
      com::Ptr<IOleObject> o = NewSited(cls, c);
      Insert(o.get(), movie.path, round % 2 == 0);
      // Each round goes the whole way of window, frame renderer, drawing and saving, and then lets
      // go of the control while it is still UI active. Release alone has to clean all of that up.
      o->DoVerb(OLEIVERB_UIACTIVATE, nullptr, c.site(), 0, c.window(), &pos);
      NextFrame(o.get(), 0);
      DrawInto(o.get(), 100, 80, {0, 0, 100, 80});
      com::Ptr<IStream> s = testhost::NewMemoryStream();
      As<IPersistStreamInit>(o.get(), IID_IPersistStreamInit)->Save(s.get(), TRUE);
      Release(o);
    }
    CHECK_EQ(c.outstanding(), 0L);
    CHECK(c.active_object() == nullptr);
  }
  // GetGuiResources gives 0 when it fails or has nothing to count. With both at 0 before the
  // start, the comparison would say nothing, so it is left out.
  if (gdi_before == 0 && user_before == 0) {
    testkit::note("this system does not count GDI and USER objects: only references checked");
  } else {
    // At most the earlier count, not exactly: objects that were there before may go away in the
    // meantime.
    CHECK(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) <= gdi_before);
    CHECK(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) <= user_before);
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // GetClassInfoEx fails once the class is unregistered. A class left behind would point to a
  // window procedure in a module that may since have been unloaded.
  CHECK(!GetClassInfoExW(Wren(), wren::kMovieWindowClass, &wc));  // the last window took its class along
}

// Last: every control of the cases above is gone (each holds the module).
TEST_CASE("after all of it no control lives: the module may unload") {
  // Needs to stay the last case in the file. A reference leaked by a case before it keeps the
  // module's answer from becoming S_OK, and the wait then runs out.
  CHECK(WaitUntil([] { return CanUnloadNow() == S_OK; }));  // frame renderers end by themselves
}
