// The renderer and the player on small movies built in memory: edge coverage,
// fill rules, gradients, colour transforms, clip masks and timeline semantics.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "swf/render.h"
#include "testkit.h"

using namespace swf;

namespace {

FillStyle SolidFill(Rgba c) {
  FillStyle f;
  f.color = c;
  return f;
}

// A rectangle (twips) filled with fill style 1, edges clockwise on screen.
DefineShape RectShape(uint16_t id, int x0, int y0, int x1, int y1, const FillStyle& fill, uint8_t version = 3) {
  DefineShape s;
  s.id = id;
  s.version = version;
  s.bounds = {x0, x1, y0, y1};
  s.shape.fills = {fill};
  ShapeRecord move = ShapeRecord::MoveTo(x0, y0);
  move.has_fill1 = true;
  move.fill1 = 1;
  s.shape.records = {move, ShapeRecord::Line(x1 - x0, 0), ShapeRecord::Line(0, y1 - y0),
                     ShapeRecord::Line(x0 - x1, 0), ShapeRecord::Line(0, y0 - y1)};
  return s;
}

PlaceObject Place(uint16_t depth, std::optional<uint16_t> id, bool move = false) {
  PlaceObject p;
  p.depth = depth;
  p.character_id = id;
  p.move = move;
  if (!move) p.matrix = Matrix{};
  return p;
}

std::shared_ptr<Movie> MovieOf(std::vector<Tag> tags, int width_px = 32, int height_px = 32) {
  auto m = std::make_shared<Movie>();
  m->info.frame = {0, width_px * 20, 0, height_px * 20};
  m->tags = std::move(tags);
  return m;
}

struct Px {
  int a, r, g, b;
};

Px At(const Canvas& c, int x, int y) {
  uint32_t p = c.pixels[size_t(y) * c.width + x];
  return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

bool Near(int got, int want, int tolerance) { return std::abs(got - want) <= tolerance; }

Canvas Draw(const std::shared_ptr<Movie>& movie, bool antialias = true, bool transparent = true, int frame = 0) {
  MoviePlayer player(movie);
  player.Seek(frame);
  Canvas canvas(movie->info.frame.width() / 20, movie->info.frame.height() / 20);
  View view;
  view.quality = antialias ? swf::Quality::Best : swf::Quality::Low;
  player.Render(canvas, view, transparent);
  return canvas;
}

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// A shape of one red line of style `l`, its pen at (x, y) (twips), the line's pieces
// yet to come.
DefineShape LineFrom(int x, int y, LineStyle l) {
  DefineShape s;
  s.id = 1;
  s.version = 4;
  l.color = kRed;
  s.shape.lines = {l};
  ShapeRecord move = ShapeRecord::MoveTo(x, y);
  move.has_line = true;
  move.line = 1;
  s.shape.records = {move};
  return s;
}

// The same, the line `width` twips wide.
DefineShape LineFrom(int x, int y, uint16_t width) {
  LineStyle l;
  l.width = width;
  return LineFrom(x, y, l);
}

// A red line `width` twips wide through `points` (twips), closed back to the first
// when `closed`.
DefineShape Polyline(const std::vector<std::pair<int, int>>& points, uint16_t width, bool closed) {
  DefineShape s = LineFrom(points[0].first, points[0].second, width);
  const size_t n = closed ? points.size() + 1 : points.size();
  for (size_t i = 1; i < n; ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i % points.size()];
    s.shape.records.push_back(ShapeRecord::Line(b.first - a.first, b.second - a.second));
  }
  return s;
}

}  // namespace

TEST_CASE("a square's edges: partial coverage anti-aliased, pixel centres when aliased") {
  // x from 10.5 px to 20.25 px, y from 8 px to 16 px.
  auto movie = MovieOf({RectShape(1, 210, 160, 405, 320, SolidFill(kRed)), Place(1, 1), ShowFrame{}});
  Canvas aa = Draw(movie, true);
  struct {
    int x, alpha;
  } row[] = {{9, 0}, {10, 128}, {11, 255}, {19, 255}, {20, 64}, {21, 0}};
  for (auto c : row) CHECK(Near(At(aa, c.x, 12).a, c.alpha, 1));
  CHECK_EQ(At(aa, 15, 7).a, 0);
  CHECK_EQ(At(aa, 15, 8).a, 255);
  CHECK_EQ(At(aa, 15, 15).a, 255);
  CHECK_EQ(At(aa, 15, 16).a, 0);
  CHECK_EQ(At(aa, 10, 12).r, At(aa, 10, 12).a);  // premultiplied red

  Canvas hard = Draw(movie, false);
  CHECK_EQ(At(hard, 10, 12).a, 255);  // centre 10.5 lies on the left edge: inside
  CHECK_EQ(At(hard, 20, 12).a, 0);    // centre 20.5 lies past the right edge
  CHECK_EQ(At(hard, 9, 12).a, 0);
  CHECK_EQ(At(hard, 15, 15).a, 255);
  CHECK_EQ(At(hard, 15, 16).a, 0);  // the bottom edge at 16 excludes row 16
}

TEST_CASE("aliased: a curve bulging no more than a tenth of a pixel is drawn as its chord") {
  // From y = 4 px down to a bottom curve from x = 28 px to 2 px whose ends lie on
  // row 10's centre line (10.5 px) and which bulges below it by `bulge` twips. The
  // control point sits off the middle, where a shallow curve's piece count comes
  // out just above one.
  auto shape = [](int bulge) {
    DefineShape s = RectShape(1, 40, 80, 560, 210, SolidFill(kRed));
    s.shape.records[3] = ShapeRecord::Curve(-400, 2 * bulge, -120, -2 * bulge);
    return s;
  };
  struct {
    int bulge;
    bool row_10;  // whether any pixel of row 10 is covered
  } cases[] = {{1, false}, {2, false}, {3, true}, {6, true}};
  for (auto c : cases) {
    Canvas hard = Draw(MovieOf({shape(c.bulge), Place(1, 1), ShowFrame{}}), false);
    int covered = 0;
    for (int x = 0; x < 32; ++x) covered += At(hard, x, 10).a == 255;
    CHECK_EQ(covered > 0, c.row_10);
    CHECK_EQ(At(hard, 15, 9).a, 255);
    CHECK_EQ(At(hard, 15, 11).a, 0);
  }
}

