// The tag reader: hand-made tags and their decoded values, damaged tags, and a
// walk over third-party movies.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "swf/reader.h"
#include "swf_bytes.h"
#include "testkit.h"

using swftest::Bits;
using swftest::Tag;

namespace {

swf::Movie Parse(const std::vector<uint8_t>& file) { return swf::ParseMovie(file.data(), file.size()); }

swf::Movie ParseTags(const std::vector<std::vector<uint8_t>>& tags) { return Parse(swftest::Movie(tags)); }

// Returns a copy, since callers pass a Movie that is destroyed at the end of the same statement
// and a reference into it would dangle. The REQUIREs come before tags[0] and *t are used, so a
// wrong count or type stops the test there.
template <class T>
T Only(const swf::Movie& m) {
  REQUIRE_EQ(m.tags.size(), size_t(1));
  const T* t = std::get_if<T>(&m.tags[0]);
  REQUIRE(t != nullptr);
  return *t;
}

// A shape body: id 1, bounds, then the given styles and records.
Bits ShapeStart(uint16_t id = 1) {
  Bits b;
  b.u16(id).rect(0, 2000, 0, 2000);
  return b;
}

// One solid fill, one line, a move and a closed square of straight edges, one edge curved.
std::vector<uint8_t> SquareShape(int version) {
  // The path closes: from (100, 200) to (1100, 200) and (1100, 1200), by the curve to (100, 1200)
  // and back to the start. The records are the same for the four versions; what differs is the
  // styles and what stands before them.
  Bits b = ShapeStart();
  if (version == 4) b.rect(0, 2000, 0, 2000).u8(0x04);  // edge bounds, non-zero winding
  b.u8(1).u8(0x00);                                    // one solid fill
  // Colours have an alpha byte from version 3 on. The value 128 shows whether it was read or
  // filled in as 255.
  if (version >= 3) b.rgba(255, 0, 0, 128); else b.rgb(255, 0, 0);
  b.u8(1).u16(40);  // one line, 2 px
  // The flag fields add up to 16 bits, so the miter limit after them starts on a byte. It is
  // present because the join field is 2, miter; 0x0280 is 2.5 in 8.8 fixed point.
  if (version == 4) {
    // caps: none at start, square at end; miter join with limit 2.5; no fill
    b.ub(1, 2).ub(2, 2).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(0, 5).ub(1, 1).ub(2, 2).u16(0x0280);
    b.rgba(0, 0, 255, 255);
  } else if (version == 3) {
    b.rgba(0, 0, 255, 255);
  } else {
    b.rgb(0, 0, 255);
  }
  // One bit for each index is enough for 0, no style, and 1, the first. The next record starts
  // with 0 for a style change, then five flags: new styles, line, fill1, fill0, move. 0b01101 sets
  // line, fill1 and move; the move is stored first, then the fill index, then the line index.
  b.ub(1, 4).ub(1, 4);  // fill bits, line bits
  // style change: line 1, fill1 1, move to (100, 200)
  b.ub(0, 1).ub(0b01101, 5).ub(12, 5).sb(100, 12).sb(200, 12).ub(1, 1).ub(1, 1);
  // An edge stores its number width less 2, so 12-bit numbers are announced as 10. The two 0 bits
  // after that say not general and horizontal, so a single delta follows.
  b.ub(1, 1).ub(1, 1).ub(12 - 2, 4).ub(0, 1).ub(0, 1).sb(1000, 12);   // horizontal +1000
  b.ub(1, 1).ub(1, 1).ub(12 - 2, 4).ub(0, 1).ub(1, 1).sb(1000, 12);   // vertical +1000
  // The second bit, 0, makes this a curve: the control point relative to the current point, then
  // the end point relative to the control point.
  b.ub(1, 1).ub(0, 1).ub(12 - 2, 4).sb(-500, 12).sb(100, 12).sb(-500, 12).sb(-100, 12);  // curve
  // A vertical step written in the general form with both deltas, so that form is read as well; it
  // has to decode to the same kind of record as the short form.
  b.ub(1, 1).ub(1, 1).ub(12 - 2, 4).ub(1, 1).sb(0, 12).sb(-1000, 12);  // general line
  // A style change with its five flags at 0 ends the records.
  b.ub(0, 1).ub(0, 5);                                                 // end
  return b.bytes;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST_CASE("simple tags decode to their values") {
  swf::Movie m = ParseTags({Tag(9, Bits().rgb(10, 20, 30).bytes), Tag(69, Bits().u32(0x19).bytes),
                            Tag(1, {}), Tag(43, Bits().str("intro").bytes), Tag(28, Bits().u16(7).bytes),
                            Tag(5, Bits().u16(3).u16(4).bytes)});
  REQUIRE_EQ(m.tags.size(), size_t(6));
  // The tag stores three colour bytes; the reader sets alpha to 255.
  CHECK(std::get<swf::SetBackgroundColor>(m.tags[0]).color == (swf::Rgba{10, 20, 30, 255}));
  CHECK_EQ(std::get<swf::FileAttributes>(m.tags[1]).flags, 0x19u);
  CHECK(std::holds_alternative<swf::ShowFrame>(m.tags[2]));
  // The reader keeps code 43 undecoded: five letters and the terminating zero make the 6 bytes of
  // its body.
  const auto& label = std::get<swf::UnknownTag>(m.tags[3]);
  CHECK_EQ(label.code, 43);
  CHECK_EQ(label.body.size(), size_t(6));
  // Code 28 stores just a depth, code 5 a character id and then a depth. Both give the same
  // struct, told apart by version.
  const auto& r2 = std::get<swf::RemoveObject>(m.tags[4]);
  CHECK_EQ(r2.version, 2);
  CHECK_EQ(r2.depth, 7);
  const auto& r1 = std::get<swf::RemoveObject>(m.tags[5]);
  CHECK_EQ(r1.version, 1);
  CHECK_EQ(r1.character_id, 3);
  CHECK_EQ(r1.depth, 4);
  CHECK_EQ(m.info.version, 10);
  CHECK_EQ(m.info.frame.xmax, 11000);
}

TEST_CASE("long-form lengths and unknown tags are read by their length") {
  // The six length bits of a short tag header cannot state 300, as they end at 62 and use 63 to
  // announce a 32-bit length. The second tag has the long form with a body of 3 bytes, which must
  // be accepted too.
  std::vector<uint8_t> body(300, 0xAB);
  swf::Movie m = ParseTags({Tag(12, body), Tag(9, Bits().rgb(1, 2, 3).bytes, true)});
  REQUIRE_EQ(m.tags.size(), size_t(2));
  CHECK_EQ(std::get<swf::UnknownTag>(m.tags[0]).body.size(), size_t(300));
  // This colour comes out right just if the 300 bytes before it were stepped over exactly.
  CHECK(std::get<swf::SetBackgroundColor>(m.tags[1]).color == (swf::Rgba{1, 2, 3, 255}));
}

TEST_CASE("shape records: styles, moves, straight and curved edges, per shape version") {
  // Tag codes in the order of the shape versions, so version 1 is at index 0.
  const int codes[] = {2, 22, 32, 83};
  for (int version = 1; version <= 4; ++version) {
    const auto s = Only<swf::DefineShape>(ParseTags({Tag(uint16_t(codes[version - 1]), SquareShape(version))}));
    CHECK_EQ(s.version, version);
    CHECK_EQ(s.id, 1);
    CHECK_EQ(s.bounds.xmax, 2000);
    REQUIRE_EQ(s.shape.fills.size(), size_t(1));
    CHECK(s.shape.fills[0].color == (swf::Rgba{255, 0, 0, uint8_t(version >= 3 ? 128 : 255)}));
    REQUIRE_EQ(s.shape.lines.size(), size_t(1));
    const swf::LineStyle& l = s.shape.lines[0];
    CHECK_EQ(l.width, 40);
    CHECK(l.color == (swf::Rgba{0, 0, 255, 255}));
    if (version == 4) {
      CHECK(s.uses_fill_winding);
      CHECK(l.start_cap == swf::CapStyle::None);
      CHECK(l.end_cap == swf::CapStyle::Square);
      CHECK(l.join == swf::JoinStyle::Miter);
      CHECK_EQ(l.miter_limit, 0x0280);
      CHECK(l.no_vscale);
      CHECK(!l.no_hscale);
      CHECK(l.no_close);
    } else {
      // Versions 1 to 3 store no join, so the reader has to fill in round.
      CHECK(l.join == swf::JoinStyle::Round);
    }
    const auto& rec = s.shape.records;
    // The move and its style change share one record, and the end record is not kept, which leaves
    // five.
    REQUIRE_EQ(rec.size(), size_t(5));
    // MoveTo gives the move alone, so the expected record gets its style indices and their has_
    // flags here; == compares the record as a whole.
    CHECK(rec[0] == [] {
      swf::ShapeRecord r = swf::ShapeRecord::MoveTo(100, 200);
      r.has_fill1 = r.has_line = true;
      r.fill1 = r.line = 1;
      return r;
    }());
    CHECK(rec[1] == swf::ShapeRecord::Line(1000, 0));
    CHECK(rec[2] == swf::ShapeRecord::Line(0, 1000));
    CHECK(rec[3] == swf::ShapeRecord::Curve(-500, 100, -500, -100));
    CHECK(rec[4] == swf::ShapeRecord::Line(0, -1000));
  }
}

TEST_CASE("gradient, focal and bitmap fills with spread and interpolation modes") {
  Bits b = ShapeStart();
  // The shape goes out under code 83, version 4, so edge bounds and a flags byte stand before the
  // styles.
  b.rect(0, 2000, 0, 2000).u8(0);
  // Behind each gradient matrix one byte holds the spread (2 bits), the interpolation (2 bits) and
  // the record count (4 bits), then come the records as ratio and colour. The values 1, 1, 2
  // therefore mean reflect, linear RGB and two records.
  b.u8(3);
  // linear, reflect + linear RGB, two records
  b.u8(0x10).matrix(0x8000, 0x8000, 100, -100).ub(1, 2).ub(1, 2).ub(2, 4);
  b.u8(0).rgba(255, 0, 0, 255).u8(255).rgba(0, 0, 255, 128);
  // focal, repeat, one record, focal point -0.5
  b.u8(0x13).matrix(0, 0).ub(2, 2).ub(0, 2).ub(1, 4).u8(128).rgba(1, 2, 3, 4).u16(uint16_t(-128));
  // clipped bitmap 7
  b.u8(0x41).u16(7).matrix(20, 40);
  // No lines, index widths of 0 and the end record at once: the fills have to be read although no
  // edge uses them.
  b.u8(0).ub(0, 4).ub(0, 4).ub(0, 1).ub(0, 5);
  const auto s = Only<swf::DefineShape>(ParseTags({Tag(83, b.bytes)}));
  REQUIRE_EQ(s.shape.fills.size(), size_t(3));
  const swf::FillStyle& lin = s.shape.fills[0];
  CHECK(lin.type == swf::FillType::LinearGradient);
  CHECK_EQ(lin.matrix.sx, 0x8000);
  CHECK_EQ(lin.matrix.ty, -100);
  CHECK(lin.gradient.spread == swf::SpreadMode::Reflect);
  CHECK(lin.gradient.interpolation == swf::InterpolationMode::Linear);
  REQUIRE_EQ(lin.gradient.records.size(), size_t(2));
  CHECK_EQ(lin.gradient.records[1].ratio, 255);
  CHECK(lin.gradient.records[1].color == (swf::Rgba{0, 0, 255, 128}));
  const swf::FillStyle& focal = s.shape.fills[1];
  CHECK(focal.type == swf::FillType::FocalGradient);
  CHECK(focal.gradient.spread == swf::SpreadMode::Repeat);
  // Kept as the raw 8.8 number: -128 / 256 = -0.5. It is written as unsigned 16 bits, so this
  // checks the sign as well.
  CHECK_EQ(focal.gradient.focal_point, -128);
  const swf::FillStyle& bmp = s.shape.fills[2];
  CHECK(bmp.type == swf::FillType::ClippedBitmap);
  CHECK_EQ(bmp.bitmap_id, 7);
  CHECK_EQ(bmp.matrix.tx, 20);
}

TEST_CASE("extended style counts and new styles in mid-shape") {
  Bits b = ShapeStart();
  // A count byte of 255 says that the real count follows in 16 bits.
  b.u8(0xFF).u16(300);
  for (int i = 0; i < 300; ++i) b.u8(0).rgba(uint8_t(i), 0, 0, 255);
  b.u8(0);                      // no lines
  // Index 300 needs 9 bits, which reach 511; 8 would stop at 255.
  b.ub(9, 4).ub(0, 4);          // 9 fill bits
  b.ub(0, 1).ub(0b00100, 5).ub(300, 9);  // fill1 = 300
  // The index in this record still has 9 bits and belongs to the old fills, because the new widths
  // come after the new styles.
  b.ub(0, 1).ub(0b10100, 5).ub(0, 9);    // new styles (fill1 = 0 of the old ones)
  // One fill and one line, then the index widths that hold from here on, now one bit each.
  b.u8(1).u8(0).rgba(9, 9, 9, 9).u8(1).u16(20).rgba(1, 1, 1, 1).ub(1, 4).ub(1, 4);
  b.ub(0, 1).ub(0b01100, 5).ub(1, 1).ub(1, 1);  // fill1 = 1, line = 1 of the new styles
  b.ub(0, 1).ub(0, 5);
  const auto s = Only<swf::DefineShape>(ParseTags({Tag(32, b.bytes)}));
  // The shape's own list stays at 300. New styles are kept in the record that brings them, and the
  // indices of later records count in those lists.
  CHECK_EQ(s.shape.fills.size(), size_t(300));
  CHECK_EQ(s.shape.fills[299].color.r, 43);  // 299 & 255
  REQUIRE_EQ(s.shape.records.size(), size_t(3));
  CHECK_EQ(s.shape.records[0].fill1, 300u);
  CHECK(s.shape.records[1].has_new_styles);
  CHECK_EQ(s.shape.records[1].new_fills.size(), size_t(1));
  CHECK_EQ(s.shape.records[1].new_lines.size(), size_t(1));
  CHECK_EQ(s.shape.records[2].line, 1u);
}

TEST_CASE("PlaceObject 1 to 3 with their optional fields") {
  Bits p1;
  // A colour transform has the add flag, the multiply flag and the number width, then the multiply
  // terms before the add terms. 256 stands for 1.0 and needs 10 signed bits, as 9 stop at 255.
  p1.u16(5).u16(2).matrix(40, 60).ub(1, 1).ub(1, 1).ub(10, 4).sb(256, 10).sb(128, 10).sb(0, 10).sb(-20, 10).sb(0, 10).sb(30, 10);
  Bits p2;
  // 0x7F sets seven flags: move, character, matrix, colour transform, ratio, name and clip depth.
  // The fields come in that order behind the depth; move has no field of its own.
  p2.u8(0x7F).u16(3).u16(9).matrix(0x20000, 0x10000, -20, 20);
  p2.ub(1, 1).ub(1, 1).ub(10, 4).sb(256, 10).sb(256, 10).sb(256, 10).sb(128, 10).sb(1, 10).sb(2, 10).sb(3, 10).sb(-4, 10);
  p2.u16(32768).str("clip").u16(10);
  Bits p3;
  // Two flag bytes: 0x06 is character and matrix, 0x0F is filters, blend mode, bitmap cache and
  // class name. The class name stands between the depth and the character id.
  p3.u8(0x06).u8(0x0F).u16(4).str("Foo").u16(11).matrix(0, 0);
  // Count, type, two 32-bit blur sizes and a byte of passes: 1 + 1 + 4 + 4 + 1 = 11 bytes. The
  // test expects 11 in filter_bytes, so the count byte is kept with the filters.
  p3.u8(1).u8(1).u32(0x10000).u32(0x10000).u8(1);  // one blur filter
  p3.u8(3).u8(1);                                   // blend mode, cache as bitmap
  Bits p4;
  p4.u8(0x01).u16(4);  // move only
  swf::Movie m = ParseTags({Tag(4, p1.bytes), Tag(26, p2.bytes), Tag(70, p3.bytes), Tag(26, p4.bytes)});
  REQUIRE_EQ(m.tags.size(), size_t(4));
  const auto& a = std::get<swf::PlaceObject>(m.tags[0]);
  CHECK_EQ(a.version, 1);
  CHECK_EQ(*a.character_id, 5);
  CHECK_EQ(a.depth, 2);
  CHECK_EQ(a.matrix->tx, 40);
  REQUIRE(a.color_transform.has_value());
  CHECK_EQ(a.color_transform->mul[1], 128);
  CHECK_EQ(a.color_transform->add[0], -20);
  CHECK_EQ(a.color_transform->mul[3], 256);  // no alpha in version 1
  const auto& b = std::get<swf::PlaceObject>(m.tags[1]);
  CHECK(b.move);
  CHECK_EQ(b.depth, 3);
  CHECK_EQ(b.matrix->sx, 0x20000);
  CHECK_EQ(b.color_transform->mul[3], 128);
  CHECK_EQ(b.color_transform->add[3], -4);
  CHECK_EQ(*b.ratio, 32768);
  CHECK_EQ(*b.name, std::string("clip"));
  CHECK_EQ(*b.clip_depth, 10);
  const auto& c = std::get<swf::PlaceObject>(m.tags[2]);
  CHECK_EQ(c.version, 3);
  CHECK_EQ(*c.class_name, std::string("Foo"));
  CHECK_EQ(*c.character_id, 11);
  CHECK(c.has_filters);
  CHECK_EQ(c.filter_bytes.size(), size_t(11));
  CHECK_EQ(*c.blend_mode, 3);
  CHECK_EQ(*c.cache_as_bitmap, 1);
  const auto& d = std::get<swf::PlaceObject>(m.tags[3]);
  CHECK(d.move);
  // A field whose flag is off stays without a value, which tells a pure move from a tag that sets
  // zeros.
  CHECK(!d.character_id && !d.matrix && !d.color_transform);
}

TEST_CASE("DefineSprite keeps its own timeline") {
  Bits sprite;
  sprite.u16(8).u16(2);
  // The inner tags are encoded like those of the movie and closed by an End tag of their own, the
  // u16(0).
  sprite.raw(Tag(26, Bits().u8(0x02).u16(1).u16(1).bytes)).raw(Tag(1, {})).raw(Tag(1, {})).u16(0);
  swf::Movie m = ParseTags({Tag(39, sprite.bytes), Tag(1, {})});
  // The sprite's End tag ends the sprite alone, so the ShowFrame behind it still belongs to the
  // movie.
  REQUIRE_EQ(m.tags.size(), size_t(2));
  const auto& s = std::get<swf::DefineSprite>(m.tags[0]);
  CHECK_EQ(s.id, 8);
  CHECK_EQ(s.frame_count, 2);
  // One placement and two frames; the End tag is not stored.
  REQUIRE_EQ(s.tags.size(), size_t(3));
  CHECK(std::holds_alternative<swf::PlaceObject>(s.tags[0]));
}

TEST_CASE("DefineMorphShape 1 and 2 pair start and end styles and edges") {
  for (int version = 1; version <= 2; ++version) {
    Bits edges_end;
    // The end edges carry no styles, so both index widths are 0 and the first record is just a
    // move to (0, 0).
    edges_end.ub(0, 4).ub(0, 4).ub(0, 1).ub(0b00001, 5).ub(12, 5).sb(0, 12).sb(0, 12);
    edges_end.ub(1, 1).ub(1, 1).ub(10, 4).ub(0, 1).ub(0, 1).sb(2000, 12).ub(0, 1).ub(0, 5);
    Bits rest;  // styles and start edges
    // Start and end values stand side by side within a style: the fill has its two colours, the
    // line below its two widths and then its two colours.
    rest.u8(1).u8(0).rgba(255, 0, 0, 255).rgba(0, 255, 0, 128);
    rest.u8(1).u16(20).u16(60);
    // Version 2 adds 16 flag bits to a line, laid out as in a version 4 shape; the second field,
    // 1, is the bevel join.
    if (version == 2) rest.ub(0, 2).ub(1, 2).ub(0, 1).ub(0, 3).ub(0, 5).ub(0, 1).ub(0, 2);
    rest.rgba(0, 0, 0, 255).rgba(255, 255, 255, 255);
    rest.ub(1, 4).ub(1, 4).ub(0, 1).ub(0b01101, 5).ub(12, 5).sb(10, 12).sb(10, 12).ub(1, 1).ub(1, 1);
    rest.ub(1, 1).ub(1, 1).ub(10, 4).ub(0, 1).ub(0, 1).sb(1000, 12).ub(0, 1).ub(0, 5);
    Bits b;
    b.u16(4).rect(0, 1000, 0, 10).rect(0, 2000, 0, 10);
    if (version == 2) b.rect(0, 1000, 0, 10).rect(0, 2000, 0, 10).u8(0x01);
    // The 32-bit number is the distance from its own end to the end edges, so it equals the size
    // of the styles and start edges together.
    b.u32(uint32_t(rest.bytes.size())).raw(rest.bytes).raw(edges_end.bytes);
    const auto m = Only<swf::DefineMorphShape>(ParseTags({Tag(version == 1 ? 46 : 84, b.bytes)}));
    CHECK_EQ(m.version, version);
    CHECK_EQ(m.end_bounds.xmax, 2000);
    REQUIRE_EQ(m.fills.size(), size_t(1));
    CHECK(m.fills[0].end.color == (swf::Rgba{0, 255, 0, 128}));
    REQUIRE_EQ(m.lines.size(), size_t(1));
    CHECK_EQ(m.lines[0].end.width, 60);
    if (version == 2) CHECK(m.lines[0].start.join == swf::JoinStyle::Bevel);
    // A move and a line on either side, without the end records.
    CHECK_EQ(m.start_records.size(), size_t(2));
    REQUIRE_EQ(m.end_records.size(), size_t(2));
    CHECK(m.end_records[1] == swf::ShapeRecord::Line(2000, 0));
  }
}

TEST_CASE("damaged tags give an error naming the tag and its offset") {
  std::vector<uint8_t> square = SquareShape(3);
  Bits bad_index = ShapeStart();
  // Two index bits for a single fill, so that index 2 can be written at all. Indices start at 1,
  // so 2 is one past the list.
  bad_index.u8(1).u8(0).rgba(1, 1, 1, 1).u8(0).ub(2, 4).ub(0, 4).ub(0, 1).ub(0b00100, 5).ub(2, 2).ub(0, 1).ub(0, 5);
  Bits bad_line = ShapeStart();
  bad_line.u8(0).u8(0).ub(0, 4).ub(1, 4).ub(0, 1).ub(0b01000, 5).ub(1, 1).ub(0, 1).ub(0, 5);
  Bits huge = ShapeStart();
  // Announces 65535 fills with one byte of data behind the count.
  huge.u8(0xFF).u16(0xFFFF).u8(0);
  Bits bad_fill_type = ShapeStart();
  bad_fill_type.u8(1).u8(0x33);
  Bits bad_place;
  bad_place.u8(0x20).u16(1).raw({'a', 'b'});  // name without its terminator
  Bits bad_filter;
  // The second flag byte announces filters, and the list holds one of type 9, which is not a
  // filter type.
  bad_filter.u8(0x00).u8(0x01).u16(1).u8(1).u8(9);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint16_t code;
    const char* name;
  };
  std::vector<uint8_t> truncated_body(square.begin(), square.begin() + 20);
  std::vector<uint8_t> past_end = swftest::Movie({Tag(32, square)});
  past_end.resize(past_end.size() - 10);  // the shape's length now runs past the data
  // Setting the low byte is enough, as the file is shorter than 256 bytes. With the old length the
  // header would be refused as a truncated file before the tag is reached.
  past_end[4] = uint8_t(past_end.size());  // file length in the header agrees
  Case cases[] = {
      {"truncated shape body", swftest::Movie({Tag(32, truncated_body)}), 32, "DefineShape3"},
      {"length past the end", past_end, 32, "DefineShape3"},
      {"fill index past the fills", swftest::Movie({Tag(32, bad_index.bytes)}), 32, "DefineShape3"},
      {"line index past the lines", swftest::Movie({Tag(22, bad_line.bytes)}), 22, "DefineShape2"},
      {"huge style count", swftest::Movie({Tag(32, huge.bytes)}), 32, "DefineShape3"},
      {"unknown fill type", swftest::Movie({Tag(2, bad_fill_type.bytes)}), 2, "DefineShape"},
      {"unterminated name", swftest::Movie({Tag(26, bad_place.bytes)}), 26, "PlaceObject2"},
      {"unknown filter", swftest::Movie({Tag(70, bad_filter.bytes)}), 70, "PlaceObject3"},
      {"truncated background", swftest::Movie({Tag(9, {1, 2})}), 9, "SetBackgroundColor"},
      {"truncated sprite", swftest::Movie({Tag(39, {1})}), 39, "DefineSprite"},
      {"shape inside a sprite", swftest::Movie({Tag(39, Bits().u16(2).u16(1).raw(Tag(32, truncated_body)).u16(0).bytes)}),
       32, "DefineShape3"},
  };
  for (const Case& c : cases) {
    testkit::note(c.what);
    bool threw = false;
    try {
      Parse(c.file);
    } catch (const swf::Error& e) {
      threw = true;
      // For the shape inside the sprite this asks for 32, the inner tag, not for the 39 around it.
      CHECK_EQ(e.tag_code(), int(c.code));
      CHECK(Contains(e.what(), c.name));
      CHECK(Contains(e.what(), "offset"));
      // The first tag starts at 21: 8 header bytes, a 9-byte rectangle and 4 bytes of rate and
      // count.
      CHECK(e.offset() >= 21 && e.offset() < c.file.size());
    }
    CHECK(threw);
  }
}

TEST_CASE("a small file that unpacks to millions of records is refused, not held") {
  // Two bytes a ShowFrame in the file, far more once read: past the reader's budget.
  std::vector<uint8_t> frames;
  frames.reserve(4u << 20);
  // 40 00 is 0x0040 = 1 << 6, code 1 with an empty body; two million of them make 4 MB of tags.
  for (int i = 0; i < 2000000; ++i) frames.insert(frames.end(), {0x40, 0x00});
  // Shape records: each shape within its own limit, four of them past the movie's.
  Bits edges = ShapeStart();
  edges.u8(1).u8(0).rgba(1, 2, 3, 255).u8(0).ub(1, 4).ub(0, 4).ub(0, 1).ub(0b00010, 5).ub(1, 1);  // fill1 = 1
  // An edge takes 1 + 1 + 4 + 1 + 1 + 2 = 10 bits, so a million fill 1.25 MB. The 0 in the width
  // field means 2-bit numbers, enough for a delta of 1.
  for (int i = 0; i < 1000000; ++i) edges.ub(1, 1).ub(1, 1).ub(0, 4).ub(0, 1).ub(0, 1).sb(1, 2);  // dx = 1
  edges.ub(0, 1).ub(0, 5);
  std::vector<uint8_t> shape = Tag(32, edges.bytes);
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> tags;
  };
  Case cases[] = {{"two million frames", {frames}}, {"four shapes of a million edges", {shape, shape, shape, shape}}};
  for (const Case& c : cases) {
    testkit::note(c.what);
    bool threw = false;
    try {
      Parse(swftest::Movie(c.tags));
    } catch (const swf::Error& e) {
      threw = true;
      CHECK(Contains(e.what(), "too large to hold once read"));
    }
    CHECK(threw);
  }
  CHECK_EQ(Parse(swftest::Movie({shape})).tags.size(), size_t(1));  // one such shape still reads
}

