/*
 * Turns the control's settings, and optionally the movie's own bytes, into a compact byte string
 * and back. EncodeState writes a 16-byte header (magic, format, a zero word, body length, body
 * checksum) and then tagged records; both DecodeState forms check the header, obtain the body and
 * hand it to ParseBody. There the checksum is tested first, then each record, then the settings as
 * a whole. Numbers are stored low byte first, and what is refused here ends in a StateError.
 */
#include "moviecontrol/state.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace moviecontrol {
namespace {

const uint8_t kMagic[4] = {'R', 'X', 'M', 'C'};

// These numbers are part of the stored form, so changing one would make older states read wrongly.
// ParseBody marks each tag as a bit of a 32-bit mask and skips tags outside kPath to kMovieBytes,
// so a new tag must stay below 32 and widen that range.
enum Tag : uint16_t {
  kPath = 1,
  kFlags = 2,
  kQuality = 3,
  kScaleMode = 4,
  kBackground = 5,
  kFrame = 6,
  kExtent = 7,
  kMovieBytes = 8,
};

enum Flag : uint8_t { kPlaying = 1, kLoop = 2, kEmbed = 4 };
constexpr uint8_t kKnownFlags = kPlaying | kLoop | kEmbed;

constexpr size_t kRecordHeader = 6;          // u16 tag, u32 length
constexpr size_t kReadChunk = size_t(1) << 20;  // a body is read (and grown) this much at a time

// zlib takes the length as uInt, which may be narrower than size_t, so the data goes through in
// pieces of at most 2^30 bytes, each continuing from the previous result. Empty input gives 0.
uint32_t Crc(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt n = uInt(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return uint32_t(crc);
}

// ---- Writing -----------------------------------------------------------------------

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void Bytes(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  // Writes only the header; the caller must append exactly `length` value bytes next, or the
  // reader would look for the following record in the wrong place.
  void Record(Tag tag, size_t length) {
    U16(tag);
    U32(uint32_t(length));
  }

 private:
  std::vector<uint8_t>& out_;
};

// Must add up the same records, under the same conditions, as EncodeState writes, because the sum
// goes into the header before the body exists. With no path and no movie bytes it is 7 + 7 + 7 +
// 10 + 10 + 14 = 55; a path of 8 units adds 6 + 16.
size_t BodySize(const Settings& s, size_t movie_bytes) {
  size_t size = 0;
  if (!s.movie.empty()) size += kRecordHeader + 2 * s.movie.size();
  size += kRecordHeader + 1;  // flags
  size += kRecordHeader + 1;  // quality
  size += kRecordHeader + 1;  // scale mode
  size += kRecordHeader + 4;  // background
  size += kRecordHeader + 4;  // frame
  size += kRecordHeader + 8;  // extent
  if (movie_bytes > 0) size += kRecordHeader + movie_bytes;
  return size;
}

void CheckWritable(const Settings& s, size_t movie_bytes) {
  CheckSettings(s);
  if (movie_bytes > kMaxMovieBytes) throw StateError("the movie is too large to keep in the saved state");
  if (movie_bytes > 0 && !s.embed_movie) throw StateError("the movie's bytes are kept only when the movie is embedded");
}

// ---- Reading -----------------------------------------------------------------------

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

[[noreturn]] void Damaged(const std::string& what) { throw StateError("the saved state is damaged: " + what); }

// Reads exactly `size` bytes, or throws: the state is cut short.
void ReadExactly(const StateSource& source, uint8_t* buffer, size_t size, const char* part) {
  // A source may deliver less than asked, so the loop asks for the rest until the part is full. A
  // return of 0 means that the source has ended; a count above the request would carry `have` past
  // `size`.
  size_t have = 0;
  while (have < size) {
    const size_t n = source(buffer + have, size - have);
    if (n == 0 || n > size - have) throw StateError(std::string("the saved state is cut short (in its ") + part + ")");
    have += n;
  }
}

struct Header {
  size_t body_length;
  uint32_t crc;
};

Header ParseHeader(const uint8_t* h) {
  if (std::memcmp(h, kMagic, 4) != 0) throw StateError("this is not a saved state of the movie control");
  const uint16_t version = Get16(h + 4);
  if (version == 0 || Get16(h + 6) != 0) Damaged("its header is not valid");
  if (version > kStateVersion)
    throw StateError("the saved state was written by a newer version of the movie control (format " +
                     std::to_string(version) + "; this one reads format " + std::to_string(kStateVersion) + ")");
  const uint32_t length = Get32(h + 8);
  if (length > kMaxStateBodyBytes)
    Damaged("it announces " + std::to_string(length) + " bytes, more than any state of the control holds");
  return {size_t(length), Get32(h + 12)};
}

SavedState ParseBody(const uint8_t* body, size_t size, uint32_t crc) {
  if (Crc(body, size) != crc) Damaged("its checksum does not match its contents");
  SavedState state;
  Settings& s = state.settings;
  uint32_t seen = 0;
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < kRecordHeader) Damaged("a record is cut short");
    const uint16_t tag = Get16(body + pos);
    const uint32_t length = Get32(body + pos + 2);
    pos += kRecordHeader;
    // `pos` never exceeds `size`, so this subtraction cannot wrap, while `pos + length` could
    // where size_t has 32 bits.
    if (length > size - pos) Damaged("a record runs past the end of the state");
    const uint8_t* v = body + pos;
    pos += length;
    // Skipped before the shift below, which is undefined for a tag of 32 or more. `pos` is already
    // past the value, so the loop goes on with the next record.
    if (tag < kPath || tag > kMovieBytes) continue;  // a record of a later revision
    if (seen & (1u << tag)) Damaged("a record appears twice");
    seen |= 1u << tag;
    auto need = [&](uint32_t want) {
      if (length != want) Damaged("a record has the wrong size");
    };
    switch (tag) {
      case kPath:
        if (length % 2 != 0 || length / 2 > kMaxPathUnits) Damaged("the movie's path has a wrong length");
        s.movie.resize(length / 2);
        for (size_t i = 0; i < s.movie.size(); ++i) s.movie[i] = char16_t(Get16(v + 2 * i));
        break;
      case kFlags:
        need(1);
        if (v[0] & ~kKnownFlags) Damaged("unknown flags are set");
        s.playing = (v[0] & kPlaying) != 0;
        s.loop = (v[0] & kLoop) != 0;
        s.embed_movie = (v[0] & kEmbed) != 0;
        break;
      case kQuality:
        need(1);
        if (!IsQuality(v[0])) Damaged("the quality is not one the control knows");
        s.quality = Quality(v[0]);
        break;
      case kScaleMode:
        need(1);
        if (!IsScaleMode(v[0])) Damaged("the scale mode is not one the control knows");
        s.scale_mode = ScaleMode(v[0]);
        break;
      case kBackground:
        need(4);
        s.background = Get32(v);
        break;
      case kFrame:
        need(4);
        s.frame = Get32(v);
        break;
      case kExtent:
        need(8);
        s.extent_x = int32_t(Get32(v));
        s.extent_y = int32_t(Get32(v + 4));
        break;
      case kMovieBytes:
        if (length == 0 || length > kMaxMovieBytes) Damaged("the embedded movie has a wrong length");
        state.movie_bytes.assign(v, v + length);
        break;
      default: break;
    }
  }
  // Checked only after the loop, because the records may come in any order. The rethrow puts the
  // damaged-state wording in front of the reason.
  try {
    CheckSettings(s);
  } catch (const StateError& e) {
    Damaged(e.what());
  }
  // This waits for the loop too: the flags record may stand after the movie's.
  if (!state.movie_bytes.empty() && !s.embed_movie) Damaged("it holds a movie that is not embedded");
  return state;
}

}  // namespace

