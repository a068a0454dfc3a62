// The movies the maker writes: one row per file, one source file per movie in effects/.
#pragma once

#include <vector>

#include "swf/types.h"

namespace mm {

struct MovieRow {
  const char* file;  // written into the output folder under this name
  const char* name;  // what the movie shows
  swf::Movie (*make)();
};

// Every movie, in file order.
const std::vector<MovieRow>& Movies();

// Effect movies play in a transparent full-screen overlay on an 800 x 600 stage.
constexpr int kStageWidth = 800, kStageHeight = 600;

swf::Movie MakeEagle();
swf::Movie MakePresent();
swf::Movie MakeFlowers();
swf::Movie MakeBanner();
swf::Movie MakeDragonflies();
swf::Movie MakeFlowerFrame();
swf::Movie MakeClock();
swf::Movie MakeTwoButterflies();
swf::Movie MakeLittleBird();
swf::Movie MakeButterflyGarden();
swf::Movie MakeOrchid();
swf::Movie MakePetals();
swf::Movie MakeFireworks();
swf::Movie MakeGoldfish();

}  // namespace mm
