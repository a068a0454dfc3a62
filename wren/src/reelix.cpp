#include "reelix.h"

#include <memory>
#include <string>

#include "com/error.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/server.h"
#include "com/type_info.h"
#include "identity.h"
#include "movie_file.h"
#include "outputs.h"
#include "overlay.h"
#include "swf/error.h"

namespace wren {
namespace {

const wchar_t kSource[] = L"Reelix.CoReelix";

// ---- The three operations --------------------------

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

// ---- The object -------------------------------------------------------------------

class CoReelix final
    : public com::Object<CoReelix, com::TableDispatch<CoReelix, ICoReelix>, ISupportErrorInfo> {
 public:
  static const wchar_t* Source() { return kSource; }

  // _CoReelix: each slot runs its member's handler.
#define COM_DUAL_BASE com::TableDispatch<CoReelix, ICoReelix>
#include "com/dual/slots.inc"
#include "reelix_members.def"
#undef COM_DUAL_BASE

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, kIidCoReelix) ? S_OK : S_FALSE;
  }

  // What the members run, called by name or through the vtable. Failures of the
  // operation throw com::Error (an automation error); an output that cannot take
  // its number, ArgError with its place in the caller's arguments.
  void CallCloseFlash(com::Invocation&) { CloseOverlay(); }
  void CallPlayFlash(com::Invocation& call) { Play(call.args().Long(0), call.args().String(1)); }
  void CallReadSWFHeader(com::Invocation& call) {
    const com::CallArgs& args = call.args();
    int which = 0;
    const HRESULT hr = ReadFrameSize(args.String(0), args[1], args[2], &which);
    if (FAILED(hr)) throw com::ArgError(hr, args.position(size_t(which) + 1));
  }

  static const com::DispatchTable& Table(com::Face<ICoReelix>) {
    static const com::DispatchTable table({
#define COM_DUAL_CLASS CoReelix
#include "com/dual/table.inc"
#include "reelix_members.def"
#undef COM_DUAL_CLASS
    });
    return table;
  }

 private:
  ~CoReelix() = default;
};

}  // namespace

com::Ptr<IUnknown> NewCoReelix() {
  return com::Ptr<IUnknown>::attach(static_cast<ICoReelix*>(new CoReelix));
}

}  // namespace wren
