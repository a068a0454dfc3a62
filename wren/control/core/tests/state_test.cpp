// The saved-state format: what is written reads back equal, in one piece or a few
// bytes at a time and never past its end; every kind of damage, truncation and
// overstated size is a StateError that says what is wrong, before anything large is
// allocated; and the text form that property bags keep.
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "moviecontrol/state.h"
#include "moviecontrol/text64.h"
#include "testkit.h"

using namespace moviecontrol;

namespace {

// Fills every settings field and adds movie bytes, so all eight record types are written: 38 bytes
// for the path record, 55 for the six of fixed size and 3006 for the movie, 3115 with the header.
SavedState Full() {
  SavedState s;
  s.settings.movie = u"C:\\动画\\flight.swf";
  s.settings.playing = false;
  s.settings.loop = false;
  s.settings.embed_movie = true;
  s.settings.quality = Quality::Best;
  s.settings.scale_mode = ScaleMode::NoScale;
  s.settings.background = 0x8000000F;  // COLOR_BTNFACE
  s.settings.frame = 41;
  s.settings.extent_x = 12345;
  s.settings.extent_y = 6789;
  for (int i = 0; i < 3000; ++i) s.movie_bytes.push_back(uint8_t(i * 7));
  return s;
}

// Reads from `bytes` at most `piece` bytes per call, counting what it was asked for.
struct PieceSource {
  const std::vector<uint8_t>& bytes;
  size_t piece;
  size_t pos = 0;
  size_t largest_ask = 0;
  size_t operator()(uint8_t* out, size_t want) {
    largest_ask = std::max(largest_ask, want);
    // Once `pos` reaches the end this is 0, which the decoder takes as the end of the data.
    const size_t n = std::min({want, piece, bytes.size() - pos});
    std::copy(bytes.begin() + long(pos), bytes.begin() + long(pos + n), out);
    pos += n;
    return n;
  }
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Makes the checksum fit the body again, so that a change reaches the record reader.
void Reseal(std::vector<uint8_t>& b) {
  // Offsets 8 and 12 are the header's length and checksum fields. A changed body that is not
  // resealed is stopped by the length or checksum test and never gets to the records.
  Put32(b, 8, uint32_t(b.size() - kStateHeaderBytes));
  Put32(b, 12, uint32_t(crc32(0, b.data() + kStateHeaderBytes, uInt(b.size() - kStateHeaderBytes))));
}

// Uses the encoder's record layout but checks nothing, so wrong sizes, unknown tags and repeats
// can be made.
void AddRecord(std::vector<uint8_t>& b, uint16_t tag, const std::vector<uint8_t>& value) {
  b.push_back(uint8_t(tag));
  b.push_back(uint8_t(tag >> 8));
  const size_t at = b.size();
  b.resize(at + 4);
  Put32(b, at, uint32_t(value.size()));
  b.insert(b.end(), value.begin(), value.end());
}

// A header and the given records, sealed.
std::vector<uint8_t> WithRecords(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& records) {
  // Format 1, a zero reserved word, then 8 zero bytes for the length and checksum that Reseal
  // fills in.
  std::vector<uint8_t> b = {'R', 'X', 'M', 'C', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& [tag, value] : records) AddRecord(b, tag, value);
  Reseal(b);
  return b;
}

// An empty result means that no StateError was thrown; the expected parts are not empty, so Has
// then fails. Exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const StateError& e) {
    return e.what();
  }
  return "";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_CASE("states read back equal, from memory and a few bytes at a time, never reading past their end") {
  SavedState defaults;
  SavedState path_only;
  path_only.settings.movie = u"D:\\m.swf";
  SavedState empty_path_embedded;  // EmbedMovie set before any movie
  empty_path_embedded.settings.embed_movie = true;
  for (const SavedState& s : {defaults, path_only, empty_path_embedded, Full()}) {
    const std::vector<uint8_t> bytes = EncodeState(s);
    CHECK_EQ(bytes.size(), EncodedStateSize(s));
    CHECK(DecodeState(bytes.data(), bytes.size()) == s);

    std::vector<uint8_t> followed = bytes;  // another object's data after ours
    followed.insert(followed.end(), {1, 2, 3, 4, 5});
    // Pieces of one and seven bytes split the header and the records across calls; a megabyte lets
    // a whole request be met at once.
    for (size_t piece : {size_t(1), size_t(7), size_t(1) << 20}) {
      // std::ref keeps the counters in this object, so `pos` can be compared below: it must stop
      // at the state's end, with the 5 following bytes unread.
      PieceSource source{followed, piece};
      CHECK(DecodeState(std::ref(source)) == s);
      CHECK_EQ(source.pos, bytes.size());
    }
  }
  // Without the movie, a state is a few dozen bytes.
  CHECK(EncodeState(path_only).size() < 100);
  // The copy keeps embed_movie set, so the two differ only by the movie record: 3000 bytes and its
  // 6-byte header.
  CHECK_EQ(EncodeState(Full()).size() - EncodeState([] {
             SavedState s = Full();
             s.movie_bytes.clear();
             return s;
           }()).size(),
           3000u + 6u);
}

TEST_CASE("every cut of a state is refused as cut short, in memory and from a stream") {
  const std::vector<uint8_t> bytes = EncodeState(Full());
  // Every cut is tried through the first 200 bytes, which hold the header, the small records and
  // the start of the movie; the rest is movie bytes and goes in steps of 97.
  for (size_t cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 97)) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    // The length is tested before the checksum, so a cut body is reported as cut short and not as
    // a mismatch.
    const std::string memory = ErrorOf([&] { DecodeState(part.data(), part.size()); });
    PieceSource source{part, 5};
    const std::string stream = ErrorOf([&] { DecodeState(std::ref(source)); });
    if (!CHECK(Has(memory, "cut short")) || !CHECK(Has(stream, "cut short")))
      testkit::note("cut at " + std::to_string(cut) + ": " + memory + " / " + stream);
  }
}

