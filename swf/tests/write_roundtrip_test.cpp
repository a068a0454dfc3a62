// The writer against the reader: every movie of the table is written, read back and
// compared equal; a few encodings are pinned to the bytes the SWF format documents.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "swf/reader.h"
#include "swf/writer.h"
#include "testkit.h"

using namespace swf;

namespace {

// A common starting point for the table: an 800 x 600 px stage in twips (20 to the pixel) at 24
// frames a second in 8.8 fixed point. frame_count stays 1 even for a movie without a ShowFrame,
// because it is a header value that must survive by itself, not a tally of the tags.
Movie BaseMovie(uint8_t version = 8) {
  Movie m;
  m.info.version = version;
  m.info.frame = Rect{0, 16000, 0, 12000};
  m.info.frame_rate = 24 << 8;
  m.info.frame_count = 1;
  return m;
}

FillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  FillStyle f;
  f.color = Rgba{r, g, b, a};
  return f;
}

// The scale 3 << 14 is 49152, or 0.75 in 16.16 fixed point. r0 and r1 have opposite signs and tx
// and ty differ, so a matrix whose terms were swapped on the way would not compare equal.
FillStyle GradientFill(FillType type, std::vector<GradientRecord> records) {
  FillStyle f;
  f.type = type;
  f.matrix.sx = f.matrix.sy = 3 << 14;
  f.matrix.r0 = -4000;
  f.matrix.r1 = 4000;
  f.matrix.tx = -200;
  f.matrix.ty = 3000;
  f.gradient.records = std::move(records);
  return f;
}

LineStyle Line(uint16_t width, Rgba color) {
  LineStyle l;
  l.width = width;
  l.color = color;
  return l;
}

// A closed square path at (x, y) with the given fill and line indexes.
std::vector<ShapeRecord> Square(Twips x, Twips y, Twips size, uint32_t fill1, uint32_t line) {
  // Only the first record picks styles; the four lines after it inherit them, and their deltas add
  // up to zero on both axes, which closes the path. Style indexes count from 1, with 0 meaning no
  // style.
  ShapeRecord start = ShapeRecord::MoveTo(x, y);
  start.has_fill1 = true;
  start.fill1 = fill1;
  start.has_line = true;
  start.line = line;
  return {start, ShapeRecord::Line(size, 0), ShapeRecord::Line(0, size), ShapeRecord::Line(-size, 0),
          ShapeRecord::Line(0, -size)};
}

// A 2000-twip square whose bounds reach 20 twips further on each side, half the width of its
// 40-twip line. The fill is half transparent only from version 3 on: DefineShape 1 and 2 store
// colours without alpha, so a 128 there could not be read back.
DefineShape SimpleShape(uint16_t id, uint8_t version) {
  DefineShape s;
  s.id = id;
  s.version = version;
  s.bounds = Rect{-20, 2020, -20, 2020};
  s.shape.fills = {Solid(200, 30, 40, version >= 3 ? 128 : 255)};
  s.shape.lines = {Line(40, Rgba{0, 0, 0, 255})};
  s.shape.records = Square(0, 0, 2000, 1, 1);
  return s;
}

Movie WithTags(std::vector<Tag> tags, uint8_t version = 8) {
  Movie m = BaseMovie(version);
  m.tags = std::move(tags);
  return m;
}

// Sets version and depth, then lets `edit` fill in whatever the case needs. Fields that `edit`
// leaves alone keep their defaults, and those must come back as defaults too.
PlaceObject Place(uint8_t version, uint16_t depth, std::function<void(PlaceObject&)> edit) {
  PlaceObject p;
  p.version = version;
  p.depth = depth;
  edit(p);
  return p;
}

// A named movie kept as a recipe: each call of `make` builds a fresh one, so a test can change its
// copy without touching the table.
struct Case {
  const char* name;
  std::function<Movie()> make;
};

