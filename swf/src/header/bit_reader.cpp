/*
 * Turns a byte range into integers, strings and bit-packed records by moving one byte cursor. A
 * bit read takes a whole byte out of the range and hands it out piecemeal, so the cursor already
 * stands past a partly used byte, and aligning only has to forget the leftover bits. Bounds are
 * checked before the bytes they cover are read.
 */
#include "header/bit_reader.h"

namespace swf {

// Compares with what is left instead of adding to pos_, since that sum could wrap for a huge n.
// This relies on pos_ never exceeding size_.
void BitReader::Need(size_t n) const {
  if (n > size_ - pos_) throw Error("unexpected end of tag data");
}

uint8_t BitReader::U8() {
  Align();
  Need(1);
  return data_[pos_++];
}

uint16_t BitReader::U16() {
  Align();
  Need(2);
  uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t BitReader::U32() {
  Align();
  Need(4);
  uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
               uint32_t(data_[pos_ + 3]) << 24;
  pos_ += 4;
  return v;
}

uint32_t BitReader::UB(int bits) {
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i) {
    if (bit_count_ == 0) {
      Need(1);
      bit_byte_ = data_[pos_++];
      bit_count_ = 8;
    }
    --bit_count_;
    v = (v << 1) | ((bit_byte_ >> bit_count_) & 1u);
  }
  return v;
}

int32_t BitReader::SB(int bits) {
  if (bits == 0) return 0;
  uint32_t v = UB(bits);
  // The 5-bit field 11110 reads as 30, and setting every bit above it gives -2. A full 32-bit
  // field needs no extension, and shifting by 32 would be undefined.
  if (bits < 32 && (v & (1u << (bits - 1)))) v |= ~0u << bits;  // sign-extend
  return static_cast<int32_t>(v);
}

std::string BitReader::String() {
  Align();
  std::string s;
  for (;;) {
    Need(1);
    char c = static_cast<char>(data_[pos_++]);
    if (c == '\0') return s;
    s += c;
  }
}

std::vector<uint8_t> BitReader::Bytes(size_t n) {
  Align();
  Need(n);
  std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return out;
}

void BitReader::Skip(size_t n) {
  Align();
  Need(n);
  pos_ += n;
}

void BitReader::Seek(size_t pos) {
  Align();
  if (pos > size_) throw Error("offset past the end of tag data");
  pos_ = pos;
}

BitReader BitReader::Slice(size_t n) {
  Align();
  Need(n);
  // The new reader points into the same memory, so those bytes must outlive it.
  BitReader r(data_ + pos_, n);
  pos_ += n;
  return r;
}

Rect BitReader::ReadRect() {
  Align();
  int bits = int(UB(5));
  Rect r;
  r.xmin = SB(bits);
  r.xmax = SB(bits);
  r.ymin = SB(bits);
  r.ymax = SB(bits);
  Align();
  return r;
}

Matrix BitReader::ReadMatrix() {
  Align();
  Matrix m;
  if (UB(1)) {
    int bits = int(UB(5));
    m.sx = SB(bits);
    m.sy = SB(bits);
  }
  if (UB(1)) {
    int bits = int(UB(5));
    m.r0 = SB(bits);
    m.r1 = SB(bits);
  }
  // Unlike the two pairs above, the translation has no presence flag; a width of 0 gives zeros.
  int bits = int(UB(5));
  m.tx = SB(bits);
  m.ty = SB(bits);
  Align();
  return m;
}

ColorTransform BitReader::ReadColorTransform(bool with_alpha) {
  Align();
  ColorTransform c;
  bool has_add = UB(1), has_mul = UB(1);
  int bits = int(UB(4));
  int channels = with_alpha ? 4 : 3;
  // Multipliers precede the addends in the data, although their flag comes second.
  if (has_mul)
    for (int i = 0; i < channels; ++i) c.mul[i] = static_cast<int16_t>(SB(bits));
  if (has_add)
    for (int i = 0; i < channels; ++i) c.add[i] = static_cast<int16_t>(SB(bits));
  Align();
  return c;
}

Rgba BitReader::ReadRgb() {
  Rgba c;
  c.r = U8();
  c.g = U8();
  c.b = U8();
  return c;
}

Rgba BitReader::ReadRgba() {
  Rgba c = ReadRgb();
  c.a = U8();
  return c;
}

}  // namespace swf
