// The SWF file header: "FWS", "CWS" or "ZWS", the version, the uncompressed file
// length, then (compressed in CWS and ZWS files) the frame RECT, rate and count.
#include "swf/header.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "header/bit_reader.h"
#include "header/inflater.h"
#include "header/input.h"
#include "header/lzma_decoder.h"

namespace swf {
namespace {

using detail::Input;

constexpr size_t kFileHeaderSize = 8;  // signature (3), version, file length (4)
constexpr size_t kLzmaFieldsSize = 9;  // ZWS: compressed length (4), LZMA properties (5)
constexpr size_t kMaxFieldsSize = 21;  // RECT of at most 17 bytes, frame rate, frame count

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct FileHeader {
  Compression compression = Compression::None;
  uint8_t version = 0;
  uint32_t file_length = 0;
  // A length of 0, or one too small to hold even this header, says nothing: the movie
  // runs to the end of its data (as the format's player reads such files).
  bool states_length() const { return file_length >= kFileHeaderSize; }
  uint32_t body_length() const { return states_length() ? file_length - kFileHeaderSize : 0; }
};

// Whether the `n` bytes at `h` can start "FWS", "CWS" or "ZWS".
bool StartsLikeSignature(const uint8_t* h, size_t n) {
  if (h[0] != 'F' && h[0] != 'C' && h[0] != 'Z') return false;
  return (n < 2 || h[1] == 'W') && (n < 3 || h[2] == 'S');
}

FileHeader ReadFileHeader(Input& in) {
  uint8_t h[kFileHeaderSize];
  const size_t n = in.Read(h, sizeof h);
  if (n == 0) throw Error("not a SWF file (empty)");
  if (!StartsLikeSignature(h, n)) throw Error("not a SWF file (no FWS, CWS or ZWS signature)");
  if (n < kFileHeaderSize) throw Error("truncated header (" + std::to_string(n) + " of 8 bytes)");
  FileHeader fh;
  fh.compression = h[0] == 'F' ? Compression::None : h[0] == 'C' ? Compression::Zlib : Compression::Lzma;
  fh.version = h[3];
  fh.file_length = Le32(h + 4);
  return fh;
}

// Appends up to `want` inflated bytes to `out`; fewer only when the zlib stream ends,
// or when it breaks off or is damaged once `out` holds `enough` bytes (what the file
// states it needs): past that point its tail, checksum included, is not needed.
void InflateAppend(Input& in, std::vector<uint8_t>& out, size_t want, size_t enough = SIZE_MAX) {
  detail::Inflater inflater;
  const size_t target = out.size() + want;
  size_t produced = out.size();
  while (produced < target) {
    if (produced == out.size()) {
      // Grow in steps, so that a false length costs no more memory than the data makes.
      size_t grown = std::max<size_t>(out.size() * 2, 64u << 10);
      out.resize(std::min(target, grown));
    }
    detail::Inflater::Stop stop;
    produced += inflater.Inflate(in, out.data() + produced, out.size() - produced, &stop);
    if (stop == detail::Inflater::Stop::Full) continue;
    if (stop == detail::Inflater::Stop::End || produced >= enough) break;
    if (stop == detail::Inflater::Stop::Damaged) throw Error(inflater.damage());
    throw Error("zlib data is truncated");
  }
  out.resize(produced);
}

void CopyAppend(Input& in, std::vector<uint8_t>& out, size_t want) {
  const size_t target = out.size() + want;
  while (out.size() < target && in.Refill()) {
    size_t chunk = std::min(target - out.size(), in.available());
    out.insert(out.end(), in.data(), in.data() + chunk);
    in.Skip(chunk);
  }
}

// Appends up to `want` bytes of the uncompressed body (what follows the 8-byte header)
// to `out`. `file_size` is the whole file's size when it is known. Once `out` holds
// `enough` bytes, compressed data that breaks off or is damaged ends the body instead
// of failing. Returns whether the body ended where its data ends: an LZMA stream
// without an end marker carries no length of its own, and its last bytes decode to
// more than the encoder put in.
bool BodyAppend(const FileHeader& fh, Input& in, std::optional<uint64_t> file_size, std::vector<uint8_t>& out,
                size_t want, size_t enough = SIZE_MAX) {
  switch (fh.compression) {
    case Compression::None:
      CopyAppend(in, out, want);
      return true;
    case Compression::Zlib:
      InflateAppend(in, out, want, enough);
      return true;
    case Compression::Lzma: {
      uint8_t fields[kLzmaFieldsSize];
      if (in.Read(fields, sizeof fields) < sizeof fields) throw Error("truncated header (ZWS fields)");
      const uint32_t compressed_length = Le32(fields);
      const uint64_t header_size = kFileHeaderSize + kLzmaFieldsSize;
      if (file_size && compressed_length > *file_size - header_size)
        throw Error("ZWS compressed length " + std::to_string(compressed_length) + " is larger than the " +
                    std::to_string(*file_size - header_size) + " bytes of data in the file");
      in.Limit(compressed_length);
      try {
        detail::LzmaDecodeAppend(fields + 4, in, out, want);
      } catch (const Error&) {
        if (out.size() < enough) throw;
        return false;
      }
      return true;
    }
  }
  return true;
}

struct HeaderFields {
  Rect frame;
  uint16_t frame_rate = 0;
  uint16_t frame_count = 0;
  size_t size = 0;  // bytes taken by the RECT, rate and count
};

// The RECT (5-bit Nbits, then Xmin, Xmax, Ymin, Ymax), the 8.8 frame rate and the frame count.
HeaderFields ParseFields(const uint8_t* body, size_t size) {
  if (size == 0) throw Error("truncated header (no frame rectangle)");
  const unsigned nbits = body[0] >> 3;
  const size_t rect_size = (5 + 4 * nbits + 7) / 8;
  if (rect_size > size) throw Error("frame rectangle runs past the end of the data");
  if (rect_size + 4 > size) throw Error("truncated header (no frame rate and count)");
  BitReader bits(body, size);
  HeaderFields f;
  f.frame = bits.ReadRect();
  f.frame_rate = bits.U16();
  f.frame_count = bits.U16();
  f.size = bits.pos();  // rect_size + 4
  return f;
}

MovieInfo ReadHeaderFrom(Input& in, std::optional<uint64_t> file_size) {
  const FileHeader fh = ReadFileHeader(in);
  std::vector<uint8_t> body;
  // The fields are read even where the stated length leaves no room for them: a file
  // states too little only when its data runs on past what it states.
  const size_t stated = fh.states_length() ? std::min<size_t>(kMaxFieldsSize, fh.body_length()) : 0;
  BodyAppend(fh, in, file_size, body, kMaxFieldsSize, stated);
  const HeaderFields f = ParseFields(body.data(), body.size());
  MovieInfo info;
  info.compression = fh.compression;
  info.version = fh.version;
  info.file_length = fh.file_length;
  info.frame = f.frame;
  info.frame_rate = f.frame_rate;
  info.frame_count = f.frame_count;
  return info;
}

}  // namespace

MovieInfo ReadHeader(const uint8_t* data, size_t size) {
  Input in(data, size);
  return ReadHeaderFrom(in, size);
}

MovieInfo ReadHeader(const ByteSource& source) {
  Input in(source);
  return ReadHeaderFrom(in, std::nullopt);
}

std::vector<uint8_t> DecompressMovie(const uint8_t* data, size_t size, size_t max_size) {
  Input in(data, size);
  const FileHeader fh = ReadFileHeader(in);
  auto over_limit = [&](const std::string& length) {
    return Error("movie of " + length + " bytes is over the limit of " + std::to_string(max_size) + " bytes");
  };
  if (fh.file_length > max_size) throw over_limit(std::to_string(fh.file_length));
  std::vector<uint8_t> out(data, data + kFileHeaderSize);
  out[0] = 'F';
  // The whole body, up to one byte past the limit so that a longer one shows. The stated
  // length is the least there must be; the data decides where the movie ends.
  const size_t room = max_size > kFileHeaderSize ? max_size - kFileHeaderSize + 1 : 1;
  const size_t stated = fh.states_length() ? fh.file_length : kFileHeaderSize;
  const bool ends_with_data = BodyAppend(fh, in, size, out, room, stated);
  if (out.size() < stated) {
    const std::string have = std::to_string(out.size()) + " of " + std::to_string(fh.file_length) + " bytes";
    if (fh.compression == Compression::None) throw Error("truncated file (" + have + ")");
    throw Error("compressed data ends early (" + have + ")");
  }
  // Where the data's own end is unknown, a stated length is where the movie ends.
  if (!ends_with_data && fh.states_length()) out.resize(stated);
  if (out.size() > max_size) throw over_limit("more than " + std::to_string(max_size));
  // The result states its own length, so that it reads back as it is.
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(out.size() >> (8 * i));
  ParseFields(out.data() + kFileHeaderSize, out.size() - kFileHeaderSize);  // throws when they do not fit
  return out;
}

size_t FirstTagOffset(const uint8_t* uncompressed, size_t size) {
  if (size < kFileHeaderSize) throw Error("truncated header (" + std::to_string(size) + " of 8 bytes)");
  return kFileHeaderSize + ParseFields(uncompressed + kFileHeaderSize, size - kFileHeaderSize).size;
}

}  // namespace swf