// The table is built once, on first use, and shared by the tests for equality, determinism and
// compression. The order matters at one place: the compression test takes the last entry.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"empty movie", [] { return BaseMovie(); }},
      {"negative stage origin and odd frame rate",
       [] {
         // Negative minimums check that the stage rectangle is written and read as signed fields.
         // The 349 frames stand against no ShowFrame at all, so a count derived from the tags
         // would fail here.
         Movie m = BaseMovie(6);
         m.info.frame = Rect{-400, 9360, -1, 1200};
         m.info.frame_rate = 0x0C80;  // 12.5
         m.info.frame_count = 349;
         return m;
       }},
      {"background, file attributes, show frame",
       [] {
         return WithTags({FileAttributes{0x08}, SetBackgroundColor{Rgba{1, 2, 3, 255}}, ShowFrame{}, ShowFrame{}});
       }},
      {"DefineShape 1 to 4", [] {
         // Only version 4 has room for edge bounds and the winding and stroke flags, so they are
         // set on this shape alone.
         DefineShape s4 = SimpleShape(4, 4);
         s4.edge_bounds = Rect{0, 2000, 0, 2000};
         s4.uses_fill_winding = true;
         s4.uses_scaling_strokes = true;
         return WithTags({SimpleShape(1, 1), SimpleShape(2, 2), SimpleShape(3, 3), s4});
       }},
      {"edge deltas at bit-count boundaries",
       [] {
         // 16 bits hold -32768..32767; 17 bits (the most an edge has) -65536..65535.
         DefineShape s = SimpleShape(1, 3);
         // The small deltas test the low end: an edge stores its bit count less two, so even -1,
         // which fits in one bit, takes two. 32767 and -32768 still fit in 16 bits, while 32768
         // and -32769 push the next line to 17. Lines with a zero delta also exercise the shorter
         // horizontal and vertical forms.
         s.shape.records = {ShapeRecord::MoveTo(-65536, 65535), ShapeRecord::Line(1, 0),
                            ShapeRecord::Line(0, -1), ShapeRecord::Line(-2, 0),
                            ShapeRecord::Line(32767, -32768), ShapeRecord::Line(32768, -32769),
                            ShapeRecord::Line(65535, -65536), ShapeRecord::Line(0, 65535),
                            ShapeRecord::Line(-65536, 0), ShapeRecord::Curve(-1, 1, 1, -1),
                            ShapeRecord::Curve(65535, 0, 0, -65536), ShapeRecord::Curve(3, 0, 0, 0)};
         return WithTags({s});
       }},
      {"new styles mid-shape, style bits recomputed",
       [] {
         // The shape starts with one fill and one line, whose indexes fit in one bit each. After
         // the change there are 20 fills and 2 lines, which need five bits and two, so reader and
         // writer must both switch widths at the same record.
         DefineShape s = SimpleShape(1, 3);
         ShapeRecord change;
         change.has_new_styles = true;
         for (int i = 0; i < 20; ++i) change.new_fills.push_back(Solid(uint8_t(i), 0, 0));
         change.new_lines = {Line(20, Rgba{9, 9, 9, 9}), Line(100, Rgba{1, 1, 1, 1})};
         s.shape.records.push_back(change);
         // The square picks the last fill and the last line of the new lists, 20 and 2, the
         // largest indexes this section has to hold.
         std::vector<ShapeRecord> second = Square(500, -500, 100, 20, 2);
         s.shape.records.insert(s.shape.records.end(), second.begin(), second.end());
         ShapeRecord only_fill0;
         only_fill0.has_fill0 = true;
         only_fill0.fill0 = 17;
         s.shape.records.push_back(only_fill0);
         s.shape.records.push_back(ShapeRecord::Curve(10, 10, 10, -10));
         ShapeRecord clear;  // a style change with the styles back to none
         // The flags are set while the indexes stay 0, which is how a record says "no fill, no
         // line". Dropping the flags because the values are zero would leave the old styles in
         // force.
         clear.has_fill1 = clear.has_line = true;
         s.shape.records.push_back(clear);
         return WithTags({s});
       }},
      {"new styles that also pick styles, beyond the old index bits",
       [] {
         // The change record's own indexes are written with the bits of the section it
         // ends: none here, since the first section has no styles.
         DefineShape s = SimpleShape(1, 3);
         s.shape.fills.clear();
         s.shape.lines.clear();
         s.shape.records = {ShapeRecord::MoveTo(5, 5), ShapeRecord::Line(10, 0)};
         ShapeRecord change = ShapeRecord::MoveTo(0, 0);
         change.has_new_styles = true;
         change.new_fills.assign(5, Solid(0, 0, 255));
         change.new_lines.assign(3, Line(20, Rgba{}));
         // Index 5 needs three bits and index 3 needs two, though the empty style lists before
         // this record would call for none.
         change.has_fill1 = change.has_line = true;
         change.fill1 = 5;
         change.line = 3;
         s.shape.records.push_back(change);
         s.shape.records.push_back(ShapeRecord::Line(100, 100));
         return WithTags({s});
       }},
      {"extended style counts",
       [] {
         DefineShape s = SimpleShape(7, 3);
         // A style count is one byte, and 255 in it announces a 16-bit count. 255 lines is thus
         // the first count that needs the longer form and 300 fills lies well past it; the square
         // then picks the last entry of both lists.
         s.shape.fills.assign(300, Solid(1, 2, 3, 4));
         s.shape.lines.assign(255, Line(1, Rgba{4, 3, 2, 1}));
         s.shape.records = Square(0, 0, 100, 300, 255);
         return WithTags({s});
       }},
      {"gradient fills and LINESTYLE2",
       [] {
         DefineShape s = SimpleShape(3, 4);
         FillStyle focal = GradientFill(FillType::FocalGradient, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 0}}});
         // -0x80 is -0.5 in 8.8 fixed point, which puts the focal point on the negative side and
         // so tests the sign.
         focal.gradient.focal_point = -0x80;
         focal.gradient.spread = SpreadMode::Reflect;
         focal.gradient.interpolation = InterpolationMode::Linear;
         std::vector<GradientRecord> fifteen;
         // Fifteen is the largest count a four-bit field can hold; sixteen is among the refused
         // values further down. The ratios run from 0 to 14 * 17 = 238.
         for (int i = 0; i < 15; ++i) fifteen.push_back({uint8_t(i * 17), {uint8_t(i), 0, 0, 255}});
         FillStyle bitmap;
         bitmap.type = FillType::ClippedBitmap;
         bitmap.bitmap_id = 65535;
         bitmap.matrix.tx = -1;
         s.shape.fills = {GradientFill(FillType::LinearGradient, fifteen),
                          GradientFill(FillType::RadialGradient, {{10, {1, 2, 3, 4}}}), focal, bitmap};
         LineStyle miter = Line(300, Rgba{5, 6, 7, 8});
         miter.join = JoinStyle::Miter;
         // 0x0280 is 2.5 in 8.8 fixed point. LINESTYLE2 has a miter limit only when the join is a
         // miter, so the limit and the join have to be set together.
         miter.miter_limit = 0x0280;
         miter.start_cap = CapStyle::None;
         miter.end_cap = CapStyle::Square;
         miter.no_hscale = miter.pixel_hinting = miter.no_close = true;
         // LINESTYLE2 stores a fill in place of the colour when has_fill is set, so any colour
         // given here would have no place in the file.
         LineStyle filled = Line(60, Rgba{});
         filled.has_fill = true;
         filled.fill = GradientFill(FillType::LinearGradient, {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 0}}});
         filled.no_vscale = true;
         filled.join = JoinStyle::Bevel;
         s.shape.lines = {miter, filled};
         s.shape.records = Square(0, 0, 100, 4, 2);
         return WithTags({s});
       }},
      {"DefineMorphShape with gradients",
       [] {
         DefineMorphShape m;
         m.id = 9;
         m.start_bounds = Rect{0, 2000, 0, 1000};
         m.end_bounds = Rect{-500, 2500, -3000, 1000};
         // A morph gradient has one record count for both ends, each entry pairing a start with an
         // end, so the two lists must be equally long. Here there are two records each, with
         // different ratios and colours so that mixed-up ends show.
         MorphFillStyle grad{GradientFill(FillType::RadialGradient, {{0, {255, 0, 0, 255}}, {200, {0, 0, 0, 0}}}),
                             GradientFill(FillType::RadialGradient, {{50, {0, 255, 0, 128}}, {255, {1, 1, 1, 1}}})};
         grad.end.matrix.sx = -65536;
         grad.end.matrix.r1 = 0;
         m.fills = {MorphFillStyle{Solid(1, 2, 3, 4), Solid(5, 6, 7, 8)}, grad};
         m.lines = {MorphLineStyle{Line(20, {1, 1, 1, 1}), Line(200, {2, 2, 2, 2})}};
         m.start_records = Square(0, 0, 1000, 2, 1);
         m.start_records.push_back(ShapeRecord::Curve(100, -200, 300, 400));
         // The end path has five edges, like the start path, since a morph pairs them one by one.
         // The kinds differ on purpose: the first start edge is a line paired with a curve, and
         // the last is a curve paired with a line. The end move picks no styles, because those
         // come from the start.
         m.end_records = {ShapeRecord::MoveTo(-500, -3000), ShapeRecord::Curve(1500, 0, 1500, 0),
                          ShapeRecord::Line(0, 4000), ShapeRecord::Line(-3000, 0), ShapeRecord::Line(0, -4000),
                          ShapeRecord::Line(10, 10)};
         return WithTags({m});
       }},
      {"DefineMorphShape2",
       [] {
         DefineMorphShape m;
         m.id = 10;
         m.version = 2;
         m.start_bounds = m.start_edge_bounds = Rect{0, 100, 0, 100};
         m.end_bounds = m.end_edge_bounds = Rect{0, 200, 0, 200};
         m.uses_non_scaling_strokes = true;
         m.fills = {MorphFillStyle{Solid(1, 2, 3, 4), Solid(5, 6, 7, 8)}};
         // MORPHLINESTYLE2 has a width and a colour for each end but a single set of joins, caps
         // and miter limit. The case puts that set on `start` and leaves the end line's at their
         // defaults.
         LineStyle start = Line(20, {1, 1, 1, 1});
         start.join = JoinStyle::Miter;
         start.miter_limit = 0x100;
         start.end_cap = CapStyle::None;
         m.lines = {MorphLineStyle{start, Line(40, {2, 2, 2, 2})}};
         m.start_records = Square(0, 0, 100, 1, 1);
         m.end_records = {ShapeRecord::MoveTo(0, 0), ShapeRecord::Line(200, 0), ShapeRecord::Line(0, 200),
                          ShapeRecord::Line(-200, 0), ShapeRecord::Line(0, -200)};
         return WithTags({m});
       }},
      {"PlaceObject and RemoveObject, version 1",
       [] {
         // Version 1 has no flags for optional fields: the character and the matrix are part of
         // every tag, so both are set even though the matrix is the identity.
         PlaceObject p1 = Place(1, 3, [](PlaceObject& p) {
           p.character_id = 1;
           p.matrix = Matrix{};
         });
         PlaceObject p1c = Place(1, 4, [](PlaceObject& p) {
           p.character_id = 2;
           p.matrix = Matrix{};
           p.matrix->tx = -7;
           // Only the colour transform may be absent in version 1, and it covers red, green and
           // blue. The alpha terms are therefore left alone; -256 is a factor of -1.0 in 8.8 fixed
           // point.
           ColorTransform c;
           c.mul[0] = -256;
           c.add[2] = 255;
           p.color_transform = c;
         });
         RemoveObject r1;
         r1.version = 1;
         r1.character_id = 2;
         r1.depth = 4;
         // Version 1 names both the character and the depth, while RemoveObject2 stores the depth
         // alone, hence the 0 as its character id.
         return WithTags({p1, p1c, ShowFrame{}, r1, RemoveObject{2, 0, 3}}, 4);
       }},
      {"PlaceObject2, each optional field alone and all together",
       [] {
         std::vector<Tag> tags;
         // The terms are 16.16 fixed point: sx is -1.0, sy is 2.0, r1 is -3.0, and r0 is 1, the
         // smallest step above zero, which is lost if a term is rounded anywhere.
         Matrix m;
         m.sx = -(1 << 16);
         m.sy = 1 << 17;
         m.r0 = 1;
         m.r1 = -65536 * 3;
         m.tx = 16000;
         m.ty = -12000;
         ColorTransform alpha;
         alpha.mul[3] = 128;
         ColorTransform full;
         // The terms sit at the ends of a signed 15-bit field, -16384 upwards and 16383 downwards,
         // the widest that the four-bit size in a colour transform can announce. Each of the eight
         // differs from its neighbours, so a wrong order of terms is noticed.
         for (int i = 0; i < 4; ++i) {
           full.mul[i] = int16_t(-16384 + i);
           full.add[i] = int16_t(16383 - i);
         }
         tags.push_back(Place(2, 1, [](PlaceObject&) {}));
         tags.push_back(Place(2, 2, [](PlaceObject& p) { p.move = true; }));
         tags.push_back(Place(2, 3, [](PlaceObject& p) { p.character_id = 9; }));
         tags.push_back(Place(2, 4, [&](PlaceObject& p) { p.matrix = m; }));
         // An identity matrix that is present is not the same as no matrix: the flag must be
         // written and read back even though the value changes nothing. The plain ColorTransform
         // below tests the same for colours.
         tags.push_back(Place(2, 5, [](PlaceObject& p) { p.matrix = Matrix{}; }));
         tags.push_back(Place(2, 6, [&](PlaceObject& p) { p.color_transform = alpha; }));
         tags.push_back(Place(2, 7, [](PlaceObject& p) { p.color_transform = ColorTransform{}; }));
         tags.push_back(Place(2, 8, [](PlaceObject& p) { p.ratio = 65535; }));
         tags.push_back(Place(2, 9, [](PlaceObject& p) { p.name = "wing"; }));
         tags.push_back(Place(2, 10, [](PlaceObject& p) { p.name = ""; }));
         tags.push_back(Place(2, 11, [](PlaceObject& p) { p.clip_depth = 20; }));
         // Everything at once, with depth, character and clip depth at the 16-bit maximum. This
         // checks the order of the fields, since one field written out of place would shift all
         // those after it. The clip actions travel as raw bytes.
         tags.push_back(Place(2, 65535, [&](PlaceObject& p) {
           p.move = true;
           p.character_id = 65535;
           p.matrix = m;
           p.color_transform = full;
           p.ratio = 0;
           p.name = "all";
           p.clip_depth = 65535;
           p.has_clip_actions = true;
           p.clip_actions_bytes = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
         }));
         return WithTags(tags);
       }},
      {"PlaceObject3 extras",
       [] {
         return WithTags({Place(3, 1,
                                [](PlaceObject& p) {
                                  p.character_id = 1;
                                  p.class_name = "Spark";
                                  p.blend_mode = 3;
                                  p.cache_as_bitmap = 1;
                                  p.has_filters = true;
                                  p.filter_bytes = {1, 1, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0x08};  // one blur
                                }),
                          Place(3, 2, [](PlaceObject& p) { p.ratio = 5; }),
                          Place(3, 3,
                                [](PlaceObject& p) {
                                  p.character_id = 4;
                                  p.has_image = true;
                                  p.class_name = "Picture";
                                  p.visible = 0;
                                  p.background_color = Rgba{10, 20, 30, 40};
                                })});
       }},
      {"sprite with nested control tags",
       [] {
         DefineSprite inner;
         inner.id = 2;
         inner.frame_count = 3;
         // Three ShowFrame tags match the frame count of 3. The frame label is held as an
         // UnknownTag, so its bytes, closing zero included, must pass through unchanged inside a
         // sprite as well.
         inner.tags = {Place(2, 1, [](PlaceObject& p) { p.character_id = 1; }), ShowFrame{},
                       Place(2, 1,
                             [](PlaceObject& p) {
                               p.move = true;
                               p.matrix = Matrix{};
                               p.matrix->tx = 400;
                             }),
                       ShowFrame{}, RemoveObject{2, 0, 1}, UnknownTag{kFrameLabel, {'e', 'n', 'd', 0}},
                       ShowFrame{}};
         DefineSprite outer;
         outer.id = 3;
         outer.frame_count = 1;
         // Thirty placements push the sprite's body past the short tag form: each takes 7 bytes (2
         // of header, 1 of flags, 2 of depth, 2 of character), or 210 in all, so the sprite needs
         // a long header around tags that have short ones.
         for (int i = 0; i < 30; ++i) outer.tags.push_back(Place(2, uint16_t(i + 1), [](PlaceObject& p) {
           p.character_id = 2;
         }));
         outer.tags.push_back(ShowFrame{});
         return WithTags({SimpleShape(1, 3), inner, outer,
                          Place(2, 1, [](PlaceObject& p) { p.character_id = 3; }), ShowFrame{}});
       }},
      {"unknown tags, short and long", [] {
         // A body of 62 bytes is the longest for a short header and 63 the first for a long one.
         // 1023 is the largest code ten bits can hold, and 70000 bytes needs more than 16 bits of
         // length.
         return WithTags({UnknownTag{12, {}}, UnknownTag{12, std::vector<uint8_t>(62, 0xAB)},
                          UnknownTag{1023, std::vector<uint8_t>(63, 0xCD)},
                          UnknownTag{77, std::vector<uint8_t>(70000, 7)}});
       }},
      {"CWS compression", [] {
         // Keep this entry last: the test that compares CWS with FWS picks it with Cases().back()
         // and expects a compressed movie.
         Movie m = WithTags({SimpleShape(1, 3), Place(2, 1, [](PlaceObject& p) { p.character_id = 1; }),
                             ShowFrame{}});
         m.info.compression = Compression::Zlib;
         return m;
       }},
  };
  return cases;
}