TEST_CASE("damaged states are refused with what is wrong") {
  const std::vector<uint8_t> good = EncodeState(Full());
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    // A part of the expected message, which shows that the case failed for its own reason and not
    // at an earlier test.
    const char* says;
  };
  // Byte 40 lies in the path, where 0x10 turns the 'g' of "flight" into 'w'; that is still a
  // plausible path, so only the checksum gives it away. In the past-the-end case offset 18 is the
  // first record's length field (16 + 2), set to 200 with one byte left, and Reseal lets it get
  // past the checksum. Frame 70000 is 0x11170, stored as the bytes 70 11 01 00.
  const Case cases[] = {
      {"another format", [&] { auto b = good; b[0] = 'P'; return b; }, "not a saved state"},
      {"format 0", [&] { auto b = good; b[4] = 0; return b; }, "header is not valid"},
      {"a newer format", [&] { auto b = good; b[4] = 2; return b; }, "newer version of the movie control (format 2"},
      {"reserved bits", [&] { auto b = good; b[6] = 1; return b; }, "header is not valid"},
      {"a body larger than any state", [&] { auto b = good; Put32(b, 8, 0xFFFFFFF0u); return b; }, "more than any state"},
      {"a changed byte", [&] { auto b = good; b[40] ^= 0x10; return b; }, "checksum"},
      {"a record past the end", [] { auto b = WithRecords({{2, {1}}}); Put32(b, 18, 200); Reseal(b); return b; },
       "runs past the end"},
      {"a record header cut short", [] { auto b = WithRecords({{2, {1}}}); b.push_back(2); Reseal(b); return b; },
       "record is cut short"},
      {"a record twice", [] { return WithRecords({{2, {1}}, {2, {1}}}); }, "appears twice"},
      {"flags of the wrong size", [] { return WithRecords({{2, {1, 0}}}); }, "wrong size"},
      {"unknown flags", [] { return WithRecords({{2, {0x81}}}); }, "unknown flags"},
      {"quality 9", [] { return WithRecords({{3, {9}}}); }, "quality"},
      {"scale mode 4", [] { return WithRecords({{4, {4}}}); }, "scale mode"},
      {"a background that is no colour", [] { return WithRecords({{5, {1, 2, 3, 0x12}}}); }, "not a colour"},
      {"frame 70000", [] { return WithRecords({{6, {0x70, 0x11, 1, 0}}}); }, "frame number"},
      {"no width", [] { return WithRecords({{7, {0, 0, 0, 0, 1, 0, 0, 0}}}); }, "size is out of range"},
      {"a negative height", [] { return WithRecords({{7, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}}); },
       "size is out of range"},
      {"a path of odd length", [] { return WithRecords({{1, {'a', 0, 'b'}}}); }, "path has a wrong length"},
      {"a null in the path", [] { return WithRecords({{1, {'a', 0, 0, 0}}}); }, "null character"},
      {"a movie that is not embedded", [] { return WithRecords({{2, {1}}, {8, {'F', 'W', 'S'}}}); },
       "not embedded"},
      {"an empty embedded movie", [] { return WithRecords({{2, {4}}, {8, {}}}); }, "wrong length"},
      {"bytes after the end", [&] { auto b = good; b.push_back(0); return b; }, "follow its end"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = c.make();
    const std::string e = ErrorOf([&] { DecodeState(b.data(), b.size()); });
    if (!CHECK(Has(e, c.says))) testkit::note(std::string(c.name) + ": \"" + e + "\"");
  }
}

