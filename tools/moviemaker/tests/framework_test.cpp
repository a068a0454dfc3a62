// The drawing framework: exact twips geometry, gradient placement, timelines that
// write only what changes, and a random source that never varies.
#include <cmath>

#include "core/commands.h"
#include "draw.h"
#include "effects.h"
#include "testkit.h"
#include "timeline.h"

using namespace mm;

namespace {

// The pen position after each record, from the shape's own deltas.
struct TwipPoint {
  swf::Twips x = 0, y = 0;
};

// Gives one point per record, so a style change that does not move repeats the pen. Curves add
// only their end point: control points never appear in the result, and checks on it say nothing
// about where a curve bulges.
std::vector<TwipPoint> Walk(const std::vector<swf::ShapeRecord>& records) {
  std::vector<TwipPoint> out;
  TwipPoint pen;
  for (const swf::ShapeRecord& r : records) {
    if (r.type == swf::ShapeRecord::Type::StyleChange) {
      if (r.has_move) pen = {r.move_x, r.move_y};
    } else if (r.type == swf::ShapeRecord::Type::StraightEdge) {
      pen = {pen.x + r.dx, pen.y + r.dy};
    } else {
      // A curve's second delta runs from its control point, not from its start, so the end is the
      // sum of both.
      pen = {pen.x + r.dx + r.adx, pen.y + r.dy + r.ady};
    }
    out.push_back(pen);
  }
  return out;
}

template <typename T>
size_t Count(const std::vector<swf::Tag>& tags) {
  size_t n = 0;
  // Each test yields 0 or 1, so the sum is the number of tags of that type.
  for (const swf::Tag& t : tags) n += std::holds_alternative<T>(t);
  return n;
}

}  // namespace

// The figures mostly sit off the twip grid: a centre at 100.013 px is 2000.26 twips. Edges are
// stored as whole-twip deltas, so rounding each on its own could add up to a gap. The comparison
// is in integers and allows not even one twip.
TEST_CASE("closed figures end exactly where they start, whatever the rounding") {
  struct Row {
    const char* name;
    Path path;
  };
  std::vector<Row> rows = {
      {"circle", Path().Circle({100.013, 50.977}, 33.3)},
      {"rotated ellipse", Path().Ellipse({0, 0}, 40.05, 12.7).Transformed(Place({7.77, 3.33}, 33))},
      {"star", Path().Star({10.51, 10.49}, 5, 18.3, 7.1)},
      {"round rect", Path().RoundRect(0.4, 0.6, 99.9, 50.05, 7.3)},
      {"blob", Path().Blob({{0, 0}, {30.3, 5.05}, {40.7, 40.1}, {3.3, 30.9}})},
  };
  for (const Row& row : rows) {
    swf::DefineShape s = Drawing().Fill(row.path, Rgb(0xFF0000)).Build(1);
    std::vector<TwipPoint> pens = Walk(s.shape.records);
    // Walk returns a point for each record, so this also covers the front() and back() calls
    // below.
    REQUIRE(!pens.empty());
    const swf::ShapeRecord& start = s.shape.records.front();
    if (pens.back().x != start.move_x || pens.back().y != start.move_y)
      testkit::fail(__FILE__, __LINE__, std::string(row.name) + " does not close");
    for (const TwipPoint& p : pens)
      if (p.x < s.bounds.xmin || p.x > s.bounds.xmax || p.y < s.bounds.ymin || p.y > s.bounds.ymax)
        testkit::fail(__FILE__, __LINE__, std::string(row.name) + " leaves its bounds");
  }
}

TEST_CASE("a circle of radius 50 px spans 2000 twips and stays within 1% of round") {
  // At 20 twips to the pixel the radius is 1000 twips. Control points reach 1000 / cos(22.5
  // degrees), about 1082.4, so the width may come to 2165, and the limit leaves a twip for
  // rounding.
  swf::DefineShape s = Drawing().Fill(Path().Circle({0, 0}, 50), Rgb(0)).Build(1);
  // The bounds hold the control points too, which lie up to 1/cos(22.5 degrees) out.
  CHECK(s.bounds.width() >= 2000 && s.bounds.width() <= 2166);
  CHECK_EQ(s.bounds.xmin, -s.bounds.xmax);
  for (const TwipPoint& p : Walk(s.shape.records)) CHECK(std::fabs(std::hypot(p.x, p.y) - 1000) <= 1);
}

TEST_CASE("each later layer brings its own styles, so it draws on top") {
  // The first layer's styles sit in the shape's own table; the second's must arrive inside a style
  // change record.
  swf::DefineShape s = Drawing()
                           .Fill(Path().Rect(0, 0, 10, 10), Rgb(0xFF0000))
                           .FillStroke(Path().Circle({5, 5}, 3), Rgb(0x00FF00), {2, Rgb(0x0000FF)})
                           .Build(7);
  CHECK_EQ(s.version, uint8_t(3));
  CHECK_EQ(s.shape.fills.size(), size_t(1));
  size_t new_styles = 0;
  for (const swf::ShapeRecord& r : s.shape.records)
    if (r.has_new_styles) {
      ++new_styles;
      CHECK_EQ(r.new_fills.size(), size_t(1));
      REQUIRE_EQ(r.new_lines.size(), size_t(1));
      CHECK_EQ(r.new_lines[0].width, uint16_t(40));
      // Style indices count from 1, with 0 for none, and start again with each new table, so the
      // second layer uses 1 as well.
      CHECK(r.has_fill1 && r.fill1 == 1 && r.has_line && r.line == 1);
    }
  CHECK_EQ(new_styles, size_t(1));
  CHECK(s.bounds == (swf::Rect{0, 200, 0, 200}));  // the stroked circle lies inside the square
}

