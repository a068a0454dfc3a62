// Writes wren.dll's type library "Reelix": the dual interface _CoReelix and the
// class CoReelix, the movie control's dual interface _Movie and its class Movie, and
// the GIF converter's dual interface _GifConverter and its class GifConverter.
// Runs under Wine during the build. Each interface's functions come from its member
// table, the same rows as its vtable and its dispatch table.
#include "control/movie_identity.h"
#include "gif_identity.h"
#include "identity.h"
#include "tlbgen/tlbgen.h"

namespace {

tlbgen::Interface MovieInterface() {
  return {wren::kMovieInterfaceName, wren::kIidMovie,
          {
#include "tlbgen/dual_rows.inc"
#include "control/movie_members.def"
          },
          L"The Reelix movie control", false};
}

tlbgen::Interface GifConverterInterface() {
  return {wren::kGifInterfaceName, wren::kIidGifConverter,
          {
#include "tlbgen/dual_rows.inc"
#include "gif_members.def"
          },
          L"Converts a movie into an animated GIF", false};
}

tlbgen::Interface CoReelixInterface() {
  return {wren::kInterfaceName, wren::kIidCoReelix,
          {
#include "tlbgen/dual_rows.inc"
#include "reelix_members.def"
          },
          L"The animation player", false};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  tlbgen::Library lib;
  lib.name = wren::kLibName;
  lib.libid = wren::kLibId;
  lib.major = wren::kLibMajor;
  lib.minor = wren::kLibMinor;
  lib.lcid = wren::kLibLcid;
  lib.doc = wren::kLibDescription;
  lib.interfaces = {CoReelixInterface(), MovieInterface(), GifConverterInterface()};
  lib.coclasses = {{wren::kClassName, wren::kClsidCoReelix, {wren::kInterfaceName}, L"The animation player"},
                   {wren::kMovieClassName, wren::kClsidMovie, {wren::kMovieInterfaceName},
                    wren::kMovieDescription, true},
                   {wren::kGifClassName, wren::kClsidGifConverter, {wren::kGifInterfaceName},
                    wren::kGifDescription}};
  return tlbgen::WriteMain(lib, argc, argv);
}