TEST_CASE("self-overlapping paths: even-odd leaves the overlap empty, non-zero fills it") {
  // Two overlapping squares drawn in the same direction in one path.
  auto shape = [](uint8_t version, bool winding) {
    DefineShape s = RectShape(1, 0, 0, 400, 400, SolidFill(kBlue), version);
    s.uses_fill_winding = winding;
    ShapeRecord move = ShapeRecord::MoveTo(200, 200);
    s.shape.records.push_back(move);
    for (ShapeRecord r : {ShapeRecord::Line(400, 0), ShapeRecord::Line(0, 400), ShapeRecord::Line(-400, 0),
                          ShapeRecord::Line(0, -400)})
      s.shape.records.push_back(r);
    return s;
  };
  for (bool antialias : {true, false}) {
    Canvas even_odd = Draw(MovieOf({shape(3, false), Place(1, 1), ShowFrame{}}), antialias);
    Canvas non_zero = Draw(MovieOf({shape(4, true), Place(1, 1), ShowFrame{}}), antialias);
    CHECK_EQ(At(even_odd, 5, 5).a, 255);
    CHECK_EQ(At(even_odd, 15, 15).a, 0);  // covered twice
    CHECK_EQ(At(even_odd, 25, 25).a, 255);
    CHECK_EQ(At(non_zero, 15, 15).a, 255);
    CHECK_EQ(At(non_zero, 25, 25).a, 255);
    CHECK_EQ(At(non_zero, 25, 5).a, 0);
  }
}

TEST_CASE("fill0 and fill1 on either side of shared edges") {
  // A vertical edge at x = 10 px splits two fills: left of it fill 1 (red),
  // right of it fill 2 (blue); the outline gives each its other sides.
  DefineShape s;
  s.id = 1;
  s.shape.fills = {SolidFill(kRed), SolidFill(kBlue)};
  ShapeRecord start = ShapeRecord::MoveTo(200, 0);
  start.has_fill0 = start.has_fill1 = true;
  start.fill0 = 1;  // walking down, the left side (screen right)...
  start.fill1 = 2;
  ShapeRecord blue_outline = ShapeRecord::MoveTo(200, 400);
  blue_outline.has_fill0 = blue_outline.has_fill1 = true;
  blue_outline.fill0 = 0;
  blue_outline.fill1 = 2;
  ShapeRecord red_outline = ShapeRecord::MoveTo(200, 0);
  red_outline.has_fill0 = red_outline.has_fill1 = true;
  red_outline.fill0 = 0;
  red_outline.fill1 = 1;
  s.shape.records = {start, ShapeRecord::Line(0, 400),
                     blue_outline, ShapeRecord::Line(200, 0), ShapeRecord::Line(0, -400), ShapeRecord::Line(-200, 0),
                     red_outline, ShapeRecord::Line(-200, 0), ShapeRecord::Line(0, 400), ShapeRecord::Line(200, 0)};
  Canvas c = Draw(MovieOf({s, Place(1, 1), ShowFrame{}}), true);
  Px left = At(c, 5, 10), right = At(c, 15, 10), seam = At(c, 9, 10);
  CHECK(left.a == 255 && left.r == 255 && left.b == 0);
  CHECK(right.a == 255 && right.b == 255 && right.r == 0);
  CHECK_EQ(seam.a, 255);  // no gap along the shared edge
}

TEST_CASE("linear gradient: end colours, spread modes, linear-RGB interpolation") {
  FillStyle g;
  g.type = FillType::LinearGradient;
  g.gradient.records = {{0, kRed}, {255, kBlue}};
  // Gradient square scaled to 20 px wide (400 twips: scale 400/32768) centred at x = 10 px.
  g.matrix.sx = g.matrix.sy = int32_t(400.0 / 32768 * 65536);
  g.matrix.tx = 200 + 100;
  g.matrix.ty = 200;
  // The gradient runs from 5 px to 25 px. A pixel takes the ramp entry of its
  // top-left corner, floor(256 * t) with t = (x - 5) / 20, the spread mode applied to
  // the entry; entry e is (255 - e, 0, e).
  struct Case {
    SpreadMode spread;
    int x;
    int entry;
  } cases[] = {
      {SpreadMode::Pad, 2, 0},         {SpreadMode::Pad, 15, 128},      {SpreadMode::Pad, 30, 255},
      {SpreadMode::Repeat, 26, 12},    {SpreadMode::Reflect, 29, 204},  {SpreadMode::Reflect, 3, 25},
      {SpreadMode::Repeat, 4, 243},    {SpreadMode::Reflect, 25, 255},
  };
  for (const Case& k : cases) {
    g.gradient.spread = k.spread;
    auto movie = MovieOf({RectShape(1, 0, 0, 640, 640, g), Place(1, 1), ShowFrame{}});
    Px p = At(Draw(movie, true, false), k.x, 10);
    CHECK_EQ(p.r, 255 - k.entry);
    CHECK_EQ(p.b, k.entry);
    CHECK_EQ(p.g, 0);
  }
  g.gradient.spread = SpreadMode::Pad;
  // Linear-RGB interpolation is brighter in the middle than plain RGB.
  g.gradient.interpolation = InterpolationMode::Linear;
  auto linear = MovieOf({RectShape(1, 0, 0, 640, 640, g), Place(1, 1), ShowFrame{}});
  Px lmid = At(Draw(linear, true, false), 15, 10);
  CHECK(lmid.r > 170 && lmid.b > 170);
}

TEST_CASE("colour transforms: 8.8 multiply terms rounded down, add terms, then clamped") {
  struct Case {
    const char* what;
    uint8_t c;        // the fill's red (its alpha is 255)
    int16_t mul, add;  // red terms
    int want;
  } cases[] = {
      {"a product rounded down, not to the nearest", 200, 130, 0, 101},  // 101.56
      {"a negative term: the product rounded down too", 100, -100, 200, 160},  // -39.06 -> -40
      {"the product is not clamped before the add term", 200, 512, -100, 255},  // 400 - 100
      {"nor held at 255 on the way down", 255, 512, -300, 210},             // 510 - 300
      {"the sum is held at 0", 10, 256, -20, 0},
      {"and at 255", 250, 256, 20, 255},
  };
  for (const Case& k : cases) {
    testkit::note(k.what);
    PlaceObject p = Place(1, 1);
    p.color_transform = ColorTransform{};
    p.color_transform->mul[0] = k.mul;
    p.color_transform->add[0] = k.add;
    Px px = At(Draw(MovieOf({RectShape(1, 0, 0, 640, 640, SolidFill({k.c, 0, 0, 255})), p, ShowFrame{}}), true),
               16, 16);
    CHECK_EQ(px.r, k.want);
    CHECK_EQ(px.a, 255);
  }
  // Alpha alike: 255 * 200 / 256 = 199.2, less 50.
  PlaceObject p = Place(1, 1);
  p.color_transform = ColorTransform{};
  p.color_transform->mul[3] = 200;
  p.color_transform->add[3] = -50;
  Px px = At(Draw(MovieOf({RectShape(1, 0, 0, 640, 640, SolidFill(kRed)), p, ShowFrame{}}), true), 16, 16);
  CHECK_EQ(px.a, 149);
  CHECK_EQ(px.r, 149);  // premultiplied
}