// Borrows the equality of DefineSprite to compare two tag lists. The other fields of both sprites
// are at their defaults, so the tags alone decide the result.
bool SameTags(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  DefineSprite x, y;
  x.tags = a;
  y.tags = b;
  return x == y;
}

// The first tag at which two tag lists differ, for the failure message.
std::string FirstDifference(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  // Lists of different length are reported by their counts only; otherwise one-element lists are
  // compared until a pair differs. The variant number is the alternative held by the tag from `a`.
  if (a.size() != b.size()) return "tag count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameTags({a[i]}, {b[i]})) return "tag " + std::to_string(i) + " (variant " +
                                           std::to_string(a[i].index()) + ")";
  return "none";
}

// Turns a CWS file into the FWS file it stands for: the first 8 bytes are copied as they are, the
// rest is inflated, and the first letter is changed. The file must have at least those 8 bytes.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 8);
  // The length field counts the whole uncompressed file, header included, with the low byte first.
  // The top byte is cast before the shift because it would otherwise be promoted to int, where 128
  // or more shifted by 24 does not fit.
  uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24;
  out.resize(length);
  uLongf size = length - 8;
  // The two checks pin the length field from both sides: too small a length leaves uncompress
  // without room and it does not return Z_OK, and too large a length leaves fewer bytes than
  // announced.
  REQUIRE_EQ(uncompress(out.data() + 8, &size, file.data() + 8, uLong(file.size() - 8)), Z_OK);
  REQUIRE_EQ(size_t(size), size_t(length - 8));
  out[0] = 'F';
  return out;
}

}  // namespace

