// The header reader, DecompressMovie and FirstTagOffset on hand-made FWS, CWS and ZWS
// files (the ZWS ones come from Python's lzma module, see make_header_fixtures.py).
#include <zlib.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "swf/header.h"
#include "swf/lzma.h"
#include "testkit.h"

#include "header_fixtures.inc"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const uint8_t* data, size_t size) { return Bytes(data, data + size); }
template <size_t N>
Bytes Of(const uint8_t (&data)[N]) { return Of(data, N); }

// Keeps the low 16 bits of v, low byte first: 0x1E80 is stored as 80 1E.
void PutLe16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutLe32(Bytes& b, uint32_t v) {
  PutLe16(b, v & 0xFFFF);
  PutLe16(b, v >> 16);
}

// Packs a RECT: nbits in five bits, then each value in nbits bits, highest bit first. Five bits
// hold a width of at most 31, and a value that needs more than nbits bits loses its upper ones.
// With nbits 15 and four values that makes 5 + 60 = 65 bits, so 9 bytes.
Bytes EncodeRect(unsigned nbits, std::initializer_list<int32_t> values) {
  std::vector<bool> bits;
  for (int i = 4; i >= 0; --i) bits.push_back((nbits >> i) & 1);
  // The cast to uint32_t keeps the two's complement bits of a negative value, so -200 in 16 bits
  // goes out as 0xFF38.
  for (int32_t v : values)
    for (int i = int(nbits) - 1; i >= 0; --i) bits.push_back((uint32_t(v) >> i) & 1);
  // Rounded up to whole bytes. The vector starts as zeros, so the loop sets the 1 bits and the
  // padding stays 0.
  Bytes out((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

struct Row {
  const char* name;
  uint8_t version;
  // Given by hand, not worked out from frame, so a row can use a wider field than its numbers
  // need.
  unsigned nbits;
  swf::Rect frame;
  uint16_t rate;
  uint16_t frames;
  // Points at a static fixture array and does not own it. Unpacked, it has to equal the movie
  // built from this row byte for byte, so a changed row needs a new fixture.
  const uint8_t* zws;  // the same movie from make_header_fixtures.py
  size_t zws_size;
};

// Fills the last two members of a row. sizeof has to see the array itself, before it turns into
// the pointer kept in zws.
#define ZWS(a) a, sizeof a
// The rows go to the ends of the field widths: nbits31 holds the smallest and largest 31-bit
// signed numbers, and with width 0 no coordinate bits follow at all. The rate 0x1E80 has two
// different bytes, so swapped bytes would show.
const Row kHeaderRows[] = {
    {"stage", 10, 15, {0, 11000, 0, 8000}, 24 << 8, 1, ZWS(kZws_stage)},
    {"negative_xmin", 8, 16, {-200, 10800, -100, 7900}, 0x1E80, 100, ZWS(kZws_negative_xmin)},
    {"nbits31", 13, 31, {-(1 << 30), (1 << 30) - 1, -1, 1}, 0xFFFF, 65535, ZWS(kZws_nbits31)},
    {"zero_frames", 50, 0, {0, 0, 0, 0}, 0, 0, ZWS(kZws_zero_frames)},
};
#undef ZWS

// RECT, rate, count, SetBackgroundColor, ShowFrame, End: as make_header_fixtures.py writes it.
Bytes MovieBody(const Row& r) {
  Bytes b = EncodeRect(r.nbits, {r.frame.xmin, r.frame.xmax, r.frame.ymin, r.frame.ymax});
  PutLe16(b, r.rate);
  PutLe16(b, r.frames);
  // A tag header is code << 6 | length, low byte first: 43 02 is 0x0243 = 9 << 6 | 3, with three
  // colour bytes after it, and 40 00 is code 1 without a body. The last two zeros are the End tag.
  for (uint8_t byte : {0x43, 0x02, 0x10, 0x20, 0x30, 0x40, 0x00, 0x00, 0x00}) b.push_back(byte);
  return b;
}

Bytes Fws(uint8_t version, const Bytes& body) {
  Bytes f = {'F', 'W', 'S', version};
  PutLe32(f, uint32_t(8 + body.size()));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// The length field states the unpacked size with the 8 header bytes, not the size of this file, so
// it equals what Fws writes for the same body.
Bytes Cws(uint8_t version, const Bytes& body) {
  Bytes f = {'C', 'W', 'S', version};
  PutLe32(f, uint32_t(8 + body.size()));
  // Goes into compress2 as the room in packed and comes back as the bytes used; the insert below
  // copies just those.
  uLongf size = compressBound(uLong(body.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, body.data(), uLong(body.size()), 9);
  f.insert(f.end(), packed.begin(), packed.begin() + long(size));
  return f;
}

// A ByteSource over `file` that adds up the bytes it is asked for.
struct CountingSource {
  const Bytes& file;
  size_t pos = 0;
  size_t asked = 0;
  // The function captures this, so the counter, and the file it refers to, must stay alive while
  // the function is in use. Position and total carry on from one call to the next.
  swf::ByteSource source() {
    return [this](uint8_t* buf, size_t size) {
      // Counts the request before it is cut to what is left, so asking for far too much is seen
      // even on a short file.
      asked += size;
      size_t n = std::min(size, file.size() - pos);
      // An empty vector may give a null data(), which memcpy must not get even for 0 bytes.
      if (n > 0) std::memcpy(buf, file.data() + pos, n);
      pos += n;
      return n;
    };
  }
};

swf::MovieInfo ReadThroughSource(const Bytes& file) {
  CountingSource counter{file};
  return swf::ReadHeader(counter.source());
}

// What a call threw: "" when it returned, the message of a swf::Error otherwise.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const swf::Error& e) {
    // An error without text must not look like success, which callers recognise by the empty
    // string. Exceptions of other types pass through.
    return e.what()[0] ? e.what() : "(empty message)";
  }
  return "";
}

// Whether `info` holds the row's values (failures are reported where they differ).
bool CheckInfo(const swf::MovieInfo& info, const Row& r, swf::Compression compression, size_t body_size) {
  // Joined with &= and not &&, so the later fields are still compared and reported after a
  // mismatch.
  bool ok = CHECK_EQ(info.compression, compression);
  ok &= CHECK_EQ(info.version, r.version);
  ok &= CHECK_EQ(info.file_length, uint32_t(8 + body_size));
  ok &= CHECK_EQ(info.frame.xmin, r.frame.xmin);
  ok &= CHECK_EQ(info.frame.xmax, r.frame.xmax);
  ok &= CHECK_EQ(info.frame.ymin, r.frame.ymin);
  ok &= CHECK_EQ(info.frame.ymax, r.frame.ymax);
  ok &= CHECK_EQ(info.frame_rate, r.rate);
  ok &= CHECK_EQ(info.frame_count, r.frames);
  return ok;
}

}  // namespace

TEST_CASE("FWS, CWS and ZWS headers give the frame, rate and count they hold") {
  for (const Row& r : kHeaderRows) {
    const Bytes body = MovieBody(r);
    const Bytes fws = Fws(r.version, body);
    const struct {
      Bytes file;
      swf::Compression compression;
    } forms[] = {{fws, swf::Compression::None},
                 {Cws(r.version, body), swf::Compression::Zlib},
                 {Of(r.zws, r.zws_size), swf::Compression::Lzma}};
    for (const auto& form : forms) {
      const Bytes& f = form.file;
      bool ok = CheckInfo(swf::ReadHeader(f.data(), f.size()), r, form.compression, body.size());
      ok &= CheckInfo(ReadThroughSource(f), r, form.compression, body.size());
      // This compares the header too: the compressed forms must come back with the signature FWS
      // and the same version and length.
      ok &= CHECK(swf::DecompressMovie(f.data(), f.size()) == fws);
      if (!ok) testkit::note(std::string(r.name) + ", " + std::string(f.begin(), f.begin() + 3));
    }
    // Width bits and four coordinates, rounded up to bytes: (5 + 60 + 7) / 8 = 9 for 15 bits, 17
    // for 31 bits, 1 for width 0. The 4 added below are the rate and the count.
    const size_t rect_size = (5 + 4 * r.nbits + 7) / 8;
    CHECK_EQ(swf::FirstTagOffset(fws.data(), fws.size()), 8 + rect_size + 4);
  }
}

TEST_CASE("LZMA: a movie with matches and repeats decodes exactly, end marker or not") {
  const Bytes zws = Of(kZws_large);
  const Bytes movie = swf::DecompressMovie(zws.data(), zws.size());
  REQUIRE(movie.size() > 5000);
  CHECK_EQ(std::string(movie.begin(), movie.begin() + 4), std::string("FWS\x0c"));
  // The CRC covers the body alone, from byte 8 on, so the fixtures need not hold the unpacked
  // bytes.
  CHECK_EQ(uint32_t(crc32(0, movie.data() + 8, uInt(movie.size() - 8))), kZwsLargeBodyCrc);

  // The stream ends with an end marker: asking for more gives exactly the body; asking
  // for less stops in the middle of the stream.
  const uint8_t* props = zws.data() + 12;
  // A ZWS file has its compressed length at 8 and five property bytes at 12, so the stream starts
  // at 17.
  const uint8_t* data = zws.data() + 17;
  const size_t data_size = zws.size() - 17;
  CHECK(swf::LzmaDecode(props, data, data_size, 1u << 20) == Bytes(movie.begin() + 8, movie.end()));
  CHECK(swf::LzmaDecode(props, data, data_size, 1000) == Bytes(movie.begin() + 8, movie.begin() + 1008));
  CHECK(swf::LzmaDecode(props, data, data_size, 0).empty());
}

TEST_CASE("LZMA: other literal and position context sizes (lc, lp, pb) decode the same bytes") {
  // The four files unpack to one and the same body, so a single checksum serves them all.
  const Bytes files[] = {Of(kZws_lc3_lp0_pb2), Of(kZws_lc0_lp2_pb0), Of(kZws_lc4_lp0_pb4), Of(kZws_lc1_lp3_pb1)};
  for (const Bytes& zws : files) {
    const Bytes movie = swf::DecompressMovie(zws.data(), zws.size());
    // Byte 12 packs the sizes as (pb * 5 + lp) * 9 + lc: lc=3, lp=0, pb=2 gives 93.
    if (!CHECK_EQ(uint32_t(crc32(0, movie.data() + 8, uInt(movie.size() - 8))), kZwsShortBodyCrc))
      testkit::note("properties byte " + std::to_string(zws[12]));
  }
}

TEST_CASE("damaged files give a swf::Error") {
  const Row& row = kHeaderRows[1];
  const Bytes body = MovieBody(row);
  const Bytes fws = Fws(row.version, body);
  const Bytes cws = Cws(row.version, body);
  const Bytes zws = Of(row.zws, row.zws_size);
  // Works on its own copy, so the base file stays intact for the next case, and at() throws where
  // an index would write past the end. Of the bytes patched in at 12, 225 is one above the largest
  // packed value, (4 * 5 + 4) * 9 + 8 = 224, while 8 + 9 * 4 = 44 is in range but asks for lc=8
  // with lp=4.
  auto patched = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b.at(at++) = v;
    return b;
  };
  Bytes zws_cut_early = zws;  // the LZMA data stops after a few bytes
  zws_cut_early.resize(22);
  // States the five bytes that are left after the first 17, so the check against the file size
  // passes and the decoder itself runs out of input.
  zws_cut_early = patched(zws_cut_early, 8, {5, 0, 0, 0});
  Bytes long_fws = fws;  // states more bytes than it holds
  // States 255 bytes where the file has 30. The header fields are all there, so ReadHeader still
  // succeeds.
  long_fws = patched(long_fws, 4, {0xFF, 0x00, 0x00, 0x00});

  // Damaged LZMA streams the fuzzer made: each reaches one check of the decoder.
  const Bytes lzma_far_match = {0x5a, 0x57, 0x53, 0x0d, 0x16, 0x40, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x5d,
                                0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x69, 0x0f, 0x1b, 0x40, 0x21, 0xce, 0x11,
                                0x92, 0xc6, 0x33, 0x13, 0x21, 0xbf, 0x41, 0xff, 0x6c, 0x6c, 0x6c, 0x00};
  const Bytes lzma_early_repeat = {0x5a, 0x57, 0x53, 0x0d, 0x1e, 0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00,
                                   0x5d, 0x00, 0x00, 0x80, 0x00, 0x00, 0xed, 0x3b, 0xff, 0xfc, 0x00, 0x00,
                                   0x00, 0x2f, 0x02, 0x10, 0x00, 0x02, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xbf, 0xff, 0x5a, 0x57, 0x53, 0x0d, 0x16, 0x00, 0x00, 0x00, 0x00, 0x20};
  const Bytes lzma_bad_end = {0x5a, 0x57, 0x53, 0x0d, 0x16, 0x40, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x5d,
                              0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x69, 0x0f, 0x1b, 0xfe, 0x21, 0xce, 0x11,
                              0x92, 0xc6, 0x33, 0x13, 0x21, 0xbf, 0xff, 0xff, 0xa9, 0xf2, 0x03, 0x00, 0x00};

  // `header`: ReadHeader fails too (DecompressMovie always does). The ByteSource form
  // fails as the memory form does, except where only the file's size shows the fault.
  const struct {
    const char* name;
    // In "rectangle past the data" 0xF8 starts with five 1 bits, a width of 31, so the rectangle
    // would take 17 bytes where 3 are present.
    Bytes file;
    // False where the fault lies behind the header fields: ReadHeader must then succeed, not just
    // fail in another way.
    bool header;
    const char* message;  // a part of the message
    // Set for the row whose compressed length runs past the file. A ByteSource does not tell how
    // much it holds, so that form has to read this header without an error.
    bool needs_file_size = false;
  } cases[] = {
      {"empty file", {}, true, "not a SWF file"},
      {"bad signature", patched(fws, 0, {'G'}), true, "not a SWF file"},
      {"bad signature, second byte", {'F', 'X'}, true, "not a SWF file"},
      {"a ZIP file", {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0}, true, "not a SWF file"},
      {"only the signature", {'C', 'W', 'S'}, true, "truncated header"},
      {"no frame rectangle", Bytes(fws.begin(), fws.begin() + 8), true, "truncated"},
      {"rectangle past the data", Fws(9, {0xF8, 0, 0}), true, "frame rectangle runs past"},
      {"FWS shorter than it states", long_fws, false, "truncated file"},
      {"corrupt zlib", patched(cws, 8, {0x78, 0x9C, 0xFF, 0xFF, 0xFF}), true, "damaged zlib data"},
      {"zlib header only", Bytes(cws.begin(), cws.begin() + 10), true, "zlib data is truncated"},
      {"zlib stream ends early", patched(cws, 4, {0x00, 0x10, 0, 0}), false, "ends early"},
      {"LZMA properties byte 225", patched(zws, 12, {225}), true, "bad LZMA properties"},
      {"LZMA lc=8 lp=4", patched(zws, 12, {8 + 9 * 4}), true, "unsupported LZMA properties"},
      {"LZMA first byte not 0", patched(zws, 17, {1}), true, "damaged LZMA data"},
      {"LZMA fields cut", Bytes(zws.begin(), zws.begin() + 14), true, "truncated header"},
      {"LZMA data cut", zws_cut_early, true, "LZMA data is truncated"},
      {"LZMA stream ends early", patched(zws, 4, {0x00, 0x10, 0, 0}), false, "ends early"},
      {"LZMA match from before the start", lzma_far_match, false, "match distance beyond the start"},
      {"LZMA repeated match at the start", lzma_early_repeat, true, "repeated match before any output"},
      {"LZMA end marker with data left", lzma_bad_end, true, "bad end marker"},
      {"ZWS compressed length past the file", patched(zws, 8, {0xFF, 0xFF, 0, 0}), true, "is larger than",
       true},
  };
  for (const auto& c : cases) {
    const Bytes& f = c.file;
    const std::string header = ErrorOf([&] { swf::ReadHeader(f.data(), f.size()); });
    const std::string movie = ErrorOf([&] { swf::DecompressMovie(f.data(), f.size()); });
    const std::string source = ErrorOf([&] { ReadThroughSource(f); });
    const bool header_ok = c.header ? header.find(c.message) != std::string::npos : header.empty();
    // Whole messages are compared, so both forms must fail for the same reason in the same words.
    const bool source_ok = source == (c.needs_file_size ? std::string() : header);
    if (!CHECK(header_ok && source_ok && movie.find(c.message) != std::string::npos))
      testkit::note(std::string(c.name) + ": header \"" + header + "\", source \"" + source + "\", movie \"" +
                    movie + "\"");
  }
}

TEST_CASE("every truncation of a small movie is an error or the same header") {
  const Row& row = kHeaderRows[1];
  const Bytes body = MovieBody(row);
  const Bytes fws = Fws(row.version, body);
  const Bytes files[] = {fws, Cws(row.version, body), Of(row.zws, row.zws_size), Of(kZws_large)};
  for (const Bytes& file : files) {
    const swf::MovieInfo full = swf::ReadHeader(file.data(), file.size());
    // 0 means that no cut has been readable so far.
    size_t first_readable = 0;
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + long(n));
      bool read = false;
      try {
        // If ReadHeader throws, the assignment is not reached and read stays false. An error is
        // accepted here, a wrong header is not.
        read = CHECK(swf::ReadHeader(cut.data(), cut.size()) == full);
      } catch (const swf::Error&) {
      }
      if (read && !first_readable) first_readable = n;
      // The memory form sees a ZWS file's stated compressed length run past the cut.
      CHECK(!read || file[0] != 'Z');
      // The movie is whole once the stated length is decoded: a zlib stream may lose
      // its 4-byte checksum.
      const bool whole = file[0] == 'C' && n >= file.size() - 4;
      // n stays below the file size, so an FWS or ZWS cut lacks bytes that its header states and
      // has to fail.
      if (!CHECK_EQ(ErrorOf([&] { swf::DecompressMovie(cut.data(), cut.size()); }).empty(), whole))
        testkit::note(std::string(1, char(file[0])) + "WS cut to " + std::to_string(n) + " bytes");
      try {
        // This form may still read a ZWS file that is cut behind its header fields, but then the
        // result must be the full header.
        CHECK(ReadThroughSource(cut) == full);
      } catch (const swf::Error&) {
      }
    }
    // An uncompressed header is readable as soon as its last field is there.
    if (file[0] == 'F') CHECK_EQ(first_readable, swf::FirstTagOffset(fws.data(), fws.size()));
  }
}