TEST_CASE("a colour transform's add terms fade with an anti-aliased edge's coverage") {
  // Red halved and green added: (127, 100, 0). The square's left edge at 10.5 px covers
  // half of pixel 10: there the premultiplied pixel is half the transformed colour,
  // add term included; inside it is the whole of it.
  PlaceObject p = Place(1, 1);
  p.color_transform = ColorTransform{};
  p.color_transform->mul[0] = 128;
  p.color_transform->add[1] = 100;
  for (Quality q : {Quality::Medium, Quality::High, Quality::Best}) {
    auto movie = MovieOf({RectShape(1, 210, 0, 640, 640, SolidFill(kRed)), p, ShowFrame{}});
    MoviePlayer player(movie);
    Canvas c(32, 32);
    View view;
    view.quality = q;
    player.Render(c, view, true);
    Px edge = At(c, 10, 16), inside = At(c, 20, 16);
    CHECK(inside.a == 255 && inside.r == 127 && inside.g == 100 && inside.b == 0);
    CHECK(Near(edge.a, 128, 1));
    CHECK(Near(edge.r, 127 * edge.a / 255, 1));
    CHECK(Near(edge.g, 100 * edge.a / 255, 1));
  }
}

TEST_CASE("nested colour transforms concatenate before anything is clamped") {
  // The inner placement adds 255 to red (510 unclamped), the outer halves it: 255, not
  // the 127 of clamping between the two; green 0 + 200 then halved: 100.
  PlaceObject inner = Place(1, 1);
  inner.color_transform = ColorTransform{};
  inner.color_transform->add[0] = 255;
  inner.color_transform->add[1] = 200;
  DefineSprite sprite;
  sprite.id = 2;
  sprite.frame_count = 1;
  sprite.tags = {inner, ShowFrame{}};
  PlaceObject outer = Place(1, 2);
  outer.color_transform = ColorTransform{};
  outer.color_transform->mul[0] = outer.color_transform->mul[1] = 128;
  Px px = At(Draw(MovieOf({RectShape(1, 0, 0, 640, 640, SolidFill(kRed)), sprite, outer, ShowFrame{}}), true), 16, 16);
  CHECK_EQ(px.r, 255);
  CHECK_EQ(px.g, 100);
}

TEST_CASE("a focal gradient's focal point may sit on its circle's edge") {
  // Red to blue over a circle of 100 px about (110, 110), the focal point at its right
  // edge (1.0). On the axis left of the focal point, x px from the centre, a pixel
  // lies at (1 - x / 100) / 2 of the way from focal point to circle: 0.5 at the
  // centre, 0.005 one pixel inside the edge (entry 1 of the ramp); right of the circle,
  // past its end. Pixels take the entry of their top-left corner (entry e: 255 - e, 0, e).
  FillStyle g;
  g.type = FillType::FocalGradient;
  g.gradient.records = {{0, kRed}, {255, kBlue}};
  g.gradient.focal_point = 256;
  g.matrix.sx = g.matrix.sy = int32_t(2000.0 / 16384 * 65536);
  g.matrix.tx = g.matrix.ty = 2200;
  struct Case {
    int x, entry;
  } cases[] = {{110, 128}, {160, 64}, {209, 1}, {215, 255}};
  auto movie = MovieOf({RectShape(1, 0, 0, 4400, 4400, g), Place(1, 1), ShowFrame{}}, 220, 220);
  Canvas c = Draw(movie, true, false);
  for (const Case& k : cases) {
    Px p = At(c, k.x, 110);
    CHECK_EQ(p.r, 255 - k.entry);
    CHECK_EQ(p.b, k.entry);
  }
}

TEST_CASE("alpha colour transforms multiply through nested sprites") {
  PlaceObject inner = Place(1, 1);
  inner.color_transform = ColorTransform{};
  inner.color_transform->mul[3] = 128;
  DefineSprite sprite;
  sprite.id = 2;
  sprite.frame_count = 1;
  sprite.tags = {inner, ShowFrame{}};
  PlaceObject outer = Place(1, 2);
  outer.color_transform = ColorTransform{};
  outer.color_transform->mul[3] = 128;
  outer.color_transform->add[1] = 255;  // turns the red green-ish yellow before the fade
  auto movie = MovieOf({RectShape(1, 0, 0, 640, 640, SolidFill(kRed)), sprite, outer, ShowFrame{}});
  Px p = At(Draw(movie, true, false), 16, 16);  // over the white background
  CHECK_EQ(p.a, 255);
  CHECK(Near(p.r, 255, 1));
  CHECK(Near(p.g, 255, 1));
  CHECK(Near(p.b, 191, 2));  // a quarter of the colour, three quarters white
}

TEST_CASE("clip masks have hard edges at every quality; what they clip keeps its own") {
  // A mask from x = 10.2 px (or 10.8 px) rightwards over a red square from 0 to 20.5 px:
  // pixel 10 is 80% (20%) inside the mask, so all of it is drawn (none of it), as
  // quality low draws it, while the square's own edge leaves pixel 20 half covered.
  for (int mask_x : {204, 216}) {
    for (Quality q : {Quality::Low, Quality::Medium, Quality::High, Quality::Best}) {
      PlaceObject mask = Place(1, 1);
      mask.clip_depth = 2;
      auto movie = MovieOf({RectShape(1, mask_x, 0, 640, 640, SolidFill(kBlue)),
                            RectShape(2, 0, 0, 410, 640, SolidFill(kRed)), mask, Place(2, 2), ShowFrame{}});
      MoviePlayer player(movie);
      Canvas c(32, 32);
      View view;
      view.quality = q;
      player.Render(c, view, true);
      CHECK_EQ(At(c, 10, 16).a, mask_x == 204 ? 255 : 0);
      CHECK_EQ(At(c, 9, 16).a, 0);
      CHECK_EQ(At(c, 15, 16).a, 255);
      if (q != Quality::Low) CHECK(Near(At(c, 20, 16).a, 128, 1));
    }
  }
}

