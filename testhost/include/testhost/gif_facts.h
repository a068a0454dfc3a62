// What a GIF file says about itself, read block by block without decoding a pixel:
// its size, its frames and their delays, whether it loops. For the tests and the
// demo, which check the pictures the add-in hands to the host.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testhost {

struct GifFacts {
  bool valid = false;  // a whole file: header, blocks, trailer
  int width = 0, height = 0;
  int frames = 0;
  std::vector<int> delays;  // hundredths of a second, one per frame (0 where a frame has none)
  bool loops_forever = false;
  int centiseconds() const {
    int sum = 0;
    for (int d : delays) sum += d;
    return sum;
  }
};

inline GifFacts ReadGifFacts(const std::vector<uint8_t>& b) {
  GifFacts f;
  size_t p = 0;
  auto have = [&](size_t n) { return p + n <= b.size(); };
  auto u16 = [&](size_t at) { return int(b[at] | (b[at + 1] << 8)); };
  // Sub-blocks up to their terminator.
  auto skip_blocks = [&]() {
    while (have(1)) {
      const size_t n = b[p++];
      if (n == 0) return true;
      if (!have(n)) return false;
      p += n;
    }
    return false;
  };
  if (!have(13) || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return f;
  f.width = u16(6);
  f.height = u16(8);
  const uint8_t flags = b[10];
  p = 13;
  if (flags & 0x80) p += 3u << ((flags & 7) + 1);
  int pending_delay = 0;
  while (have(1)) {
    const uint8_t kind = b[p++];
    if (kind == 0x3B) {
      f.valid = true;
      return f;
    }
    if (kind == 0x21) {
      if (!have(1)) return f;
      const uint8_t label = b[p++];
      if (label == 0xF9 && have(6) && b[p] == 4) pending_delay = u16(p + 2);
      if (label == 0xFF && have(12) && b[p] == 11 && std::equal(b.begin() + long(p) + 1, b.begin() + long(p) + 12,
                                                                 "NETSCAPE2.0") &&
          have(17) && b[p + 12] == 3 && b[p + 13] == 1)
        f.loops_forever = u16(p + 14) == 0;
      if (!skip_blocks()) return f;
    } else if (kind == 0x2C) {
      if (!have(9)) return f;
      const uint8_t local = b[p + 8];
      p += 9;
      if (local & 0x80) p += 3u << ((local & 7) + 1);
      if (!have(1)) return f;
      ++p;  // LZW minimum code size
      if (!skip_blocks()) return f;
      ++f.frames;
      f.delays.push_back(pending_delay);
      pending_delay = 0;
    } else {
      return f;
    }
  }
  return f;
}

}  // namespace testhost
