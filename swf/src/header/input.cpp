/*
 * Serves memory and pulled pieces alike through the window from pos_ to end_. A refill happens
 * only once that window is empty and reuses piece_, so earlier pointers into it then show new
 * bytes.
 */
#include "header/input.h"

#include <algorithm>
#include <cstring>

namespace swf::detail {

bool Input::Refill() {
  if (pos_ != end_) return true;
  if (!source_ || source_left_ == 0) return false;
  size_t want = static_cast<size_t>(std::min<uint64_t>(kPieceSize, source_left_));
  size_t got = (*source_)(piece_, want);
  if (got > want) throw Error("the file reader returned more bytes than asked for");
  // An empty read is final: the source is not asked again.
  if (got == 0) {
    source_left_ = 0;
    return false;
  }
  source_left_ -= got;
  pos_ = piece_;
  end_ = piece_ + got;
  return true;
}

size_t Input::Read(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n && Refill()) {
    size_t chunk = std::min(n - done, available());
    std::memcpy(out + done, pos_, chunk);
    pos_ += chunk;
    done += chunk;
  }
  return done;
}

void Input::Limit(uint64_t n) {
  if (n <= available()) {
    end_ = pos_ + n;
    source_left_ = 0;
    return;
  }
  // Bytes already available count towards the limit: with 100 available, a limit of 300 leaves 200
  // to pull.
  source_left_ = std::min(source_left_, n - available());
}

}  // namespace swf::detail
