// How much memory one movie's parsed form may take in all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "swf/error.h"
#include "swf/memory.h"

namespace swf {

// Parsed tags, records and styles take many times the bytes they take in the file
// (a ShowFrame is 2 bytes there, an edge about 10 bits), and a small compressed file
// can unpack to millions of them. Parsing charges what it keeps; past the budget
// the movie is refused, so a file can never make the reader take more than this.
constexpr size_t kMaxParsedBytes = size_t(256) << 20;

class ParseBudget {
 public:
  explicit ParseBudget(size_t bytes = kMaxParsedBytes, MemoryHold hold = MemoryHold())
      : limit_(bytes), left_(bytes), hold_(std::move(hold)) {}

  // Charges `count` items of `size` bytes; throws LimitError when the budget is
  // spent, or when the pool behind it cannot give them.
  void Take(size_t count, size_t size) {
    if (size != 0 && count > left_ / size) {
      const size_t asked = count > (SIZE_MAX - taken()) / (size ? size : 1) ? SIZE_MAX : taken() + count * size;
      throw LimitError(LimitError::Kind::Data, "the movie is too large to hold once read", asked, left_, limit_);
    }
    left_ -= count * size;
    // The pool is asked in steps, not for every record.
    if (taken() > hold_.bytes())
      hold_.Resize(std::min(limit_, taken() + kStep), LimitError::Kind::Data, "holding the movie once read");
  }

  // Checks that `bytes` more fit for a moment (a vector's old block while it moves
  // to a larger one), taking them from the pool until `f` has run.
  template <class F>
  void Momentarily(size_t bytes, F&& f) {
    if (bytes > left_)
      throw LimitError(LimitError::Kind::Data, "the movie is too large to hold once read", taken() + bytes, left_,
                       limit_);
    const size_t kept = hold_.bytes();
    if (taken() + bytes > kept) hold_.Resize(taken() + bytes, LimitError::Kind::Data, "holding the movie once read");
    f();
    hold_.TryResize(std::max(kept, taken()));  // giving back never fails
  }

  size_t taken() const { return limit_ - left_; }

  // What the parsed form holds of the pool, for the movie to keep.
  MemoryHold Keep() {
    hold_.TryResize(taken());  // never more than it had
    return std::move(hold_);
  }

 private:
  static constexpr size_t kStep = size_t(1) << 20;
  size_t limit_;
  size_t left_;
  MemoryHold hold_;
};

// Makes room in `v` for one more item, charging the room it adds (what a vector
// holds is its capacity, not its size) and, while the items move, the old block.
template <class T>
void GrowByOne(std::vector<T>& v, ParseBudget& budget) {
  if (v.size() < v.capacity()) return;
  const size_t old_bytes = v.capacity() * sizeof(T);
  const size_t more = std::max<size_t>(v.capacity() / 2, 4);
  budget.Take(more, sizeof(T));
  budget.Momentarily(old_bytes, [&] { v.reserve(v.capacity() + more); });
}

}  // namespace swf
