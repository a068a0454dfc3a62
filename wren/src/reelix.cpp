#include "reelix.h"

#include <memory>
#include <string>

#include "com/error.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/server.h"
#include "identity.h"
#include "movie_file.h"
#include "outputs.h"
#include "overlay.h"
#include "swf/error.h"

namespace wren {
namespace {

const wchar_t kSource[] = L"Reelix.CoReelix";

// ---- The three operations, shared by Invoke and the vtable --------------------------

// `mode` 0 plays the movie once and closes the overlay after its last frame; any
// other value loops it until CloseFlash.
void Play(long mode, const std::wstring& path) { PlayInOverlay(LoadOverlayMovie(path, mode != 0)); }

// Reads the frame size of the movie at `path` (twips: width = Xmax - Xmin, height =
// Ymax - Ymin) into `width` and `height`, both or neither. Returns the DISP_E code
// of an output that cannot take it, with that output's number (0 or 1) in *which.
HRESULT ReadFrameSize(const std::wstring& path, VARIANT* width, VARIANT* height, int* which) {
  VARIANT* outputs[2] = {width, height};
  for (int i = 0; i < 2; ++i)
    if (!NumberOutput::Accepts(outputs[i])) {
      *which = i;
      return DISP_E_TYPEMISMATCH;
    }
  const swf::Rect frame = ReadMovieHeader(path).frame;
  const long values[2] = {long(frame.width()), long(frame.height())};
  NumberOutput prepared[2];
  for (int i = 0; i < 2; ++i) {
    HRESULT hr = prepared[i].Prepare(outputs[i], values[i]);
    if (FAILED(hr)) {
      *which = i;
      return hr;
    }
  }
  for (NumberOutput& out : prepared) out.Commit();
  return S_OK;
}

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// A reference to `target`, as Invoke passes by-reference Variants.
VARIANT RefTo(VARIANT* target) {
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = target;
  return ref;
}

// ---- The object -------------------------------------------------------------------

class CoReelix final : public com::Object<CoReelix, ICoReelix, ISupportErrorInfo> {
 public:
  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIidCoReelix))
      return Hand(static_cast<ICoReelix*>(this), out);
    if (IsEqualIID(iid, IID_ISupportErrorInfo)) return Hand(static_cast<ISupportErrorInfo*>(this), out);
    return E_NOINTERFACE;
  }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return com::ModuleTypeInfo(kSource, kIidCoReelix, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    HRESULT result = S_OK;
    HRESULT hr = com::Firewall(kSource, [&] { result = Members().GetIDsOfNames(names, count, ids); });
    return FAILED(hr) ? hr : result;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* arg_err) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const com::DispatchTable* table = nullptr;
    HRESULT hr = com::InvokeFirewall(kSource, excep, arg_err, [&] { table = &Members(); });  // built on first use
    if (FAILED(hr)) return hr;
    // Too few arguments, none of them named: a wrong count, as type-library
    // dispatch reports it.
    const com::Member* known = table->Find(id);
    const UINT given = params ? params->cArgs : 0;
    if (known && (!params || params->cNamedArgs == 0) && given < known->required && (known->flags & flags))
      return DISP_E_BADPARAMCOUNT;
    return table->Invoke(this, kSource, id, flags, params, result, excep, arg_err);
  }

  // _CoReelix
  STDMETHODIMP CloseFlash() override {
    return com::Firewall(kSource, [] { CloseOverlay(); });
  }
  STDMETHODIMP PlayFlash(short mode, BSTR path) override {
    return com::Firewall(kSource, [&] { Play(mode, Text(path)); });
  }
  STDMETHODIMP ReadSWFHeader(BSTR* path, VARIANT* width, VARIANT* height) override {
    if (!path || !width || !height) return E_POINTER;
    HRESULT result = S_OK;
    HRESULT hr = com::Firewall(kSource, [&] {
      VARIANT refs[2] = {RefTo(width), RefTo(height)};
      int which = 0;
      result = ReadFrameSize(Text(*path), &refs[0], &refs[1], &which);
    });
    return FAILED(hr) ? hr : result;
  }

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, kIidCoReelix) ? S_OK : S_FALSE;
  }

 private:
  ~CoReelix() = default;

  // What the members called by name run. Failures of the operation throw com::Error
  // (an automation error); an output that cannot take its number, ArgError with its
  // place in the caller's arguments.
  void CallCloseFlash(com::Invocation&) { CloseOverlay(); }
  void CallPlayFlash(com::Invocation& call) { Play(call.args().Long(0), call.args().String(1)); }
  void CallReadSwfHeader(com::Invocation& call) {
    const com::CallArgs& args = call.args();
    int which = 0;
    const HRESULT hr = ReadFrameSize(args.String(0), args[1], args[2], &which);
    if (FAILED(hr)) throw com::ArgError(hr, args.position(size_t(which) + 1));
  }

  static const com::DispatchTable& Members() {
    static const com::DispatchTable table({
        {L"CloseFlash", kDispidCloseFlash, DISPATCH_METHOD, {}, 0, com::Method<&CoReelix::CallCloseFlash>},
        {L"PlayFlash", kDispidPlayFlash, DISPATCH_METHOD, {L"Mode", L"FileName"}, 2,
         com::Method<&CoReelix::CallPlayFlash>},
        {L"ReadSWFHeader", kDispidReadSwfHeader, DISPATCH_METHOD, {L"FileName", L"Width", L"Height"}, 3,
         com::Method<&CoReelix::CallReadSwfHeader>},
    });
    return table;
  }
};

}  // namespace

com::Ptr<IUnknown> NewCoReelix() {
  return com::Ptr<IUnknown>::attach(static_cast<ICoReelix*>(new CoReelix));
}

}  // namespace wren
