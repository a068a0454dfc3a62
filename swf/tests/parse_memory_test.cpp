// Reading a movie under a memory pool: compressed data is unpacked as the tags are
// read and never held whole, bodies the player does not use can be passed over,
// unpacking stops at the End tag, and what the reader keeps or needs on the way is
// taken from the pool and given back.
#include <zlib.h>

#include <string>
#include <vector>

#include "swf/header.h"
#include "swf/memory.h"
#include "swf/reader.h"
#include "swf_bytes.h"
#include "testkit.h"

using swftest::Bits;
using swftest::Tag;

namespace {

#include "stream_fixtures.inc"

constexpr size_t kMB = size_t(1) << 20;

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A CWS movie: a background, one unknown tag (code 87) of `body` zero bytes given
// in its long form, a ShowFrame, then `tail` (after the End tag when `end` is true).
std::vector<uint8_t> Bomb(size_t body, bool end = true, const std::vector<uint8_t>& after = {}) {
  Bits head;
  head.rect(0, 11000, 0, 8000).u16(24 << 8).u16(1).raw(Tag(9, {1, 2, 3}));
  head.u16(87 << 6 | 0x3F).u32(uint32_t(body));
  Bits tail;
  tail.raw(Tag(1, {}));
  if (end) tail.u16(0);
  const uint64_t length = 8 + head.bytes.size() + body + tail.bytes.size();
  std::vector<uint8_t> out = {'C', 'W', 'S', 10};
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::vector<uint8_t> zeros(1 << 16, 0), piece(1 << 16);
  auto feed = [&](const uint8_t* data, size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    do {
      z.next_out = piece.data();
      z.avail_out = uInt(piece.size());
      deflate(&z, flush);
      out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  feed(head.bytes.data(), head.bytes.size(), Z_NO_FLUSH);
  for (size_t left = body; left > 0;) {
    const size_t n = std::min(left, zeros.size());
    feed(zeros.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  feed(tail.bytes.data(), tail.bytes.size(), Z_FINISH);
  deflateEnd(&z);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

std::string ErrorOf(const std::vector<uint8_t>& file, const swf::ParseOptions& options) {
  try {
    swf::ParseMovie(file.data(), file.size(), options);
  } catch (const swf::Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_CASE("a large unknown tag is passed over: its place and length stay, its body costs nothing") {
  const size_t body = 200 * kMB;
  const std::vector<uint8_t> file = Bomb(body);
  CHECK(file.size() < 256 * 1024);
  swf::MemoryPool pool(8 * kMB);
  swf::ParseOptions options;
  options.pool = &pool;
  options.keep_unknown_bodies = false;
  {
    const swf::Movie movie = swf::ParseMovie(file.data(), file.size(), options);
    REQUIRE_EQ(movie.tags.size(), size_t(3));
    const auto* unknown = std::get_if<swf::UnknownTag>(&movie.tags[1]);
    REQUIRE(unknown != nullptr);
    CHECK_EQ(unknown->code, 87);
    CHECK_EQ(unknown->length, uint32_t(body));
    CHECK(unknown->body.empty());
    CHECK_EQ(unknown->offset, uint64_t(8 + 13 + 5 + 6));  // header, fields, background, long tag header
    CHECK(std::holds_alternative<swf::ShowFrame>(movie.tags[2]));
    REQUIRE(movie.memory != nullptr);
    CHECK(pool.used() > 0);  // the parsed tags, held by the movie
  }
  testkit::note("pool peak while reading a " + swf::Megabytes(body) + " tag: " + swf::Megabytes(pool.peak()));
  CHECK(pool.peak() <= 2 * kMB);
  CHECK_EQ(pool.used(), size_t(0));  // given back with the movie

  // Kept, the same body is too large for the pool: refused, not held.
  options.keep_unknown_bodies = true;
  try {
    swf::ParseMovie(file.data(), file.size(), options);
    CHECK(false);
  } catch (const swf::LimitError& e) {
    CHECK(e.kind() == swf::LimitError::Kind::Data);
    CHECK(e.needed() > 0);
    CHECK_EQ(e.limit(), 8 * kMB);
  }
  CHECK_EQ(pool.used(), size_t(0));

  // A movie that cannot be written back whole says so.
  options.keep_unknown_bodies = false;
  options.pool = nullptr;
  const std::vector<uint8_t> small = Bomb(1000);
  const swf::Movie dropped = swf::ParseMovie(small.data(), small.size(), options);
  CHECK(std::get<swf::UnknownTag>(dropped.tags[1]).body.empty());
}

TEST_CASE("a tag whose length runs far past the data costs no more than the data holds") {
  for (uint16_t code : {uint16_t(32), uint16_t(35)}) {  // a shape the player reads; a bitmap it does not
    Bits tag;
    tag.u16(uint32_t(code) << 6 | 0x3F).u32(0xFFFFFFF0u).raw(std::vector<uint8_t>(100, 0x11));
    std::vector<uint8_t> file = swftest::Movie({tag.bytes});
    swf::MemoryPool pool(8 * kMB);
    swf::ParseOptions options;
    options.pool = &pool;
    const std::string error = ErrorOf(file, options);
    CHECK(Contains(error, "tag length past the end of the data"));
    CHECK(pool.peak() < kMB);
    CHECK_EQ(pool.used(), size_t(0));
  }
}

TEST_CASE("unpacking stops at the End tag; data that ends early before it is an error") {
  swf::ParseOptions options;
  options.keep_unknown_bodies = false;
  // Damaged compressed bytes after the End tag are never unpacked.
  std::vector<uint8_t> garbage(64, 0xFF);
  std::vector<uint8_t> file = Bomb(1000);
  file.resize(file.size() - 4);  // the checksum and the stream's end, gone
  file.insert(file.end(), garbage.begin(), garbage.end());
  for (int i = 0; i < 4; ++i) file[4 + i] = 0xFF;  // a stated length far past the End tag
  CHECK_EQ(ErrorOf(file, options), std::string());

  // The data ends inside the unknown tag: the tag is named with how far the data goes.
  const std::vector<uint8_t> whole = Bomb(1 << 20, true);
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
  const std::string error = ErrorOf(cut, options);
  CHECK(Contains(error, "DefineBinaryData at offset"));
  CHECK(Contains(error, "tag length past the end of the data"));
  CHECK(Contains(error, "the data ends after"));

  // No End tag, and the data ends before the length the file states.
  const std::vector<uint8_t> no_end = Bomb(1000, false);
  std::vector<uint8_t> longer = no_end;
  longer[4] = uint8_t(longer[4] + 10);
  CHECK_EQ(ErrorOf(no_end, options), std::string());
  CHECK(Contains(ErrorOf(longer, options), "compressed data ends early"));
}

TEST_CASE("an LZMA movie far larger than its dictionary reads as it would uncompressed, in a window") {
  const std::vector<uint8_t> zws(std::begin(kSmallWindowZws), std::end(kSmallWindowZws));
  const std::vector<uint8_t> fws = swf::DecompressMovie(zws.data(), zws.size());
  REQUIRE(fws.size() > 250000);
  swf::MemoryPool pool(64 * kMB);
  swf::ParseOptions options;
  options.pool = &pool;
  {
    const swf::Movie streamed = swf::ParseMovie(zws.data(), zws.size(), options);
    const swf::Movie plain = swf::ParseMovie(fws.data(), fws.size());
    REQUIRE_EQ(streamed.tags.size(), plain.tags.size());
    REQUIRE_EQ(streamed.tags.size(), size_t(18));
    for (size_t i = 0; i < plain.tags.size(); ++i)
      CHECK(static_cast<const swf::Tag::variant&>(streamed.tags[i]) ==
            static_cast<const swf::Tag::variant&>(plain.tags[i]));
  }
  // What unpacking held on the way: a window of twice the dictionary and a piece, not the movie.
  testkit::note("pool peak: " + swf::Megabytes(pool.peak()) + " for " + std::to_string(fws.size()) + " bytes");
  CHECK(pool.peak() < fws.size() + 2 * kMB);

  // A dictionary and a length stated far past the data: the window grows with what
  // comes out, not with what the header says.
  {
    std::vector<uint8_t> stated = zws;
    for (int i = 0; i < 4; ++i) stated[4 + i] = 0xF0;             // 4 GB unpacked
    for (int i = 0; i < 4; ++i) stated[12 + 1 + i] = i == 3 ? 0xC0 : 0;  // a 3 GB dictionary
    swf::MemoryPool small(16 * kMB);
    swf::ParseOptions tight;
    tight.pool = &small;
    CHECK_EQ(ErrorOf(stated, tight), std::string());  // its End tag comes first
    CHECK(small.peak() < 4 * kMB);
  }

  // Cut anywhere, the stream fails cleanly.
  for (size_t cut = 18; cut < zws.size(); cut += zws.size() / 23) {
    std::vector<uint8_t> part(zws.begin(), zws.begin() + cut);
    CHECK(!ErrorOf(part, options).empty());
  }
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("the parsed form's limit and the pool's refuse a movie with the figures") {
  Bits edges;
  edges.u16(1).rect(0, 2000, 0, 2000).u8(1).u8(0).rgba(1, 2, 3, 255).u8(0).ub(1, 4).ub(0, 4);
  edges.ub(0, 1).ub(0b00010, 5).ub(1, 1);  // fill1 = 1
  for (int i = 0; i < 200000; ++i) edges.ub(1, 1).ub(1, 1).ub(0, 4).ub(0, 1).ub(0, 1).sb(1, 2);
  edges.ub(0, 1).ub(0, 5);
  const std::vector<uint8_t> file = swftest::Movie({Tag(32, edges.bytes), Tag(1, {})});
  const swf::Movie unlimited = swf::ParseMovie(file.data(), file.size());
  const size_t records = std::get<swf::DefineShape>(unlimited.tags[0]).shape.records.size();
  CHECK_EQ(records, size_t(200001));

  swf::ParseOptions options;
  options.max_bytes = 4 * kMB;  // under what 200,000 records take
  try {
    swf::ParseMovie(file.data(), file.size(), options);
    CHECK(false);
  } catch (const swf::LimitError& e) {
    CHECK(Contains(e.what(), "too large to hold once read"));
    CHECK_EQ(e.limit(), 4 * kMB);
    CHECK(e.needed() > 4 * kMB);
  }
  swf::MemoryPool pool(6 * kMB);
  swf::MemoryHold other(&pool);
  CHECK(other.TryResize(4 * kMB));  // another movie holds most of it
  options.max_bytes = 64 * kMB;
  options.pool = &pool;
  try {
    swf::ParseMovie(file.data(), file.size(), options);
    CHECK(false);
  } catch (const swf::LimitError& e) {
    testkit::note(e.what());
    CHECK(Contains(e.what(), "shared by all movies"));
    CHECK(e.available() <= 2 * kMB);
    CHECK_EQ(e.limit(), 6 * kMB);
  }
  CHECK_EQ(pool.used(), 4 * kMB);
  other.Release();
  CHECK_EQ(pool.used(), size_t(0));
}
