#include "effects.h"

namespace mm {

const std::vector<MovieRow>& Movies() {
  static const std::vector<MovieRow> rows = {
      {"A.dll", "飞鹰展翅", MakeEagle},
      {"B.dll", "圣诞礼物", MakePresent},
      {"C.dll", "红花漂落", MakeFlowers},
      {"D.dll", "蜻蜓纷飞", MakeDragonflies},
      {"E.dll", "美丽花框", MakeFlowerFrame},
      {"F.dll", "精致时钟", MakeClock},
      {"G.dll", "双蝶隐现", MakeTwoButterflies},
      {"H.dll", "可爱小鸟", MakeLittleBird},
      {"I.dll", "蝶戏花间", MakeButterflyGarden},
      {"J.dll", "兰花与蝶", MakeOrchid},
      {"K.dll", "花辨纷飞", MakePetals},
      {"L.dll", "礼花绽放", MakeFireworks},
      {"M.dll", "金鱼漫游", MakeGoldfish},
      {"banner.swf", "Tessaly banner", MakeBanner},
  };
  return rows;
}

}  // namespace mm