TEST_CASE("clip masks limit the depths up to their clip depth") {
  PlaceObject mask = Place(1, 1);
  mask.clip_depth = 2;
  auto movie = MovieOf({RectShape(1, 0, 0, 320, 640, SolidFill(kBlue)),  // left half
                        RectShape(2, 0, 0, 640, 640, SolidFill(kRed)), mask, Place(2, 2),
                        RectShape(3, 0, 560, 640, 640, SolidFill(kBlue)), Place(3, 3), ShowFrame{}});
  for (bool antialias : {true, false}) {
    Canvas c = Draw(movie, antialias);
    CHECK_EQ(At(c, 4, 10).r, 255);   // red inside the mask
    CHECK_EQ(At(c, 4, 10).b, 0);     // the mask itself is not drawn
    CHECK_EQ(At(c, 24, 10).a, 0);    // red clipped away
    CHECK_EQ(At(c, 24, 30).b, 255);  // depth 3 lies past the clip depth
  }
}

TEST_CASE("a mask reused on the next frame keeps nothing of the rows it covered before") {
  // Frame 0: the mask covers the whole canvas; frame 1: only its top quarter.
  PlaceObject mask = Place(1, 1);
  mask.clip_depth = 2;
  PlaceObject smaller = Place(1, 3);
  smaller.clip_depth = 2;
  smaller.move = true;
  auto movie = MovieOf({RectShape(1, 0, 0, 640, 640, SolidFill(kBlue)), RectShape(3, 0, 0, 640, 160, SolidFill(kBlue)),
                        RectShape(2, 0, 0, 640, 640, SolidFill(kRed)), mask, Place(2, 2), ShowFrame{}, smaller,
                        ShowFrame{}});
  MoviePlayer player(movie);
  Canvas c(32, 32);
  player.Render(c, View{}, true);
  CHECK_EQ(At(c, 10, 20).r, 255);
  player.NextFrame();
  player.Render(c, View{}, true);
  CHECK_EQ(At(c, 10, 4).r, 255);  // inside the smaller mask
  CHECK_EQ(At(c, 10, 20).a, 0);   // outside it now
}

TEST_CASE("clip layers nested past the limit show nothing of what they clip") {
  // Each level: a full-canvas mask at depth k clipping everything up to depth 1000,
  // then a red square at depth 1000. The renderer keeps 16 masks open at most.
  for (int levels : {16, 17, 3000}) {
    std::vector<Tag> tags = {RectShape(1, 0, 0, 640, 640, SolidFill(kBlue)), RectShape(2, 0, 0, 640, 640, SolidFill(kRed))};
    for (int k = 1; k <= levels; ++k) {
      PlaceObject clip = Place(uint16_t(k), 1);
      clip.clip_depth = 1000;
      tags.push_back(clip);
    }
    tags.push_back(Place(1000, 2));
    tags.push_back(ShowFrame{});
    Canvas c = Draw(MovieOf(std::move(tags)));
    testkit::note(std::to_string(levels) + " levels");
    CHECK_EQ(At(c, 16, 16).r, levels <= 16 ? 255 : 0);
  }
}

TEST_CASE("timeline: place, move, replace, remove and sprites that run their own frames") {
  PlaceObject moved = Place(1, std::nullopt, true);
  moved.matrix = Matrix{};
  moved.matrix->tx = 320;
  PlaceObject replaced = Place(1, 2, true);  // keeps the moved position
  RemoveObject remove;
  remove.depth = 1;
  DefineSprite blinker;  // a red square in its first frame only
  blinker.id = 3;
  blinker.frame_count = 2;
  blinker.tags = {Place(1, 1), ShowFrame{}, remove, ShowFrame{}};
  auto movie = MovieOf({RectShape(1, 0, 0, 200, 200, SolidFill(kRed)), RectShape(2, 0, 0, 200, 200, SolidFill(kBlue)),
                        blinker, Place(1, 1), Place(5, 3), ShowFrame{},  // 0
                        moved, ShowFrame{},                             // 1
                        replaced, ShowFrame{},                          // 2
                        remove, ShowFrame{}});                          // 3
  MoviePlayer player(movie);
  CHECK_EQ(player.frame_count(), 4);
  Canvas c(32, 32);
  View view;
  struct Frame {
    int x;       // where depth 1 is
    bool blue;   // which character it shows
    bool shown;  // present at all
    bool blink;  // the sprite's red square visible (it sits at 0..10 px, under depth 1's spot at frame 0)
  } frames[] = {{5, false, true, true}, {21, false, true, false}, {21, true, true, true}, {21, false, false, false}};
  for (int f = 0; f < 4; ++f) {
    testkit::note("frame " + std::to_string(f));
    CHECK_EQ(player.current_frame(), f);
    player.Render(c, view, true);
    const Frame& w = frames[f];
    Px at = At(c, w.x, 5);
    if (w.shown) {
      CHECK_EQ(at.a, 255);
      CHECK_EQ(at.b, w.blue ? 255 : 0);
    } else {
      CHECK_EQ(at.a, 0);
    }
    if (f > 0) CHECK_EQ(At(c, 5, 5).a, w.blink ? 255 : 0);
    player.NextFrame();
  }
  CHECK_EQ(player.current_frame(), 0);  // loops
  player.Seek(99);
  CHECK_EQ(player.current_frame(), 3);
}

TEST_CASE("morph shapes follow the ratio") {
  DefineMorphShape m;
  m.id = 1;
  MorphFillStyle f;
  f.start = SolidFill(kRed);
  f.end = SolidFill(kBlue);
  m.fills = {f};
  auto square = [](int size, bool styles) {
    ShapeRecord move = ShapeRecord::MoveTo(0, 0);
    if (styles) {
      move.has_fill1 = true;
      move.fill1 = 1;
    }
    return std::vector<ShapeRecord>{move, ShapeRecord::Line(size, 0), ShapeRecord::Line(0, size),
                                    ShapeRecord::Line(-size, 0), ShapeRecord::Line(0, -size)};
  };
  m.start_records = square(200, true);  // 10 px
  m.end_records = square(600, false);   // 30 px
  for (uint16_t ratio : {uint16_t(0), uint16_t(32768), uint16_t(65535)}) {
    PlaceObject p = Place(1, 1);
    p.ratio = ratio;
    Canvas c = Draw(MovieOf({m, p, ShowFrame{}}), false);
    int size = 0;
    while (size < 32 && At(c, size, 0).a) ++size;
    CHECK(Near(size, 10 + 20 * ratio / 65535, 1));
    Px corner = At(c, 0, 0);
    CHECK(Near(corner.r, 255 - 255 * ratio / 65535, 1));
  }
}

