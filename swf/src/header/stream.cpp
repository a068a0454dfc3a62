#include "header/stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace swf::detail {
namespace {

constexpr size_t kFileHeaderSize = 8;
constexpr size_t kLzmaFieldsSize = 9;  // ZWS: compressed length (4), LZMA properties (5)

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// zlib's stream state, ended on every path.
class MovieStream::Inflater {
 public:
  Inflater() {
    if (inflateInit(&z_) != Z_OK) throw Error("zlib could not start");
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates into `out` until it is full or the data ends; returns the bytes made.
  // Damage found after some bytes came out whole is told on the next call, so that
  // a reader that has what it needs never sees it.
  size_t Read(Input& in, uint8_t* out, size_t n, bool* ended) {
    if (!damage_.empty()) throw Error(damage_);
    size_t made = 0;
    try {
      Inflate(in, out, n, ended, made);
    } catch (const Error& e) {
      if (made == 0) throw;
      damage_ = e.what();
    }
    return made;
  }

 private:
  void Inflate(Input& in, uint8_t* out, size_t n, bool* ended, size_t& made) {
    while (made < n && !*ended) {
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
        *ended = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR)
        throw Error(std::string("damaged zlib data") + (z_.msg ? std::string(" (") + z_.msg + ")" : ""));
      if (in_before == z_.avail_in && out_before == z_.avail_out) {
        if (more_input) throw Error("damaged zlib data (no progress)");
        *ended = true;  // no input left: the data breaks off here
      }
    }
  }

  z_stream z_{};
  std::string damage_;
};

MovieStream::MovieStream(const uint8_t* data, size_t size, const MovieInfo& info, MemoryHold& hold)
    : compression_(info.compression), in_(data + std::min(size, kFileHeaderSize),
                                           size - std::min(size, kFileHeaderSize)) {
  // A stated length below the header's own says nothing: the data decides.
  length_ = info.file_length >= kFileHeaderSize ? info.file_length : UINT64_MAX;
  switch (compression_) {
    case Compression::None:
      break;
    case Compression::Zlib:
      zlib_ = std::make_unique<Inflater>();
      break;
    case Compression::Lzma: {
      uint8_t fields[kLzmaFieldsSize];
      if (in_.Read(fields, sizeof fields) < sizeof fields) throw Error("truncated header (ZWS fields)");
      in_.Limit(Le32(fields));
      const size_t window = LzmaStream::Window(fields + 4, length_ - kFileHeaderSize);
      hold.Resize(hold.bytes() + LzmaStream::TableBytes(fields + 4), LimitError::Kind::Data, "unpacking the movie");
      lzma_ = std::make_unique<LzmaStream>(fields + 4, in_, window, &hold);
      break;
    }
  }
}

MovieStream::~MovieStream() = default;

size_t MovieStream::Read(uint8_t* out, size_t n) {
  // A stated length below the data says too little: the data goes on to its end, as
  // the format's own player reads it. LZMA data has no end of its own (its last bytes
  // decode to noise), so there the stated length stands.
  if (compression_ == Compression::Lzma) n = size_t(std::min<uint64_t>(n, length_ - std::min(length_, position_)));
  size_t made = 0;
  if (n > 0 && !ended_) {
    switch (compression_) {
      case Compression::None:
        made = std::min(n, in_.available());
        std::memcpy(out, in_.data(), made);
        in_.Skip(made);
        if (made < n) ended_ = true;
        break;
      case Compression::Zlib:
        made = zlib_->Read(in_, out, n, &ended_);
        break;
      case Compression::Lzma:
        made = lzma_->Read(out, n);
        if (made < n) ended_ = true;
        break;
    }
  }
  position_ += made;
  if (compression_ == Compression::Lzma && position_ >= length_) ended_ = true;
  return made;
}

}  // namespace swf::detail
