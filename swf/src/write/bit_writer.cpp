/*
 * Bits gather in partial_ from the top down and move to out_ once eight are in. Byte writes and
 * both readers first push out an unfinished byte, padded with zeros, so even bytes() and size()
 * can lengthen the output.
 */
#include "write/bit_writer.h"

namespace swf {

void BitWriter::U8(uint8_t v) {
  Align();
  out_.push_back(v);
}

void BitWriter::U16(uint16_t v) {
  U8(uint8_t(v));
  U8(uint8_t(v >> 8));
}

void BitWriter::U32(uint32_t v) {
  U16(uint16_t(v));
  U16(uint16_t(v >> 16));
}

void BitWriter::Bytes(const std::vector<uint8_t>& bytes) {
  Align();
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void BitWriter::String(const std::string& s) {
  Align();
  out_.insert(out_.end(), s.begin(), s.end());
  out_.push_back(0);
}

// Takes only the low `bits` bits of v: UB(5, 3) then Align() gives 0xA0.
void BitWriter::UB(uint32_t v, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    partial_ = uint8_t(partial_ | (((v >> i) & 1u) << (7 - used_)));
    if (++used_ == 8) {
      out_.push_back(partial_);
      partial_ = 0;
      used_ = 0;
    }
  }
}

void BitWriter::SB(int32_t v, int bits) { UB(static_cast<uint32_t>(v), bits); }

void BitWriter::Align() {
  if (used_ == 0) return;
  out_.push_back(partial_);
  partial_ = 0;
  used_ = 0;
}

const std::vector<uint8_t>& BitWriter::bytes() {
  Align();
  return out_;
}

size_t BitWriter::size() {
  Align();
  return out_.size();
}

int UnsignedBits(uint32_t v) {
  int bits = 0;
  while (v) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

int SignedBits(int32_t v) {
  if (v == 0) return 0;
  // The complement lets -4 fit where 3 does: both give 3 here, so 2 bits plus the sign.
  uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return UnsignedBits(magnitude) + 1;
}

}  // namespace swf