TEST_CASE("strokes: widths scale with the transform, never thinner than a pixel, caps") {
  auto line_shape = [](uint16_t width, CapStyle cap) {
    LineStyle l;
    l.width = width;
    l.start_cap = l.end_cap = cap;
    DefineShape s = LineFrom(200, 320, l);
    s.shape.records.push_back(ShapeRecord::Line(200, 0));  // 10 px to 20 px at y = 16 px
    return s;
  };
  auto column = [](const Canvas& c, int x) {
    int n = 0;
    for (int y = 0; y < 32; ++y) n += At(c, x, y).a > 127;
    return n;
  };
  PlaceObject doubled = Place(1, 1);
  doubled.matrix->sx = doubled.matrix->sy = 2 << 16;
  doubled.matrix->tx = -200;
  doubled.matrix->ty = -320;
  Canvas thick = Draw(MovieOf({line_shape(80, CapStyle::None), Place(1, 1), ShowFrame{}}), false);
  Canvas scaled = Draw(MovieOf({line_shape(80, CapStyle::None), doubled, ShowFrame{}}), false);
  Canvas hair = Draw(MovieOf({line_shape(0, CapStyle::None), Place(1, 1), ShowFrame{}}), false);
  CHECK_EQ(column(thick, 15), 4);
  CHECK_EQ(column(scaled, 15), 8);
  CHECK_EQ(column(hair, 15), 1);
  CHECK_EQ(column(thick, 8), 0);  // no cap
  Canvas square = Draw(MovieOf({line_shape(80, CapStyle::Square), Place(1, 1), ShowFrame{}}), false);
  Canvas round = Draw(MovieOf({line_shape(80, CapStyle::Round), Place(1, 1), ShowFrame{}}), false);
  CHECK_EQ(column(square, 8), 4);
  CHECK_EQ(column(round, 8), 2);  // the cap narrows towards its end
  CHECK_EQ(column(round, 7), 0);
}

TEST_CASE("stroke widths under a stretch: one width every way, the no-scale flags, hairlines, hinting") {
  // A closed square path of 10 x 10 twips with one line style, placed by `m`.
  auto square = [](LineStyle l) {
    DefineShape s = LineFrom(0, 0, l);
    for (ShapeRecord r : {ShapeRecord::Line(10, 0), ShapeRecord::Line(0, 10), ShapeRecord::Line(-10, 0),
                          ShapeRecord::Line(0, -10)})
      s.shape.records.push_back(r);
    return s;
  };
  auto placed = [](double sx, double sy, int tx, int ty) {
    PlaceObject p = Place(1, 1);
    p.matrix->sx = int32_t(sx * 65536);
    p.matrix->sy = int32_t(sy * 65536);
    p.matrix->tx = tx;
    p.matrix->ty = ty;
    return p;
  };
  // Covered pixels along row y from x0 on, and along column x from y0 on, up to the
  // first gap: the thickness of the left side and of the top side.
  auto run_x = [](const Canvas& c, int x0, int y) {
    int n = 0;
    while (x0 + n < c.width && At(c, x0 + n, y).a > 127) ++n;
    return n;
  };
  auto run_y = [](const Canvas& c, int x, int y0) {
    int n = 0;
    while (y0 + n < c.height && At(c, x, y0 + n).a > 127) ++n;
    return n;
  };
  struct Case {
    const char* what;
    uint16_t width;
    bool no_h, no_v, hint;
    double sx, sy;
    int left, top;  // thickness in pixels of the left (vertical) and top (horizontal) sides
  } cases[] = {
      // 10 x 10 twips scaled 40 x 10: 20 x 5 px. A 2-twip line takes the mean of the
      // two scales, 2.5 px every way (stretching the pen would make the sides 4 px
      // and the top 1 px).
      {"stretched across: sides as thick as top and bottom", 2, false, false, false, 40, 10, 2, 2},
      {"stretched down: the same", 2, false, false, false, 10, 40, 2, 2},
      {"no vertical scale: as wide as the horizontal scale makes it", 2, false, true, false, 20, 10, 2, 2},
      {"no horizontal scale: as wide as the vertical scale makes it", 2, true, false, false, 20, 10, 1, 1},
      {"neither: only the view's zoom, raised to a pixel", 2, true, true, false, 20, 10, 1, 1},
      {"hairline: width 0 is one pixel every way", 0, false, false, false, 20, 10, 1, 1},
      {"hinted: a whole number of pixels", 3, false, false, true, 20, 20, 3, 3},
  };
  for (const Case& c : cases) {
    testkit::note(c.what);
    LineStyle l;
    l.width = c.width;
    l.no_hscale = c.no_h;
    l.no_vscale = c.no_v;
    l.pixel_hinting = c.hint;
    l.join = JoinStyle::Miter;
    l.start_cap = l.end_cap = CapStyle::None;
    // The square's top-left corner at (200, 200) twips: (10, 10) px.
    Canvas canvas = Draw(MovieOf({square(l), placed(c.sx, c.sy, 200, 200), ShowFrame{}}, 40, 40), false);
    const int mid_y = 10 + int(c.sy * 10 / 20) / 2, mid_x = 10 + int(c.sx * 10 / 20) / 2;
    int left_start = 0, top_start = 0;
    while (left_start < 40 && At(canvas, left_start, mid_y).a <= 127) ++left_start;
    while (top_start < 40 && At(canvas, mid_x, top_start).a <= 127) ++top_start;
    CHECK_EQ(run_x(canvas, left_start, mid_y), c.left);
    CHECK_EQ(run_y(canvas, mid_x, top_start), c.top);
  }
  // Hinted, a line 2.25 px wide is 2 px on whole pixels, sharp on both sides even with
  // exact coverage; unhinted, its sides are soft.
  for (bool hint : {true, false}) {
    LineStyle l;
    l.width = 3;
    l.pixel_hinting = hint;
    Canvas canvas = Draw(MovieOf({square(l), placed(15, 15, 200, 200), ShowFrame{}}, 40, 40), true);
    const int y = 13;  // along the left side, at x = 10 px
    if (hint) {
      CHECK_EQ(At(canvas, 8, y).a, 0);
      CHECK_EQ(At(canvas, 9, y).a, 255);
      CHECK_EQ(At(canvas, 10, y).a, 255);
      CHECK_EQ(At(canvas, 11, y).a, 0);
    } else {
      CHECK(Near(At(canvas, 8, y).a, 32, 2));
      CHECK(Near(At(canvas, 11, y).a, 32, 2));
    }
  }
  // Round caps stay round under a stretch: a 1-twip line 4 twips wide, scaled 20 x 5,
  // is 2.5 px wide and 1 px long, so its caps reach 1.25 px every way from its ends.
  DefineShape dash = square(LineStyle{});
  dash.shape.lines[0].width = 4;
  dash.shape.records.resize(1);
  dash.shape.records.push_back(ShapeRecord::Line(1, 0));
  Canvas c = Draw(MovieOf({dash, placed(20, 5, 400, 410), ShowFrame{}}, 40, 40), false);
  int wide = 0, high = 0;
  for (int x = 0; x < 40; ++x) wide += At(c, x, 20).a > 127;
  for (int y = 0; y < 40; ++y) high += At(c, 20, y).a > 127;
  CHECK_EQ(wide, 3);
  CHECK_EQ(high, 3);
}