TEST_CASE("a movie that stops at a tag boundary without its End tag still reads") {
  swf::Movie m = Parse(swftest::Movie({Tag(1, {})}, 10, false));
  CHECK_EQ(m.tags.size(), size_t(1));
}

TEST_CASE("tags are read to the end of the file when the header states 0 or too few bytes") {
  const std::vector<uint8_t> square = SquareShape(3);
  const std::vector<uint8_t> whole = swftest::Movie({Tag(32, square), Tag(1, {})});
  const uint32_t length = uint32_t(whole.size());
  // Each stated length with the tags it reads, or none when it is an error.
  const struct {
    // The first tag starts at 21, so a stated 30 ends inside the shape, and the reader has to go
    // on regardless.
    uint32_t stated;
    size_t tags;
  } cases[] = {{0, 2}, {7, 2}, {30, 2}, {length - 1, 2}, {length, 2}, {length + 1, 0}, {0xFFFFFF, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> file = whole;
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(c.stated >> (8 * i));
    testkit::note("stated length " + std::to_string(c.stated));
    try {
      swf::Movie m = Parse(file);
      // This also catches a file that reads although it should fail, as 2 tags are not 0; the
      // check in the handler catches the opposite.
      CHECK_EQ(m.tags.size(), c.tags);
      CHECK_EQ(m.info.file_length, c.stated);  // the header as the file states it
    } catch (const swf::Error& e) {
      CHECK_EQ(c.tags, size_t(0));
      CHECK(Contains(e.what(), "truncated file"));
    }
  }
  // A tag whose length runs past the data is an error wherever the file says it ends.
  std::vector<uint8_t> cut = whole;
  // Takes away the End tag and the ShowFrame, two bytes each, and the last six bytes of the shape.
  cut.resize(cut.size() - 10);
  // With 0 stated there is no length to hold against the size, so the error has to come from the
  // tag's own length.
  for (int i = 4; i < 8; ++i) cut[i] = 0;
  bool threw = false;
  try {
    Parse(cut);
  } catch (const swf::Error& e) {
    threw = CHECK(Contains(e.what(), "tag length past the end of the data"));
  }
  CHECK(threw);
}

// Movies of the corpus whose own bytes are damaged on purpose: a
// DefineSceneAndFrameLabelData tag declares fewer bytes than its strings take, so
// the next "tag" is string data whose length runs past the end of the file.
const char* const kDamagedMovies[] = {
    "fws-08__timeline__frame_label_count_oom.swf",
    "fws-08__timeline__scene_count_oom.swf",
};

TEST_CASE("every third-party movie reads to its end") {
  std::string dir = std::string(TESSALY_SHARED_DIR) + "/corpus/swf-headers";
  DIR* d = opendir(dir.c_str());
  if (!d) SKIP("no third-party corpus at " + dir);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The size test comes first, as n.size() - 4 would wrap around for names such as ".".
    if (n.size() > 4 && n.substr(n.size() - 4) == ".swf") names.push_back(n);
  }
  closedir(d);
  // readdir gives no fixed order; sorting keeps the order of the notes the same from run to run.
  std::sort(names.begin(), names.end());
  int ok = 0;
  size_t tags = 0;
  for (const std::string& n : names) {
    std::ifstream in(dir + "/" + n, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool damaged = std::find(std::begin(kDamagedMovies), std::end(kDamagedMovies), n) != std::end(kDamagedMovies);
    try {
      swf::Movie m = swf::ParseMovie(data.data(), data.size());
      tags += m.tags.size();
      ++ok;
      // Compared as text so that a failure names the movie. A movie listed as damaged that reads
      // after all fails here, so the list has to be kept in step with the reader.
      CHECK_EQ(n + " reads", n + (damaged ? " is damaged" : " reads"));
    } catch (const swf::Error& e) {
      if (damaged) {
        CHECK(e.tag_code() >= 0);
        testkit::note(n + " (damaged): " + e.what());
        continue;
      }
      // The two texts cannot be equal: the check is there to report the movie with its message,
      // and the loop goes on to the next one.
      CHECK_EQ(n + ": " + e.what(), std::string("no error"));
    }
  }
  testkit::note(std::to_string(ok) + " of " + std::to_string(names.size()) + " movies read, " +
                std::to_string(tags) + " tags");
  // Keeps a half-empty corpus directory from passing as a full run.
  CHECK(names.size() >= 360);
}