TEST_CASE("a state that claims a huge body is read only as far as its bytes go") {
  std::vector<uint8_t> b = EncodeState(SavedState{});
  Put32(b, 8, uint32_t(kMaxStateBodyBytes));  // the largest it may claim; the bytes end long before
  // This source would hand over up to a gigabyte per call, so `largest_ask` shows the decoder's
  // own limit.
  PieceSource source{b, size_t(1) << 30};
  CHECK(Has(ErrorOf([&] { DecodeState(std::ref(source)); }), "cut short"));
  CHECK(source.largest_ask <= (size_t(1) << 20));  // asked (and grown) a megabyte at a time

  std::vector<uint8_t> over = b;
  Put32(over, 8, uint32_t(kMaxStateBodyBytes + 1));
  PieceSource refused{over, 64};
  CHECK(Has(ErrorOf([&] { DecodeState(std::ref(refused)); }), "more than any state"));
  CHECK_EQ(refused.pos, kStateHeaderBytes);  // refused on the header alone
}

TEST_CASE("records of a later revision are read past; missing ones keep their defaults") {
  // Tags 40 and 9 lie outside 1 to 8. Tag 40 would not fit the decoder's 32-bit mask of seen
  // records, so it has to be skipped before the shift.
  const std::vector<uint8_t> b = WithRecords({{40, {9, 9, 9}}, {3, {0}}, {9, {}}});
  SavedState expected;
  expected.settings.quality = Quality::Low;
  CHECK(DecodeState(b.data(), b.size()) == expected);
  // An empty body is a complete state, with length 0 and checksum 0.
  const std::vector<uint8_t> none = WithRecords({});
  CHECK(DecodeState(none.data(), none.size()) == SavedState{});
}

TEST_CASE("what no state may hold is not written") {
  SavedState long_path;
  long_path.settings.movie.assign(kMaxPathUnits + 1, u'a');
  CHECK(Has(ErrorOf([&] { EncodeState(long_path); }), "longer than a path"));
  // The decoder refuses movie bytes without the embed flag as well, so writing them would make a
  // state that cannot be read back.
  SavedState loose = Full();
  loose.settings.embed_movie = false;
  CHECK(Has(ErrorOf([&] { EncodeState(loose); }), "only when the movie is embedded"));
  SavedState bad_quality;
  bad_quality.settings.quality = Quality(17);
  CHECK(Has(ErrorOf([&] { EncodeState(bad_quality); }), "quality"));
}

TEST_CASE("text64 reads back what it writes and refuses what is not base64") {
  std::vector<uint8_t> bytes;
  // At each turn `bytes` holds n bytes, so lengths 0 to 39 cover full groups and both kinds of
  // padding: n = 3 gives 4 characters, n = 4 gives 8.
  for (size_t n = 0; n < 40; ++n) {
    const std::u16string text = EncodeText64(bytes.data(), bytes.size());
    CHECK_EQ(text.size(), (n + 2) / 3 * 4);
    CHECK(DecodeText64(text.data(), text.size(), 1000) == bytes);
    bytes.push_back(uint8_t(n * 37 + 11));
  }
  const std::u16string hello = u"SGVsbG8=";
  const std::vector<uint8_t> expected = {'H', 'e', 'l', 'l', 'o'};
  CHECK(DecodeText64(hello.data(), hello.size(), 5) == expected);

  // In order: seven characters, '=' inside the first group, a foreign sign, '=' at the very start,
  // '=' in the middle of the last group, and a character beyond ASCII.
  for (const std::u16string bad : {u"SGVsbG8", u"SGV=bG8=", u"SG!sbG8=", u"=GVsbG8=", u"A==B", u"SGVsbG8\u4e2d"}) {
    const std::string e = ErrorOf([&] { DecodeText64(bad.data(), bad.size(), 1000); });
    if (!CHECK(Has(e, "damaged"))) testkit::note("accepted " + testkit::show(bad));
  }
  // The limit is known from the length alone.
  CHECK(Has(ErrorOf([&] { DecodeText64(hello.data(), hello.size(), 4); }), "more bytes"));
}
