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
  return {player::kMovieInterfaceName, player::kIidMovie,
          {
#include "tlbgen/dual_rows.inc"
#include "control/movie_members.def"
          },
          L"The Reelix movie control", false};
}

tlbgen::Interface GifConverterInterface() {
  return {player::kGifInterfaceName, player::kIidGifConverter,
          {
#include "tlbgen/dual_rows.inc"
#include "gif_members.def"
          },
          L"Converts a movie into an animated GIF", false};
}

tlbgen::Interface CoReelixInterface() {
  return {player::kInterfaceName, player::kIidCoReelix,
          {
#include "tlbgen/dual_rows.inc"
#include "reelix_members.def"
          },
          L"The animation player", false};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  tlbgen::Library lib;
  lib.name = player::kLibName;
  lib.libid = player::kLibId;
  lib.major = player::kLibMajor;
  lib.minor = player::kLibMinor;
  lib.lcid = player::kLibLcid;
  lib.doc = player::kLibDescription;
  lib.interfaces = {CoReelixInterface(), MovieInterface(), GifConverterInterface()};
  lib.coclasses = {{player::kClassName, player::kClsidCoReelix, {player::kInterfaceName}, L"The animation player"},
                   {player::kMovieClassName, player::kClsidMovie, {player::kMovieInterfaceName},
                    player::kMovieDescription, true},
                   {player::kGifClassName, player::kClsidGifConverter, {player::kGifInterfaceName},
                    player::kGifDescription}};
  return tlbgen::WriteMain(lib, argc, argv);
}