TEST_CASE("every movie of the table reads back equal") {
  for (const Case& c : Cases()) {
    Movie in = c.make();
    std::vector<uint8_t> bytes = WriteMovie(in);
    Movie out;
    // A movie that cannot be read is reported under its name and the loop goes on, so one bad case
    // does not hide the others.
    try {
      out = ParseMovie(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
      testkit::fail(__FILE__, __LINE__, std::string(c.name) + ": " + e.what());
      continue;
    }
    if (!(out.info == in.info)) testkit::fail(__FILE__, __LINE__, std::string(c.name) + ": header differs");
    // The length is compared separately because the input movie never sets it. Uncompressed, it is
    // the number of bytes written; compressed, it is the size after inflating, not the size of the
    // file.
    CHECK_EQ(out.info.file_length, uint32_t(in.info.compression == Compression::None ? bytes.size()
                                                                                      : Inflate(bytes).size()));
    if (!SameTags(out.tags, in.tags))
      testkit::fail(__FILE__, __LINE__, std::string(c.name) + ": " + FirstDifference(in.tags, out.tags));
  }
}

TEST_CASE("writing is deterministic") {
  // Each side builds and writes its own movie, so output that depended on leftover memory or on
  // addresses could differ between the two.
  for (const Case& c : Cases()) CHECK(WriteMovie(c.make()) == WriteMovie(c.make()));
}

TEST_CASE("header bytes of a 550 x 400 movie match the format's own example") {
  Movie m = BaseMovie(6);
  m.info.frame = Rect{0, 11000, 0, 8000};
  m.info.frame_rate = 12 << 8;
  std::vector<uint8_t> bytes = WriteMovie(m);
  // The length 23 is 8 bytes of header, 9 of rectangle, 2 of frame rate, 2 of frame count and 2
  // for the End tag. The value 11000 needs 14 bits and a sign, so the rectangle takes 5 + 4 * 15 =
  // 65 bits, padded to 9 bytes.
  std::vector<uint8_t> expected = {'F', 'W', 'S', 6, 23, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
                                   0xA0, 0x00, 0x00, 12, 1, 0, 0, 0};
  CHECK(bytes == expected);
}

TEST_CASE("tag headers switch to the long form at 63 bytes") {
  struct Row {
    size_t body;
    size_t header;
  };
  // The long form adds a 32-bit length to the two-byte header, hence 6.
  for (Row row : {Row{0, 2}, Row{62, 2}, Row{63, 6}, Row{1000, 6}}) {
    std::vector<uint8_t> bytes = WriteMovie(WithTags({UnknownTag{12, std::vector<uint8_t>(row.body, 1)}}));
    // This offset depends on the stage in BaseMovie: the rectangle stays at 9 bytes only while its
    // coordinates fit in 16 signed bits.
    size_t first_tag = 21;  // 8 + the 9-byte stage rectangle + rate + count
    // The 2 at the end is the End tag that closes the movie.
    CHECK_EQ(bytes.size(), first_tag + row.header + row.body + 2);
    uint16_t code_and_length = uint16_t(bytes[first_tag] | bytes[first_tag + 1] << 8);
    CHECK_EQ(code_and_length >> 6, 12);
    // The low six bits hold the length itself up to 62; 63 there only says that the real length
    // follows.
    CHECK_EQ(size_t(code_and_length & 0x3F), row.body < 63 ? row.body : size_t(0x3F));
  }
}

TEST_CASE("CWS holds the FWS bytes deflated") {
  Movie m = Cases().back().make();
  std::vector<uint8_t> compressed = WriteMovie(m);
  // Nothing but the compression changes between the two writes, so the inflated file must match
  // the plain one byte for byte, length field included.
  m.info.compression = Compression::None;
  std::vector<uint8_t> plain = WriteMovie(m);
  REQUIRE(compressed.size() > 8);
  CHECK(std::string(compressed.begin(), compressed.begin() + 3) == "CWS");
  CHECK(Inflate(compressed) == plain);
}

TEST_CASE("values the format cannot hold are refused") {
  struct Row {
    const char* name;
    std::function<Movie()> make;
  };
  std::vector<Row> rows = {
      {"edge delta of 17 bits plus one",
       [] {
         DefineShape s = SimpleShape(1, 3);
         // 65536 needs 18 signed bits, one more than the widest edge field; 65535 is accepted in
         // the table above.
         s.shape.records.push_back(ShapeRecord::Line(65536, 0));
         return WithTags({s});
       }},
      {"LZMA", [] {
         Movie m = BaseMovie();
         m.info.compression = Compression::Lzma;
         return m;
       }},
      {"new styles in DefineShape1", [] {
         DefineShape s = SimpleShape(1, 1);
         ShapeRecord r;
         // DefineShape1 has no new-styles record; that came with DefineShape2.
         r.has_new_styles = true;
         s.shape.records.push_back(r);
         return WithTags({s});
       }},
      {"empty style change", [] {
         DefineShape s = SimpleShape(1, 3);
         // A style change with no flag set has the same bits as the record that ends a shape, so a
         // reader would stop there and lose whatever followed.
         s.shape.records.push_back(ShapeRecord{});
         return WithTags({s});
       }},
      {"colour transform term of 16 bits", [] {
         ColorTransform c;
         // -32768 needs 16 bits, and the four-bit size field reaches only 15.
         c.add[0] = -32768;
         return WithTags({Place(2, 1, [c](PlaceObject& p) { p.color_transform = c; })});
       }},
      {"sixteen gradient records", [] {
         DefineShape s = SimpleShape(1, 4);
         s.shape.fills = {GradientFill(FillType::LinearGradient, std::vector<GradientRecord>(16))};
         return WithTags({s});
       }},
  };
  for (const Row& row : rows) {
    bool threw = false;
    try {
      WriteMovie(row.make());
    } catch (const Error&) {
      threw = true;
    }
    if (!threw) testkit::fail(__FILE__, __LINE__, std::string(row.name) + ": written without error");
  }
}

TEST_CASE("third-party movies survive a read, a write and a second read") {
  namespace fs = std::filesystem;
  fs::path corpus = fs::path(TESSALY_SHARED_DIR) / "corpus";
  if (!fs::exists(corpus)) SKIP("no corpus beside the checkout");
  int checked = 0, unreadable = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".swf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Movie first;
    try {
      first = ParseMovie(bytes.data(), bytes.size());
    } catch (const Error&) {
      // Damaged input is counted rather than failed, but once a movie has been read, an error in
      // writing it or reading it again is a failure.
      ++unreadable;  // the reader's own tests deal with damaged files
      continue;
    }
    // The writer refuses LZMA, so such movies are written uncompressed. The change is made in
    // `first` itself, because the header comparison below would otherwise report the compression
    // as a difference.
    first.info.compression = first.info.compression == Compression::Lzma ? Compression::None : first.info.compression;
    std::string name = entry.path().filename().string();
    Movie second;
    try {
      std::vector<uint8_t> written = WriteMovie(first);
      second = ParseMovie(written.data(), written.size());
    } catch (const Error& e) {
      testkit::fail(__FILE__, __LINE__, name + ": " + e.what());
      continue;
    }
    if (!(second.info == first.info)) testkit::fail(__FILE__, __LINE__, name + ": header differs");
    // The movies are compared, not the bytes, since the same content can be encoded with other
    // field widths or tag header forms than the original file used.
    if (!SameTags(first.tags, second.tags))
      testkit::fail(__FILE__, __LINE__, name + ": " + FirstDifference(first.tags, second.tags));
    ++checked;
  }
  testkit::note(std::to_string(checked) + " movies rewritten, " + std::to_string(unreadable) + " unreadable");
  // A corpus that is empty or wholly unreadable must not pass: at least one movie has to complete
  // both reads and the write.
  CHECK(checked > 0);
}
