// How much memory one movie's parsed form may take in all.
#pragma once

#include <cstddef>

#include "swf/error.h"

namespace swf {

// Parsed tags, records and styles take many times the bytes they take in the file
// (a ShowFrame is 2 bytes there, an edge about 10 bits), and a small compressed file
// can unpack to millions of them. Parsing charges what it keeps; past the budget
// the movie is refused, so a file can never make the reader take more than this.
constexpr size_t kMaxParsedBytes = size_t(256) << 20;

class ParseBudget {
 public:
  explicit ParseBudget(size_t bytes = kMaxParsedBytes) : left_(bytes) {}

  // Charges `count` items of `size` bytes; throws Error when the budget is spent.
  void Take(size_t count, size_t size) {
    if (size != 0 && count > left_ / size) throw Error("the movie is too large to hold once read");
    left_ -= count * size;
  }

 private:
  size_t left_;
};

}  // namespace swf