size_t EncodedStateSize(const Settings& settings, size_t movie_bytes) {
  return kStateHeaderBytes + BodySize(settings, movie_bytes);
}

size_t EncodedStateSize(const SavedState& state) { return EncodedStateSize(state.settings, state.movie_bytes.size()); }

std::vector<uint8_t> EncodeState(const SavedState& state) { return EncodeState(state.settings, &state.movie_bytes); }

std::vector<uint8_t> EncodeState(const Settings& s, const std::vector<uint8_t>* movie_bytes) {
  const size_t movie_size = movie_bytes ? movie_bytes->size() : 0;
  CheckWritable(s, movie_size);
  std::vector<uint8_t> out;
  out.reserve(EncodedStateSize(s, movie_size));
  Writer w(out);
  w.Bytes(kMagic, 4);
  w.U16(kStateVersion);
  w.U16(0);
  w.U32(uint32_t(BodySize(s, movie_size)));
  w.U32(0);  // the checksum, filled in below
  if (!s.movie.empty()) {
    w.Record(kPath, 2 * s.movie.size());
    for (char16_t c : s.movie) w.U16(uint16_t(c));
  }
  w.Record(kFlags, 1);
  w.U8(uint8_t((s.playing ? kPlaying : 0) | (s.loop ? kLoop : 0) | (s.embed_movie ? kEmbed : 0)));
  w.Record(kQuality, 1);
  w.U8(uint8_t(s.quality));
  w.Record(kScaleMode, 1);
  w.U8(uint8_t(s.scale_mode));
  w.Record(kBackground, 4);
  w.U32(s.background);
  w.Record(kFrame, 4);
  w.U32(s.frame);
  w.Record(kExtent, 8);
  w.U32(uint32_t(s.extent_x));
  w.U32(uint32_t(s.extent_y));
  if (movie_size > 0) {
    w.Record(kMovieBytes, movie_size);
    w.Bytes(movie_bytes->data(), movie_size);
  }
  // Covers the body only and goes into header bytes 12 to 15, so it has to wait until the last
  // record is in place.
  const uint32_t crc = Crc(out.data() + kStateHeaderBytes, out.size() - kStateHeaderBytes);
  for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(crc >> (8 * i));
  return out;
}