TEST_CASE("the ByteSource form asks for a bounded number of bytes, whatever the file size") {
  // 8 MB of incompressible body behind a valid header, in each form.
  Bytes body = EncodeRect(16, {-200, 10800, -100, 7900});
  PutLe16(body, 30 << 8);
  PutLe16(body, 2);
  // A fixed seed gives the same body on each run; the uint32_t arithmetic below wraps around by
  // definition.
  uint32_t seed = 1;
  while (body.size() < (8u << 20)) {
    seed = seed * 1664525 + 1013904223;
    // Takes the top byte, as the low bits of such a generator repeat in short cycles that deflate
    // could pack.
    body.push_back(uint8_t(seed >> 24));
  }
  Bytes zws = Of(kZws_large);  // its compressed length patched to claim 8 MB of data
  zws.resize(8u << 20);
  // The compressed length counts from byte 17 on: 8388608 - 17 = 8388591.
  for (int i = 0; i < 4; ++i) zws[8 + i] = uint8_t((zws.size() - 17) >> (8 * i));
  const Bytes files[] = {Fws(10, body), Cws(10, body), zws};
  for (const Bytes& file : files) {
    CountingSource counter{file};
    const swf::MovieInfo info = swf::ReadHeader(counter.source());
    CHECK(info == swf::ReadHeader(file.data(), file.size()));
    const std::string signature(file.begin(), file.begin() + 3);
    testkit::note(signature + ": asked for " + std::to_string(counter.asked) + " bytes");
    CHECK(counter.asked <= 1024);
  }
}

