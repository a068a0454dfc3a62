// Compressed bytes for the header reader and the decoders: either a buffer in memory
// or a ByteSource that is asked for small pieces only when more bytes are needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "swf/header.h"

namespace swf::detail {

class Input {
 public:
  // All of `data` is available at once.
  Input(const uint8_t* data, size_t size) : pos_(data), end_(data + size) {}
  // Bytes are pulled from `source` in pieces of at most kPieceSize bytes.
  explicit Input(const ByteSource& source) : source_(&source) {}

  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The bytes available now (without asking the source for more).
  const uint8_t* data() const { return pos_; }
  size_t available() const { return static_cast<size_t>(end_ - pos_); }
  void Skip(size_t n) { pos_ += n < available() ? n : available(); }

  // Makes at least one more byte available; false at the end of the input.
  bool Refill();

  bool NextByte(uint8_t& byte) {
    if (pos_ == end_ && !Refill()) return false;
    byte = *pos_++;
    return true;
  }

  // Copies up to `n` bytes into `out`; returns how many there were.
  size_t Read(uint8_t* out, size_t n);

  // From here on at most `n` more bytes are taken from the input.
  void Limit(uint64_t n);

 private:
  static constexpr size_t kPieceSize = 128;

  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  const ByteSource* source_ = nullptr;
  uint64_t source_left_ = UINT64_MAX;  // bytes the source may still give
  uint8_t piece_[kPieceSize] = {};
};

}  // namespace swf::detail
