// The movies the maker writes: one row per file, one source file per movie in effects/.
#pragma once

#include <string>
#include <vector>

#include "swf/types.h"

namespace mm {

struct MovieRow {
  std::string file;  // written into the output folder under this name
  std::string name;  // what the movie shows (UTF-8)
  swf::Movie (*make)();
  int effect;  // the effect's number, 1.., or 0 for a movie that is not an effect
};

// Every movie, in file order: the add-in's effects as its command table lists them,
// then the About window's banner.
const std::vector<MovieRow>& Movies();

// Effect movies play in a transparent full-screen overlay on an 800 x 600 stage.
constexpr int kStageWidth = 800, kStageHeight = 600;

// The drawing of each effect, as the command table names it; one file in effects/
// each.
#define TESSALY_COMMAND(...)
#define TESSALY_EFFECT(token, dispid, on_action, position, ribbon_id, label, image_mso, menu_caption, field, \
                       face_id, number, movie_file, maker)                                                   \
  swf::Movie maker();
#include "core/commands.def"

swf::Movie MakeBanner();

}  // namespace mm
