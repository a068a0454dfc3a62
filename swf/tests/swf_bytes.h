// Builds SWF bytes by hand for the reader's and player's tests: bit fields,
// records, tags and a whole uncompressed movie around them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace swftest {

class Bits {
 public:
  Bits& ub(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bit_ == 0) bytes.push_back(0);
      if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
    return *this;
  }
  Bits& sb(int32_t v, int n) { return ub(uint32_t(v) & (n == 32 ? ~0u : ((1u << n) - 1)), n); }
  Bits& align() {
    bit_ = 0;
    return *this;
  }
  Bits& u8(uint32_t v) {
    align();
    bytes.push_back(uint8_t(v));
    return *this;
  }
  Bits& u16(uint32_t v) { return u8(v & 255).u8(v >> 8); }
  Bits& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bits& raw(std::initializer_list<uint8_t> b) {
    align();
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Bits& raw(const std::vector<uint8_t>& b) {
    align();
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Bits& str(const std::string& s) {
    align();
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
  Bits& rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(r).u8(g).u8(b); }
  Bits& rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return rgb(r, g, b).u8(a); }
  // RECT with 16-bit fields.
  Bits& rect(int xmin, int xmax, int ymin, int ymax) {
    align();
    ub(16, 5).sb(xmin, 16).sb(xmax, 16).sb(ymin, 16).sb(ymax, 16);
    return align();
  }
  // MATRIX: translate only, or scale (16.16) and translate, 20-bit fields.
  Bits& matrix(int tx, int ty) { return align().ub(0, 1).ub(0, 1).ub(20, 5).sb(tx, 20).sb(ty, 20).align(); }
  Bits& matrix(int sx, int sy, int tx, int ty) {
    align().ub(1, 1).ub(24, 5).sb(sx, 24).sb(sy, 24);
    return ub(0, 1).ub(20, 5).sb(tx, 20).sb(ty, 20).align();
  }

  std::vector<uint8_t> bytes;

 private:
  int bit_ = 0;
};

// A tag: short form when it fits, long form when asked or needed.
inline std::vector<uint8_t> Tag(uint16_t code, const std::vector<uint8_t>& body, bool long_form = false) {
  Bits b;
  if (!long_form && body.size() < 63) {
    b.u16(uint32_t(code) << 6 | uint32_t(body.size()));
  } else {
    b.u16(uint32_t(code) << 6 | 63).u32(uint32_t(body.size()));
  }
  b.raw(body);
  return b.bytes;
}

// An uncompressed movie, 550x400 px, 24 fps, holding `tags` and an End tag.
inline std::vector<uint8_t> Movie(const std::vector<std::vector<uint8_t>>& tags, uint8_t version = 10,
                                  bool end_tag = true) {
  Bits body;
  body.rect(0, 11000, 0, 8000).u16(24 << 8).u16(1);
  for (const auto& t : tags) body.raw(t);
  if (end_tag) body.u16(0);
  Bits file;
  file.raw({'F', 'W', 'S', version}).u32(uint32_t(8 + body.bytes.size())).raw(body.bytes);
  return file.bytes;
}

}  // namespace swftest