TEST_CASE("a skewed shape's line is its outline in pixels stroked with one round pen") {
  // A 200-twip square under x' = 3x - y, y' = -x + y (a stretch with a skew): its line,
  // 40 twips wide, is 40 * det * (1/|col 1| + 1/|col 2|) / 2 = 40.93 twips wide on every
  // side, with round joins in pixels. The same outline drawn unscaled with a 41-twip
  // line (0.004 px wider) gives the same picture.
  auto square = [](std::vector<std::pair<int, int>> corners, uint16_t width) {
    return Polyline(corners, width, /*closed=*/true);
  };
  PlaceObject skewed = Place(1, 1);
  skewed.matrix->sx = 3 << 16;
  skewed.matrix->r0 = -(1 << 16);
  skewed.matrix->r1 = -(1 << 16);
  skewed.matrix->sy = 1 << 16;
  skewed.matrix->tx = 400;
  skewed.matrix->ty = 600;
  Canvas got = Draw(MovieOf({square({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, 40), skewed, ShowFrame{}}, 64, 48));
  Canvas want = Draw(MovieOf(
      {square({{400, 600}, {1000, 400}, {800, 600}, {200, 800}}, 41), Place(1, 1), ShowFrame{}}, 64, 48));
  int worst = 0, inked = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      worst = std::max(worst, std::abs(At(got, x, y).a - At(want, x, y).a));
      inked += At(want, x, y).a > 0;
    }
  }
  CHECK(inked > 100);
  CHECK(worst <= 3);
}

TEST_CASE("a line scales with every enclosing placement: a stretched sprite widens it along the stretch") {
  // A diamond (edges along (1, 1) and (1, -1)), its line 20 twips, in a sprite. Ink along row `y` from x0 to x1, times sin 45: the width, in pixels,
  // of the one edge the row crosses there.
  auto ink = [](const Canvas& c, int y, int x0, int x1) {
    double sum = 0;
    for (int x = x0; x < x1; ++x) sum += At(c, x, y).a / 255.0;
    return sum * std::sqrt(0.5);
  };
  struct Case {
    const char* what;
    int32_t a, b, c, d;  // the sprite's placement (16.16), x' = a x + c y, y' = b x + d y
    int32_t own;         // the shape's scale inside the sprite (16.16)
    double long_edge, short_edge;  // widths in pixels across the edges of direction (1, 1) and (1, -1)
  } cases[] = {
      // x' = 4x + 3y, y' = 3x + 4y stretches by 7 along (1, 1) and keeps (1, -1): the
      // edges along the stretch stay 1 px wide, those across it are 7 px (a line of
      // one width for the whole transform would be 1.4 px everywhere).
      {"stretched along a rotated axis", 4 << 16, 3 << 16, 3 << 16, 4 << 16, 1 << 16, 1, 7},
      // The shape's own scale of 2 widens the line in the sprite, a stretch by 3.5
      // along (1, 1) on top.
      {"the shape's own placement scales too", 9 << 14, 5 << 14, 5 << 14, 9 << 14, 2 << 16, 2, 7},
      // Sprites scaled alike both ways: one width, the product of the scales.
      {"a uniform sprite", 3 << 16, 0, 0, 3 << 16, 1 << 16, 3, 3},
  };
  for (const Case& k : cases) {
    testkit::note(k.what);
    // The diamond's half-diagonal in shape twips, for corners some 60 px out.
    const int r = int(std::lround(1200 / (k.own / 65536.0 * std::hypot(k.a, k.b) / 65536.0)));
    DefineShape diamond = Polyline({{r, 0}, {0, r}, {-r, 0}, {0, -r}}, 20, /*closed=*/true);
    diamond.id = 1;
    PlaceObject own = Place(1, 1);
    own.matrix->sx = own.matrix->sy = k.own;
    DefineSprite sprite;
    sprite.id = 2;
    sprite.frame_count = 1;
    sprite.tags = {diamond, own, ShowFrame{}};
    PlaceObject placed = Place(1, 2);
    *placed.matrix = Matrix{k.a, k.d, k.b, k.c, 1400, 1400};
    Canvas c = Draw(MovieOf({sprite, placed, ShowFrame{}}, 140, 140));
    // Pixel corners of the diamond: (70, 70) + the images of (r, 0) and (0, r).
    const double ax = k.a / 65536.0 * k.own / 65536.0 * r / 20, bx = k.b / 65536.0 * k.own / 65536.0 * r / 20;
    const double cx = k.c / 65536.0 * k.own / 65536.0 * r / 20, dx = k.d / 65536.0 * k.own / 65536.0 * r / 20;
    // The middle of the edge from (0, r) to (-r, 0) (direction (1, 1) on screen for
    // these placements) and of the one from (r, 0) to (0, r).
    const double lx = 70 + (cx - ax) / 2, ly = 70 + (dx - bx) / 2;
    const double sx = 70 + (ax + cx) / 2, sy = 70 + (bx + dx) / 2;
    const double long_edge = ink(c, int(ly), int(lx) - 6, int(lx) + 7);
    const double short_edge = ink(c, int(sy), int(sx) - 6, int(sx) + 7);
    CHECK(std::fabs(long_edge - k.long_edge) < 0.1);
    CHECK(std::fabs(short_edge - k.short_edge) < 0.1);
  }
}

TEST_CASE("a morph shape's lines keep their scaling flags") {
  // A 10-px square morph, its line 20 twips, placed at scale 4: 4 px wide when it
  // scales, 1 px (the view's zoom only) when its style says neither way.
  for (bool scales : {true, false}) {
    DefineMorphShape m;
    m.id = 1;
    m.version = 2;
    MorphLineStyle line;
    line.start.width = line.end.width = 20;
    line.start.color = line.end.color = kRed;
    line.start.no_hscale = line.start.no_vscale = !scales;
    m.lines = {line};
    auto square = [](bool styles) {
      ShapeRecord move = ShapeRecord::MoveTo(40, 40);
      if (styles) {
        move.has_line = true;
        move.line = 1;
      }
      return std::vector<ShapeRecord>{move, ShapeRecord::Line(100, 0), ShapeRecord::Line(0, 100),
                                      ShapeRecord::Line(-100, 0), ShapeRecord::Line(0, -100)};
    };
    m.start_records = square(true);
    m.end_records = square(false);
    PlaceObject p = Place(1, 1);
    p.matrix->sx = p.matrix->sy = 4 << 16;
    p.ratio = 32768;
    Canvas c = Draw(MovieOf({m, p, ShowFrame{}}, 48, 48));
    double ink = 0;  // across the left side, row 20 (the side's middle), x 0..16
    for (int x = 0; x < 16; ++x) ink += At(c, x, 20).a / 255.0;
    CHECK(std::fabs(ink - (scales ? 4 : 1)) < 0.1);
  }
}