TEST_CASE("a ByteSource that returns more than it was asked for is an error") {
  const swf::ByteSource liar = [](uint8_t* buf, size_t size) {
    // Fills no more than the buffer holds; just the returned count is false. A reader that
    // believed it would take a byte beyond its buffer for data.
    std::memset(buf, 'F', size);
    return size + 1;
  };
  CHECK(!ErrorOf([&] { swf::ReadHeader(liar); }).empty());
}

TEST_CASE("DecompressMovie keeps to its size limit, whatever the file states") {
  const Row& row = kHeaderRows[0];
  const Bytes body = MovieBody(row);
  Bytes fws = Fws(row.version, body);
  const Bytes cws = Cws(row.version, body);
  // The limit counts the whole unpacked movie with its 8-byte header, 30 bytes here: 29 has to
  // fail, and exactly 30 passes below.
  CHECK(!ErrorOf([&] { swf::DecompressMovie(cws.data(), cws.size(), fws.size() - 1); }).empty());
  CHECK(swf::DecompressMovie(cws.data(), cws.size(), fws.size()) == fws);
  Bytes unstated = cws;  // states no length: the limit still holds
  // Without a stated length there is nothing to compare with the limit beforehand, so it has to
  // stop the unpacking itself.
  for (int i = 4; i < 8; ++i) unstated[i] = 0;
  CHECK(ErrorOf([&] { swf::DecompressMovie(unstated.data(), unstated.size(), fws.size() - 1); })
            .find("over the limit") != std::string::npos);
  CHECK(swf::DecompressMovie(unstated.data(), unstated.size(), fws.size()) == fws);
}

