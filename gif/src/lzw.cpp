// GIF's LZW coder and the byte sink the file goes out through.
#include <algorithm>

#include "internal.h"

namespace gif::detail {

void ByteSink::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_.data(), buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
}

int TableBits(size_t entries) {
  int bits = 1;
  while (bits < 8 && (size_t(1) << bits) < entries) ++bits;
  return bits;
}

namespace {

constexpr uint32_t kFree = ~0u;
constexpr uint32_t kMaxCodes = 4096;

// Codes packed into bytes, least significant bit first, the bytes into sub-blocks.
class BlockWriter {
 public:
  explicit BlockWriter(ByteSink& sink) : sink_(sink) {}
  void operator()(uint32_t code, int width) {
    bits_ |= uint64_t(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      block_[length_++] = uint8_t(bits_);
      bits_ >>= 8;
      count_ -= 8;
      if (length_ == 255) Flush();
    }
  }
  void Finish() {
    if (count_ > 0) block_[length_++] = uint8_t(bits_);
    count_ = 0;
    Flush();
    sink_.Put(0);
  }

 private:
  void Flush() {
    if (length_ == 0) return;
    sink_.Put(uint8_t(length_));
    sink_.Put(block_, size_t(length_));
    length_ = 0;
  }
  ByteSink& sink_;
  uint64_t bits_ = 0;
  int count_ = 0;
  int length_ = 0;
  uint8_t block_[255];
};

class BitCounter {
 public:
  void operator()(uint32_t, int width) { bits += uint64_t(width); }
  uint64_t bits = 0;
};

}  // namespace

LzwEncoder::LzwEncoder() : table_(kTableSize, kFree), recent_(kMaxCodes, kFree) {}

template <typename Emit>
void LzwEncoder::Run(const uint8_t* in, size_t count, int min_code_size, Emit& emit) {
  const uint32_t clear = 1u << min_code_size, end = clear + 1;
  const size_t mask = kTableSize - 1;
  int width = min_code_size + 1;
  uint32_t next = end + 1;
  std::fill(table_.begin(), table_.end(), kFree);
  std::fill(recent_.begin(), recent_.end(), kFree);
  emit(clear, width);
  if (count == 0) {
    emit(end, width);
    return;
  }
  uint32_t prefix = in[0];
  for (size_t i = 1; i < count; ++i) {
    const uint32_t c = in[i];
    // Most strings go on as the last one from the same prefix did (runs above all).
    const uint32_t seen = recent_[prefix];
    if ((seen >> 12) == c) {
      prefix = seen & 0xFFFu;
      continue;
    }
    const uint32_t key = (prefix << 8) | c;
    size_t slot = (key * 2654435761u) >> (32 - kTableBits);
    uint32_t found = kFree;
    for (;;) {
      const uint32_t e = table_[slot];
      if (e == kFree) break;
      if ((e >> 12) == key) {
        found = e & 0xFFFu;
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (found != kFree) {
      recent_[prefix] = (c << 12) | found;
      prefix = found;
      continue;
    }
    emit(prefix, width);
    if (next < kMaxCodes) {
      // The decoder learns this code one step later; it widens its codes when the
      // next code it can receive no longer fits, and so do we.
      table_[slot] = (key << 12) | next;
      recent_[prefix] = (c << 12) | next;
      ++next;
      if (next > (1u << width) && width < 12) ++width;
    } else {
      emit(clear, width);
      std::fill(table_.begin(), table_.end(), kFree);
      std::fill(recent_.begin(), recent_.end(), kFree);
      width = min_code_size + 1;
      next = end + 1;
    }
    prefix = c;
  }
  emit(prefix, width);
  // The decoder adds an entry for this last code too before it reads the end code.
  if (next < kMaxCodes) {
    ++next;
    if (next > (1u << width) && width < 12) ++width;
  }
  emit(end, width);
}

void LzwEncoder::Encode(const uint8_t* indices, size_t count, int min_code_size, ByteSink& sink) {
  min_code_size = std::max(2, min_code_size);
  sink.Put(uint8_t(min_code_size));
  BlockWriter writer(sink);
  Run(indices, count, min_code_size, writer);
  writer.Finish();
}

size_t LzwEncoder::Measure(const uint8_t* indices, size_t count, int min_code_size) {
  min_code_size = std::max(2, min_code_size);
  BitCounter counter;
  Run(indices, count, min_code_size, counter);
  size_t bytes = size_t((counter.bits + 7) / 8);
  return 1 + bytes + (bytes + 254) / 255 + 1;
}

}  // namespace gif::detail
