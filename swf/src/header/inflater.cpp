#include "header/inflater.h"

#include <algorithm>
#include <climits>

namespace swf::detail {

Inflater::Inflater() {
  if (inflateInit(&z_) != Z_OK) throw Error("zlib could not start");
}

Inflater::~Inflater() { inflateEnd(&z_); }

size_t Inflater::Inflate(Input& in, uint8_t* out, size_t n, Stop* stop) {
  size_t made = 0;
  while (made < n) {
    // Without new input zlib may still have output to give from a match it started.
    const bool more_input = in.Refill();
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(std::min<size_t>(in.available(), UINT_MAX));
    z_.next_out = out + made;
    z_.avail_out = static_cast<uInt>(std::min<size_t>(n - made, UINT_MAX));
    const uInt in_before = z_.avail_in, out_before = z_.avail_out;
    const int rc = inflate(&z_, Z_NO_FLUSH);
    in.Skip(in_before - z_.avail_in);
    made += out_before - z_.avail_out;
    if (rc == Z_STREAM_END) {
      *stop = Stop::End;
      return made;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      damage_ = std::string("damaged zlib data") + (z_.msg ? std::string(" (") + z_.msg + ")" : "");
      *stop = Stop::Damaged;
      return made;
    }
    // Each round moves on, or the call ends: no input left, or none that zlib takes.
    if (in_before == z_.avail_in && out_before == z_.avail_out) {
      if (more_input) damage_ = "damaged zlib data (no progress)";
      *stop = more_input ? Stop::Damaged : Stop::BrokeOff;
      return made;
    }
  }
  *stop = Stop::Full;
  return made;
}

}  // namespace swf::detail
