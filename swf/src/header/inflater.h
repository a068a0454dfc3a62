// zlib's inflate over an Input, for the header reader (which inflates what it needs
// into a growing buffer) and the movie stream (which inflates as the movie is read).
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "header/input.h"

namespace swf::detail {

// zlib's stream state, ended on every path.
class Inflater {
 public:
  // How a call to Inflate ended.
  enum class Stop {
    Full,      // `out` is full
    End,       // the zlib stream ended
    BrokeOff,  // the input ran out before the stream's end
    Damaged,   // damaged data, or none that zlib takes: damage() tells
  };

  Inflater();  // throws swf::Error when zlib cannot start
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates from `in` into the `n` bytes at `out` until one of the stops above and
  // returns the bytes made (on every stop). A later call goes on where this one ended.
  size_t Inflate(Input& in, uint8_t* out, size_t n, Stop* stop);

  // What was wrong with the data, once Inflate has stopped at Damaged.
  const std::string& damage() const { return damage_; }

 private:
  z_stream z_{};
  std::string damage_;
};

}  // namespace swf::detail
