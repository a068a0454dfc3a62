#include "effects.h"

namespace mm {

const std::vector<MovieRow>& Movies() {
  static const std::vector<MovieRow> rows = {
      {"A.dll", "飞鹰展翅", MakeEagle},
      {"B.dll", "圣诞礼物", MakePresent},
      {"C.dll", "红花漂落", MakeFlowers},
      {"banner.swf", "Tessaly banner", MakeBanner},
  };
  return rows;
}

}  // namespace mm
