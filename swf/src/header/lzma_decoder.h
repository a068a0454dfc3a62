// The LZMA decoder behind LzmaDecode, on any Input (memory or a ByteSource).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "header/input.h"
#include "swf/memory.h"

namespace swf::detail {

// Decodes the LZMA stream in `in` (described by its 5 property bytes) and appends the
// result to `out`: at most `out_size` bytes, fewer when an end marker comes first.
// The appended bytes are the dictionary. Throws swf::Error on damaged or truncated data.
void LzmaDecodeAppend(const uint8_t props[5], Input& in, std::vector<uint8_t>& out, size_t out_size);

// The LZMA stream in `in`, decoded as it is read, keeping only the last `window`
// bytes (at least the stream's dictionary size, or all of a shorter output) for the
// matches that reach back. What it keeps grows with what it produced, each step
// taken from `hold` (when given) before it is allocated. Throws swf::Error on
// damaged or truncated data and on a match that reaches past the window, and
// LimitError when the hold cannot grow.
class LzmaStream {
 public:
  LzmaStream(const uint8_t props[5], Input& in, size_t window, MemoryHold* hold = nullptr);
  ~LzmaStream();
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;

  // Up to `n` more bytes; fewer only at the stream's end marker. Damage found after
  // some bytes came out whole is told on the next call.
  size_t Read(uint8_t* out, size_t n);

  // The window for a stream with these properties whose output is `length` bytes.
  static size_t Window(const uint8_t props[5], uint64_t length);
  // What its probability tables take (allocated when the stream starts).
  static size_t TableBytes(const uint8_t props[5]);

 private:
  void Decode(uint8_t* out, size_t n, size_t& done);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swf::detail