TEST_CASE("a stated length of 0 or below the data reads to the end of the data; above it, it is an error") {
  const Row& row = kHeaderRows[1];
  const Bytes body = MovieBody(row);
  const Bytes fws = Fws(row.version, body);
  Bytes fws_longer = fws;  // bytes after the End tag count as part of the file
  fws_longer.insert(fws_longer.end(), {1, 2, 3});
  // The expected movie carries its real size, 33, in the length field. DecompressMovie has to
  // write the real size there whatever the file stated.
  for (int i = 0; i < 4; ++i) fws_longer[4 + i] = uint8_t(fws_longer.size() >> (8 * i));
  const uint32_t length = uint32_t(fws.size());
  const struct {
    const char* form;
    Bytes file, movie;  // the file as it is made, and its whole movie
  } forms[] = {{"FWS", fws, fws},
               {"FWS with bytes after the End tag", Fws(row.version, body), fws_longer},
               {"CWS", Cws(row.version, body), fws},
               {"ZWS (LZMA with an end marker)", Of(row.zws, row.zws_size), fws}};
  for (const auto& f : forms) {
    Bytes file = f.file;
    if (f.movie.size() != fws.size()) file.insert(file.end(), {1, 2, 3});
    // The values lie around the edges: nothing stated, less than the 8-byte header, the header
    // alone, and one byte either side of 30. For the form with three more bytes, length + 1 = 31
    // is still below its 33, so that one has to read.
    for (uint32_t stated : {0u, 1u, 7u, 8u, 10u, length - 1, length, length + 1, 0xFFFFFFFFu}) {
      for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(stated >> (8 * i));
      const std::string note = std::string(f.form) + " stating " + std::to_string(stated) + " bytes";
      const std::string error = ErrorOf([&] {
        const Bytes movie = swf::DecompressMovie(file.data(), file.size());
        if (!CHECK(movie == f.movie)) testkit::note(note + ": not the whole movie");
      });
      if (stated > f.movie.size()) {
        // Where the data runs out is the error, as the length is there to be believed.
        if (!CHECK(error.find("truncated file") != std::string::npos ||
                   error.find("ends early") != std::string::npos || error.find("over the limit") != std::string::npos))
          testkit::note(note + ": \"" + error + "\"");
        continue;
      }
      if (!CHECK_EQ(error, std::string())) testkit::note(note);
      // The header keeps the length as stated, unlike the unpacked movie.
      const swf::MovieInfo info = swf::ReadHeader(file.data(), file.size());
      const bool same = CHECK(info.frame == row.frame) && CHECK_EQ(info.frame_count, row.frames) &&
                        CHECK_EQ(info.file_length, stated) && CHECK(ReadThroughSource(file) == info);
      if (!same) testkit::note(note + ": header");
    }
  }
}

TEST_CASE("FirstTagOffset checks the fields fit") {
  const Bytes fws = Fws(10, MovieBody(kHeaderRows[2]));
  CHECK_EQ(swf::FirstTagOffset(fws.data(), fws.size()), size_t(8 + 17 + 4));
  // 0 and 7 end inside the first 8 bytes, 8 has no rectangle, 24 lacks the rectangle's last byte
  // and 28 the last byte of the count.
  for (size_t n : {0, 7, 8, 24, 28})
    CHECK(!ErrorOf([&] { swf::FirstTagOffset(fws.data(), n); }).empty());
  // 29 bytes are just enough; no tag has to follow the fields.
  CHECK_EQ(swf::FirstTagOffset(fws.data(), 29), size_t(29));
}