SavedState DecodeState(const StateSource& source) {
  uint8_t h[kStateHeaderBytes];
  ReadExactly(source, h, sizeof h, "header");
  const Header header = ParseHeader(h);
  // Grown as the bytes arrive, so that a state that only claims to be large
  // never makes the reader take that much memory.
  std::vector<uint8_t> body;
  // A body of 2.5 MiB arrives as 1, 1 and 0.5 MiB, and a source that ends early fails at the chunk
  // it cannot fill. Bytes after the body are not asked for.
  while (body.size() < header.body_length) {
    const size_t at = body.size();
    body.resize(at + std::min(header.body_length - at, kReadChunk));
    ReadExactly(source, body.data() + at, body.size() - at, "body");
  }
  return ParseBody(body.data(), body.size(), header.crc);
}

SavedState DecodeState(const uint8_t* data, size_t size) {
  // Fewer than 4 bytes cannot show a wrong magic, so they count as cut short; with 4 to 15 bytes a
  // wrong magic is reported first.
  if (size < kStateHeaderBytes) {
    if (size >= 4 && std::memcmp(data, kMagic, 4) != 0) throw StateError("this is not a saved state of the movie control");
    throw StateError("the saved state is cut short (in its header)");
  }
  const Header header = ParseHeader(data);
  if (size - kStateHeaderBytes < header.body_length) throw StateError("the saved state is cut short (in its body)");
  // Unlike the stream form, this one is told where the data ends, so surplus bytes are an error.
  if (size - kStateHeaderBytes > header.body_length) Damaged("bytes follow its end");
  return ParseBody(data + kStateHeaderBytes, header.body_length, header.crc);
}

}  // namespace moviecontrol