TEST_CASE("a linear gradient's ends land on the points it was given") {
  swf::FillStyle f = Paint::Linear({100, 50}, {300, 150}, {{0, Rgb(0)}, {1, Rgb(0xFFFFFF)}}).ToFill();
  REQUIRE(f.type == swf::FillType::LinearGradient);
  auto map = [&](double gx) {  // gradient x in twips, y = 0
    // The matrix scales are 16.16 fixed point and the offsets are twips. For x, 200 px is 4000
    // twips over a gradient 32768 wide, and the offset is the midpoint, 4000: at -16384 that gives
    // (-2000 + 4000) / 20 = 100.
    return Point{(f.matrix.sx / 65536.0 * gx + f.matrix.tx) / 20, (f.matrix.r0 / 65536.0 * gx + f.matrix.ty) / 20};
  };
  Point start = map(-16384), end = map(16384);
  CHECK(std::fabs(start.x - 100) < 0.1 && std::fabs(start.y - 50) < 0.1);
  CHECK(std::fabs(end.x - 300) < 0.1 && std::fabs(end.y - 150) < 0.1);
  CHECK_EQ(int(f.gradient.records.back().ratio), 255);
}

TEST_CASE("Show places once, moves only on change, removes after the last frame") {
  Timeline t(10);
  t.Show(3, 5, 2, 6, [](int f) {
    Pose p;
    p.transform = Affine::Translate(f < 4 ? 0 : 10, 0);  // still, one step, still
    p.alpha = f == 6 ? 0.5 : 1;
    return p;
  });
  std::vector<swf::Tag> tags = t.Build();
  CHECK_EQ(Count<swf::ShowFrame>(tags), size_t(10));
  CHECK_EQ(Count<swf::PlaceObject>(tags), size_t(3));  // place at 2, move at 4 and 6
  CHECK_EQ(Count<swf::RemoveObject>(tags), size_t(1));
  // Counts the ShowFrames passed so far, which is the 0-based number of the frame a tag belongs
  // to. The object is last shown in frame 6, so its removal falls in 7.
  int frame = 0;
  for (const swf::Tag& tag : tags) {
    if (std::holds_alternative<swf::ShowFrame>(tag)) ++frame;
    if (auto* p = std::get_if<swf::PlaceObject>(&tag)) {
      CHECK(frame == 2 || frame == 4 || frame == 6);
      CHECK_EQ(p->move, frame != 2);
      CHECK_EQ(p->character_id.has_value(), frame == 2);
      // Colour multipliers are 8.8 fixed point with alpha last: 0.5 * 256 = 128.
      if (frame == 6) CHECK_EQ(p->color_transform->mul[3], int16_t(128));
    }
    if (std::holds_alternative<swf::RemoveObject>(tag)) CHECK_EQ(frame, 7);
  }
}

TEST_CASE("morph ratios and fades become PlaceObject fields") {
  Pose p;
  p.ratio = 0.5;
  // Zero must still be written out as a multiplier; only the default pose may leave the field off.
  p.alpha = 0;
  swf::PlaceObject place = p.ToPlace(1);
  CHECK_EQ(place.ratio, std::optional<uint16_t>(32768));
  REQUIRE(place.color_transform.has_value());
  CHECK_EQ(place.color_transform->mul[3], int16_t(0));
  CHECK(!Pose{}.ToPlace(1).color_transform.has_value());
  CHECK(!Pose{}.ToPlace(1).ratio.has_value());
}

TEST_CASE("morph paths that do not pair up are refused") {
  Morph m;
  // Outside the try, so Fill has to accept the mismatched pair and Build has to be what throws.
  m.Fill(Path().Circle({0, 0}, 5), Path().Rect(0, 0, 5, 5), Rgb(0));
  bool threw = false;
  try {
    m.Build(1);
  } catch (const std::logic_error&) {
    threw = true;
  }
  CHECK(threw);
}

TEST_CASE("the random source gives the same numbers everywhere") {
  Rng a(42), b(42);
  for (int i = 0; i < 100; ++i) CHECK_EQ(a.Next(), b.Next());
  Rng c(0);
  // Two equal generators would still agree if the algorithm changed; this fixed value would not.
  // Movies draw their random layout from a seeded Rng, so a change here would alter them.
  CHECK_EQ(c.Next(), uint64_t(0xE220A8397B1DCDAFull));  // SplitMix64's first value for seed 0
  Rng d(7);
  for (int i = 0; i < 1000; ++i) {
    double u = d.Uniform(-2, 3);
    int k = d.Int(1, 6);
    // Uniform leaves out its upper end, while Int includes both of its ends.
    if (u < -2 || u >= 3 || k < 1 || k > 6) testkit::fail(__FILE__, __LINE__, "out of range");
  }
}

TEST_CASE("the movie list is the add-in's effect table, in effect order, then the banner") {
  const std::vector<mm::MovieRow>& movies = mm::Movies();
  REQUIRE_EQ(movies.size(), size_t(core::kEffectCount + 1));
  for (int n = 1; n <= core::kEffectCount; ++n) {
    // Effects are numbered from 1 and rows from 0; the size check above keeps this index in range.
    const mm::MovieRow& row = movies[size_t(n - 1)];
    CHECK_EQ(row.effect, n);
    std::string file;
    // Keeps one byte per UTF-16 unit, which equals the row's UTF-8 name only while file names are
    // ASCII.
    for (const char16_t* p = core::EffectFile(n); *p; ++p) file += char(*p);
    CHECK_EQ(row.file, file);
    CHECK(row.make != nullptr);
  }
  CHECK_EQ(movies.back().file, std::string("banner.swf"));
  CHECK_EQ(movies.back().effect, 0);
}
