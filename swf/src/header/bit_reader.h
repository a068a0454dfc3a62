// A bounded reader over a byte range: little-endian integers, bit fields and the
// SWF's compound records. Reading past the end throws swf::Error; nothing here ever
// touches a byte outside the range it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/error.h"
#include "swf/types.h"

namespace swf {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  bool at_end() const { return pos_ >= size_; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t S16() { return static_cast<int16_t>(U16()); }

  // Bit fields, most significant bit first. Byte reads first drop any partial byte.
  uint32_t UB(int bits);
  int32_t SB(int bits);
  void Align() { bit_count_ = 0; }

  std::string String();  // NUL-terminated
  std::vector<uint8_t> Bytes(size_t n);
  std::vector<uint8_t> Rest() { return Bytes(remaining()); }
  void Skip(size_t n);
  void Seek(size_t pos);

  // A reader over the next `n` bytes, which this reader then skips.
  BitReader Slice(size_t n);

  // Compound records, each starting and ending on a byte boundary.
  Rect ReadRect();
  Matrix ReadMatrix();
  ColorTransform ReadColorTransform(bool with_alpha);
  Rgba ReadRgb();
  Rgba ReadRgba();

 private:
  void Need(size_t n) const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint8_t bit_byte_ = 0;
  int bit_count_ = 0;  // unread bits left in bit_byte_
};

}  // namespace swf
