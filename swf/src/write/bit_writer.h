// Byte and bit output in the SWF file's order: little-endian integers, and bit fields
// packed most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swf {

class BitWriter {
 public:
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Bytes(const std::vector<uint8_t>& bytes);
  void String(const std::string& s);  // null-terminated

  // Bit fields. Byte writes align first, as do Align() and bytes().
  void UB(uint32_t v, int bits);
  void SB(int32_t v, int bits);
  void Align();

  const std::vector<uint8_t>& bytes();
  size_t size();

 private:
  std::vector<uint8_t> out_;
  uint8_t partial_ = 0;
  int used_ = 0;  // bits of partial_ already filled
};

// Bits needed to store `v` as an unsigned field (0 for 0).
int UnsignedBits(uint32_t v);
// Bits needed to store `v` as a signed field, sign bit included (0 for 0).
int SignedBits(int32_t v);

}  // namespace swf