TEST_CASE("a round-joined, round-capped line covers exactly the points within half its width") {
  // Zigzags with turns sharp and gentle and segments shorter than the line is wide,
  // open and closed, drawn with hard edges: a pixel's centre is covered when it lies
  // within half the width of the path (the arcs stray a hundredth of a pixel at most).
  const std::vector<std::vector<std::pair<int, int>>> paths = {
      {{100, 100}, {300, 120}, {140, 160}, {330, 200}, {320, 420}, {340, 300}, {500, 500}},
      {{100, 400}, {120, 100}, {135, 400}, {160, 110}, {400, 130}, {100, 400}},  // closed
      {{200, 200}, {600, 200}, {200, 205}, {600, 210}},                           // near reversals
  };
  for (size_t pi = 0; pi < paths.size(); ++pi) {
    const auto& pts = paths[pi];
    for (uint16_t width : {60, 150, 300}) {
      DefineShape s = Polyline(pts, width, /*closed=*/false);
      Canvas c = Draw(MovieOf({s, Place(1, 1), ShowFrame{}}, 40, 40), false);
      int wrong = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          const double px = (x + 0.5) * 20, py = (y + 0.5) * 20;  // twips
          double best = 1e300;
          for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const double ax = pts[i].first, ay = pts[i].second, bx = pts[i + 1].first, by = pts[i + 1].second;
            const double dx = bx - ax, dy = by - ay;
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(ax + t * dx - px, ay + t * dy - py));
          }
          const double margin = best - width / 2.0;
          if (std::fabs(margin) < 0.5) continue;  // within a fortieth of a pixel of the edge
          if ((At(c, x, y).a == 255) != (margin < 0)) ++wrong;
        }
      }
      if (!CHECK_EQ(wrong, 0)) testkit::note("path " + std::to_string(pi) + ", width " + std::to_string(width));
    }
  }
}

