// The small sorts a row's crossings go through: the network for eight, the merges
// of SortFew up to 64, insertion below eight and std::sort above, against std::sort
// on seeded random keys (crossings never take the value UINT32_MAX, which SortFew
// pads with).
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../src/render/small_sort.h"
#include "testkit.h"

using namespace swf;

TEST_CASE("the network sorts all 256 inputs of zeros and ones, so every input of eight") {
  // A comparator network that sorts every 0-1 input sorts every input.
  int unsorted = 0;
  for (int bits = 0; bits < 256; ++bits) {
    uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = (bits >> i) & 1;
    SortEight(v);
    unsorted += !std::is_sorted(v, v + 8);
  }
  CHECK_EQ(unsorted, 0);
}

TEST_CASE("sorting crossings agrees with std::sort at every length up to 100") {
  std::mt19937 random(22);
  struct Keys {
    const char* what;
    uint32_t range;  // keys in [0, range)
  } kinds[] = {
      {"many repeats", 4},
      {"a row's cells", 4096 << 8},
      {"up to the largest key", UINT32_MAX},
  };
  for (const Keys& k : kinds) {
    int wrong = 0;
    for (int n = 0; n <= 100; ++n) {
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint32_t> v(static_cast<size_t>(n));
        for (uint32_t& x : v) x = uint32_t(random() % k.range);
        if (trial == 0) std::sort(v.begin(), v.end(), std::greater<uint32_t>());  // reversed
        std::vector<uint32_t> want = v;
        std::sort(want.begin(), want.end());
        SortCrossings(v.data(), v.data() + v.size());
        wrong += v != want;
      }
    }
    CHECK_EQ(std::string(k.what) + ": " + std::to_string(wrong), std::string(k.what) + ": 0");
  }
}
