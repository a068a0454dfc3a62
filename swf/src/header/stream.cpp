#include "header/stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "header/inflater.h"

namespace swf::detail {
namespace {

constexpr size_t kFileHeaderSize = 8;
constexpr size_t kLzmaFieldsSize = 9;  // ZWS: compressed length (4), LZMA properties (5)

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Damage found after some bytes came out whole is told on the next call, so that a
// reader that has what it needs never sees it.
size_t MovieStream::Inflate(uint8_t* out, size_t n) {
  if (!zlib_damage_.empty()) throw Error(zlib_damage_);
  Inflater::Stop stop;
  const size_t made = zlib_->Inflate(in_, out, n, &stop);
  switch (stop) {
    case Inflater::Stop::Full:
      break;
    case Inflater::Stop::End:
    case Inflater::Stop::BrokeOff:  // the data breaks off here
      ended_ = true;
      break;
    case Inflater::Stop::Damaged:
      if (made == 0) throw Error(zlib_->damage());
      zlib_damage_ = zlib_->damage();
      break;
  }
  return made;
}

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
        made = Inflate(out, n);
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