// A circle of eight curves, as drawing programs write one, stroked and drawn with
// hard edges: a pixel's centre is covered when it lies within half the width of the
// curves. The line's middle is cut into straight pieces; pieces whose ends lie on
// the curve run up to a tenth of a pixel inside it and pull both edges in by that;
// pieces that run as far outside as inside stray about half as far.
TEST_CASE("a stroked curve's edges lie within 0.07 pixels of where the curve puts them") {
  const double quarter = std::atan(1.0);  // 45 degrees
  int wrong_in_all = 0;
  for (int radius_px : {12, 23, 40, 57}) {
    for (uint16_t width : {40, 110, 200}) {  // twips: 2 to 10 pixels
      for (int shift : {0, 7, 13}) {  // twips: the centre off the pixel grid
        const double r = radius_px * 20.0, centre = (radius_px + 8) * 20.0 + shift;
        DefineShape s = LineFrom(int(centre + r), int(centre), width);
        std::vector<std::pair<double, double>> curve;  // the curves, finely
        int px = int(centre + r), py = int(centre);
        for (int i = 0; i < 8; ++i) {
          const double mid = (i + 0.5) * quarter, end = (i + 1) * quarter, reach = r / std::cos(quarter / 2);
          const int qx = int(std::lround(centre + reach * std::cos(mid)));
          const int qy = int(std::lround(centre + reach * std::sin(mid)));
          const int ex = int(std::lround(centre + r * std::cos(end)));
          const int ey = int(std::lround(centre + r * std::sin(end)));
          s.shape.records.push_back(ShapeRecord::Curve(qx - px, qy - py, ex - qx, ey - qy));
          for (int k = 0; k < 400; ++k) {
            const double t = k / 400.0, u = 1 - t;
            curve.push_back({u * u * px + 2 * u * t * qx + t * t * ex, u * u * py + 2 * u * t * qy + t * t * ey});
          }
          px = ex, py = ey;
        }
        curve.push_back(curve.front());
        const int side = 2 * radius_px + 16;
        Canvas c = Draw(MovieOf({s, Place(1, 1), ShowFrame{}}, side, side), /*antialias=*/false);
        int wrong = 0, looked = 0;
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            const double tx = (x + 0.5) * 20, ty = (y + 0.5) * 20;  // twips
            if (std::fabs(std::hypot(tx - centre, ty - centre) - r) > width / 2.0 + 60) continue;  // far from the line
            double best = 1e300;
            for (size_t i = 0; i + 1 < curve.size(); ++i) {
              const double ax = curve[i].first, ay = curve[i].second;
              const double dx = curve[i + 1].first - ax, dy = curve[i + 1].second - ay;
              const double t = std::clamp(((tx - ax) * dx + (ty - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
              best = std::min(best, std::hypot(ax + t * dx - tx, ay + t * dy - ty));
            }
            const double margin = best - width / 2.0;
            if (std::fabs(margin) < 1.4) continue;  // within 0.07 px of the edge
            ++looked;
            if ((At(c, x, y).a == 255) != (margin < 0)) ++wrong;
          }
        CHECK(looked > 100);
        wrong_in_all += wrong;
        if (wrong)
          testkit::note("radius " + std::to_string(radius_px) + " px, width " + std::to_string(width) + " twips, shift " +
                        std::to_string(shift) + ": " + std::to_string(wrong) + " pixels wrong");
      }
    }
  }
  CHECK_EQ(wrong_in_all, 0);
}

TEST_CASE("quality modes: the share of a pixel's sample points inside, or its exact area") {
  // A rectangle whose left edge is at 10.3 px (206 twips) and whose top is at 0.6 px
  // (12 twips): the left edge tells the modes' columns apart, the top their lines.
  auto movie = MovieOf({RectShape(1, 206, 12, 600, 640, SolidFill(kRed)), Place(1, 1), ShowFrame{}});
  struct {
    Quality quality;
    int alpha_at_10;  // pixel 10 spans 10..11 px: 0.7 of it is inside
    int alpha_at_top;  // row 0 spans 0..1 px: 0.4 of it is inside
  } cases[] = {{Quality::Low, 255, 0},     // the centre, 10.5 and 0.5
               {Quality::Medium, 128, 128},  // 10.25 out, 10.75 in; 0.25 out, 0.75 in
               {Quality::High, 128, 0},    // on both lines 10.25 out, 10.75 in; lines 1/16 and 9/16 out
               {Quality::Best, 179, 102}};
  for (auto c : cases) {
    MoviePlayer player(movie);
    Canvas canvas(32, 32);
    View view;
    view.quality = c.quality;
    player.Render(canvas, view, true);
    if (!CHECK(Near(At(canvas, 10, 5).a, c.alpha_at_10, 1))) testkit::note(QualityName(c.quality));
    if (!CHECK(Near(At(canvas, 20, 0).a, c.alpha_at_top, 1))) testkit::note(QualityName(c.quality));
    CHECK_EQ(At(canvas, 9, 5).a, 0);
    CHECK_EQ(At(canvas, 11, 5).a, 255);
    CHECK_EQ(At(canvas, 20, 1).a, 255);
  }
  struct {
    const char* name;
    bool ok;
    Quality quality;
  } names[] = {{"low", true, Quality::Low},         {"Medium", true, Quality::Medium},
               {"HIGH", true, Quality::High},       {"best", true, Quality::Best},
               {"autolow", true, Quality::Low},     {"AutoHigh", true, Quality::High},
               {"", false, Quality::Best},          {"higher", false, Quality::Best}};
  for (auto n : names) {
    Quality q = Quality::Best;
    CHECK_EQ(ParseQuality(n.name, q), n.ok);
    CHECK(q == n.quality);
    if (n.ok) {
      Quality back = Quality::Low;
      CHECK(ParseQuality(QualityName(q), back) && back == q);
    }
  }
  CHECK(View{}.quality == Quality::Best);  // the default stays the exact area
}

TEST_CASE("high quality: rows of few and many crossings get each pixel's share of samples inside") {
  // Side by side stripes in one shape, their sides and ends between sample points, so
  // that rows hold from a few to many crossings (every way the sweep orders a row);
  // translucent, over an opaque background, so that compositing meets partial
  // coverage on runs of every length. Each pixel is checked against the samples
  // counted here: the 2 x 2 grid at 1/4 and 3/4 across, 1/16 and 9/16 down.
  const double kSampleX[4] = {0.25, 0.75, 0.25, 0.75}, kSampleY[4] = {0.0625, 0.0625, 0.5625, 0.5625};
  const int kWidth = 64, kHeight = 12;
  const Rgba kHalfRed{255, 0, 0, 128};
  for (int stripes : {1, 2, 3, 5, 8, 9, 12}) {
    struct Stripe {
      int x0, x1, y0, y1;  // twips
    };
    std::vector<Stripe> list;
    for (int i = 0; i < stripes; ++i) {
      int x0 = 26 + i * 100 + (i % 3) * 7, w = 46 + (i % 4) * 13;  // 1.3 px in, 2.3 .. 4.25 px wide
      int y0 = 12 + (i % 5) * 9, y1 = 200 - (i % 3) * 11;         // ends at 0.6 .. 1.8 px and 9.35 .. 10 px
      list.push_back({x0, x0 + w, y0, y1});
    }
    DefineShape s;
    s.id = 2;
    s.version = 3;
    s.bounds = {0, kWidth * 20, 0, kHeight * 20};
    s.shape.fills = {SolidFill(kHalfRed)};
    for (const Stripe& r : list) {
      ShapeRecord move = ShapeRecord::MoveTo(r.x0, r.y0);
      move.has_fill1 = true;
      move.fill1 = 1;
      s.shape.records.insert(s.shape.records.end(), {move, ShapeRecord::Line(r.x1 - r.x0, 0),
                                                     ShapeRecord::Line(0, r.y1 - r.y0), ShapeRecord::Line(r.x0 - r.x1, 0),
                                                     ShapeRecord::Line(0, r.y0 - r.y1)});
    }
    auto movie = MovieOf({RectShape(1, 0, 0, kWidth * 20, kHeight * 20, SolidFill(kBlue)), s, Place(1, 1),
                          Place(2, 2), ShowFrame{}},
                         kWidth, kHeight);
    MoviePlayer player(movie);
    Canvas canvas(kWidth, kHeight);
    View view;
    view.quality = Quality::High;
    player.Render(canvas, view, true);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        int inside = 0;
        for (int k = 0; k < 4; ++k) {
          const double sx = x + kSampleX[k], sy = y + kSampleY[k];
          for (const Stripe& r : list)
            inside += sx >= r.x0 / 20.0 && sx < r.x1 / 20.0 && sy >= r.y0 / 20.0 && sy < r.y1 / 20.0;
        }
        // Red at alpha 128 scaled by the coverage, over opaque blue.
        const double c = ((inside * 255 + 2) / 4) / 255.0, a = c * 128 / 255.0;
        const Px got = At(canvas, x, y);
        if (!(got.a == 255 && Near(got.r, int(std::lround(255 * a)), 1) && got.g == 0 &&
              Near(got.b, int(std::lround(255 * (1 - a))), 1)))
          ++wrong;
      }
    if (!CHECK_EQ(wrong, 0)) testkit::note("stripes: " + std::to_string(stripes));
  }
}

TEST_CASE("sprites that hold themselves stay empty there instead of multiplying") {
  // Sprite 2 places itself at two depths (and a square); a sprite and a shape share id 1.
  DefineSprite loop;
  loop.id = 2;
  loop.frame_count = 2;
  loop.tags = {Place(1, 2), Place(2, 2), Place(3, 1), ShowFrame{}, ShowFrame{}};
  DefineSprite clash;  // same id as the shape: the shape, defined first, wins
  clash.id = 1;
  clash.tags = {Place(1, 2), ShowFrame{}};
  auto movie = MovieOf({RectShape(1, 0, 0, 200, 200, SolidFill(kRed)), clash, loop, Place(1, 2), ShowFrame{},
                        ShowFrame{}});
  MoviePlayer player(movie);
  Canvas c(32, 32);
  int shapes = 0;
  for (int f = 0; f < 4; ++f) {
    player.Render(c, View{}, true);
    shapes = 0;
    player.VisitShapes(View{}, [&](const ShapeInstance&) { ++shapes; });
    player.NextFrame();
  }
  CHECK_EQ(shapes, 1);  // the square; the sprite placed inside itself is empty
  CHECK_EQ(At(c, 5, 5).r, 255);
}

TEST_CASE("shapes reaching into the canvas from outside are drawn") {
  for (int tx : {-190, 630, -400}) {  // half a pixel in on the left, on the right, wholly out
    PlaceObject p = Place(1, 1);
    p.matrix->tx = tx;
    Canvas c = Draw(MovieOf({RectShape(1, 0, 0, 200, 200, SolidFill(kRed)), p, ShowFrame{}}), true);
    int edge = tx < 0 ? 0 : 31;
    CHECK(Near(At(c, edge, 5).a, tx == -400 ? 0 : 128, 1));
  }
}
