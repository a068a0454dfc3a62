// Frames drawn by their changes (MoviePlayer::RenderChanges) on small movies built to
// change in one way each: a frame must come out as the frame drawn whole, what is
// said to have changed must hold every pixel that did, and a frame like the last
// must redraw nothing. The movies the maker writes are checked frame by frame in
// tools/moviemaker/tests/changes_test.cpp; these are the cases those may not have.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "swf/render.h"
#include "testkit.h"

using namespace swf;

namespace {

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 160, 0, 200};

FillStyle Solid(Rgba c) {
  FillStyle f;
  f.color = c;
  return f;
}

// A rectangle (twips); `closed` false leaves out its left side, so that the fill's
// winding runs on to the right of the canvas.
DefineShape Box(uint16_t id, int x0, int y0, int x1, int y1, Rgba color, bool closed = true) {
  DefineShape s;
  s.id = id;
  s.version = 3;
  s.bounds = {x0, x1, y0, y1};
  s.shape.fills = {Solid(color)};
  ShapeRecord move = ShapeRecord::MoveTo(x0, y0);
  move.has_fill1 = true;
  move.fill1 = 1;
  s.shape.records = {move, ShapeRecord::Line(x1 - x0, 0), ShapeRecord::Line(0, y1 - y0), ShapeRecord::Line(x0 - x1, 0)};
  if (closed) s.shape.records.push_back(ShapeRecord::Line(0, y0 - y1));
  return s;
}

// A stroked diagonal, 3 px wide before its transform.
DefineShape Line(uint16_t id) {
  DefineShape s;
  s.id = id;
  s.version = 3;
  s.bounds = {0, 400, 0, 400};
  LineStyle l;
  l.width = 60;
  l.color = kBlue;
  s.shape.lines = {l};
  ShapeRecord move = ShapeRecord::MoveTo(0, 0);
  move.has_line = true;
  move.line = 1;
  s.shape.records = {move, ShapeRecord::Line(400, 400)};
  return s;
}

PlaceObject Place(uint16_t depth, uint16_t id, int tx = 0, int ty = 0) {
  PlaceObject p;
  p.depth = depth;
  p.character_id = id;
  p.matrix = Matrix{};
  p.matrix->tx = tx;
  p.matrix->ty = ty;
  return p;
}

// What is at `depth` moves to (tx, ty).
PlaceObject Move(uint16_t depth, int tx, int ty) {
  PlaceObject p = Place(depth, 0, tx, ty);
  p.character_id.reset();
  p.move = true;
  return p;
}

RemoveObject Remove(uint16_t depth) {
  RemoveObject r;
  r.depth = depth;
  return r;
}

std::shared_ptr<const Movie> MovieOf(std::vector<Tag> tags) {
  auto m = std::make_shared<Movie>();
  m->info.frame = {0, 64 * 20, 0, 48 * 20};
  m->tags = std::move(tags);
  return m;
}

struct Played {
  long differing = 0;         // pixels unlike the frame drawn whole, all frames
  long outside = 0;           // changed pixels outside the parts said to change
  std::vector<int64_t> area;  // redrawn per frame
};

Played Play(const std::shared_ptr<const Movie>& movie, Quality quality, bool transparent) {
  MoviePlayer by_changes(movie), whole(movie);
  View view = FitView(movie->info.frame, 64, 48);
  view.quality = quality;
  Canvas a(64, 48), b(64, 48);
  std::vector<PixelRect> changed;
  Played p;
  for (int f = 0; f <= by_changes.frame_count(); ++f) {
    const std::vector<uint32_t> before = a.pixels;
    REQUIRE(by_changes.RenderChanges(a, view, transparent, changed));
    whole.Render(b, view, transparent);
    int64_t area = 0;
    for (const PixelRect& r : changed) area += r.area();
    p.area.push_back(area);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = size_t(y) * 64 + size_t(x);
        p.differing += a.pixels[i] != b.pixels[i];
        bool in = false;
        for (const PixelRect& r : changed) in = in || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
        if (f > 0 && !in && a.pixels[i] != before[i]) ++p.outside;
      }
    by_changes.NextFrame();
    whole.NextFrame();
  }
  return p;
}

}  // namespace

TEST_CASE("each kind of change is redrawn where it was and where it is, and nowhere else") {
  DefineShape red = Box(1, 0, 0, 400, 400, kRed), green = Box(2, 200, 200, 700, 600, kGreen);
  DefineShape open = Box(3, 100, 100, 300, 300, kGreen, /*closed=*/false);
  PlaceObject recoloured = Place(2, 2);
  recoloured.move = true;
  recoloured.matrix.reset();
  recoloured.color_transform = ColorTransform{};
  recoloured.color_transform->mul[0] = 64;
  PlaceObject mask = Place(1, 1, 0, 0);
  mask.clip_depth = 2;
  DefineSprite blinker;  // a sprite whose own timeline moves its square every frame
  blinker.id = 9;
  blinker.frame_count = 3;
  blinker.tags = {Place(1, 1), ShowFrame{}, Move(1, 200, 0), ShowFrame{}, Move(1, 400, 200), ShowFrame{}};
  DefineMorphShape morph;
  morph.id = 5;
  MorphFillStyle mf;
  mf.start = Solid(kRed);
  mf.end = Solid(kBlue);
  morph.fills = {mf};
  ShapeRecord mmove = ShapeRecord::MoveTo(0, 0);
  mmove.has_fill1 = true;
  mmove.fill1 = 1;
  morph.start_records = {mmove, ShapeRecord::Line(200, 0), ShapeRecord::Line(0, 200), ShapeRecord::Line(-200, 0),
                         ShapeRecord::Line(0, -200)};
  morph.end_records = {ShapeRecord::MoveTo(0, 0), ShapeRecord::Line(600, 0), ShapeRecord::Line(0, 400),
                       ShapeRecord::Line(-600, 0), ShapeRecord::Line(0, -400)};
  PlaceObject morph_at = Place(1, 5);
  morph_at.ratio = 0;
  PlaceObject morph_on;
  morph_on.depth = 1;
  morph_on.move = true;
  morph_on.ratio = 40000;
  PlaceObject line_at = Place(1, 6, 100, 100);
  PlaceObject line_turned;
  line_turned.depth = 1;
  line_turned.move = true;
  line_turned.matrix = Matrix{};
  line_turned.matrix->sx = 3 << 16;  // stretched: the line gets wider across
  line_turned.matrix->tx = 100;
  line_turned.matrix->ty = 100;

  const struct {
    const char* what;
    std::vector<Tag> tags;
  } kCases[] = {
      {"moved", {red, Place(1, 1), ShowFrame{}, Move(1, 300, 100), ShowFrame{}}},
      {"removed and placed again", {red, Place(1, 1), ShowFrame{}, Remove(1), ShowFrame{}, Place(1, 1, 200, 0), ShowFrame{}}},
      {"recoloured", {red, green, Place(1, 1), Place(2, 2), ShowFrame{}, recoloured, ShowFrame{}}},
      {"depths swapped", {red, green, Place(1, 1), Place(2, 2), ShowFrame{}, Remove(1), Remove(2), Place(1, 2),
                          Place(2, 1), ShowFrame{}}},
      {"the clip mask moves, what it clips stays",
       {red, green, mask, Place(2, 2), ShowFrame{}, Move(1, 300, 200), ShowFrame{}}},
      {"what the clip mask clips moves", {red, green, mask, Place(2, 2), ShowFrame{}, Move(2, -200, -200), ShowFrame{}}},
      {"a sprite advances in a still frame", {red, blinker, Place(1, 9), ShowFrame{}, ShowFrame{}, ShowFrame{}, ShowFrame{}}},
      {"a morph moves on", {morph, morph_at, ShowFrame{}, morph_on, ShowFrame{}}},
      {"a fill that does not close moves", {open, Place(1, 3), ShowFrame{}, Move(1, 0, 300), ShowFrame{}}},
      {"a stroke stretched", {Line(6), line_at, ShowFrame{}, line_turned, ShowFrame{}}},
  };
  for (const auto& c : kCases)
    for (Quality q : {Quality::High, Quality::Best, Quality::Low})
      for (bool transparent : {true, false}) {
        Played p = Play(MovieOf(c.tags), q, transparent);
        const std::string where = std::string(c.what) + " (" + QualityName(q) + (transparent ? ", transparent)" : ")");
        if (p.differing) testkit::fail(__FILE__, __LINE__, where + ": " + std::to_string(p.differing) + " pixels differ");
        if (p.outside)
          testkit::fail(__FILE__, __LINE__, where + ": " + std::to_string(p.outside) + " changed pixels not reported");
        CHECK_EQ(p.area.front(), int64_t(64 * 48));  // the first frame is drawn whole
      }
}

TEST_CASE("a frame like the last redraws nothing; another canvas, view or transparency redraws all") {
  auto movie = MovieOf({Box(1, 0, 0, 400, 400, kRed), Place(1, 1), ShowFrame{}, ShowFrame{}});
  MoviePlayer player(movie);
  const View view = FitView(movie->info.frame, 64, 48);
  Canvas canvas(64, 48), other(64, 48);
  std::vector<PixelRect> changed;
  REQUIRE(player.RenderChanges(canvas, view, true, changed));
  CHECK_EQ(changed.size(), size_t(1));
  player.NextFrame();
  REQUIRE(player.RenderChanges(canvas, view, true, changed));
  CHECK(changed.empty());  // the second frame shows what the first did
  auto whole_again = [&](const char* what) {
    if (changed.size() != 1 || changed[0].area() != 64 * 48) testkit::fail(__FILE__, __LINE__, std::string(what) + ": not redrawn whole");
  };
  REQUIRE(player.RenderChanges(other, view, true, changed));
  whole_again("another canvas");
  REQUIRE(player.RenderChanges(other, view, false, changed));
  whole_again("over the background");
  View moved = view;
  moved.offset_x += 1;
  REQUIRE(player.RenderChanges(other, moved, false, changed));
  whole_again("another view");
  player.Render(other, moved, false);  // drawn over by Render: what the player knew of it is gone
  REQUIRE(player.RenderChanges(other, moved, false, changed));
  whole_again("after Render");
}

TEST_CASE("a cancelled frame leaves the canvas to be drawn whole next time") {
  auto movie = MovieOf({Box(1, 0, 0, 400, 400, kRed), Place(1, 1), ShowFrame{}, Move(1, 100, 0), ShowFrame{}});
  std::atomic<bool> cancel{false};
  DrawControl control;
  control.cancel = &cancel;
  MoviePlayer player(movie, control);
  const View view = FitView(movie->info.frame, 64, 48);
  Canvas canvas(64, 48);
  std::vector<PixelRect> changed;
  REQUIRE(player.RenderChanges(canvas, view, true, changed));
  player.NextFrame();
  cancel = true;
  CHECK(!player.RenderChanges(canvas, view, true, changed));
  CHECK(changed.empty());
  cancel = false;
  REQUIRE(player.RenderChanges(canvas, view, true, changed));
  CHECK_EQ(changed.size(), size_t(1));
  CHECK_EQ(changed[0].area(), int64_t(64 * 48));
}

TEST_CASE("a frame of more shapes than the player notes is drawn whole, and right") {
  // A frame of one shape, then one of many: those past what the player notes are
  // new too, and must not be taken for still.
  std::vector<Tag> tags = {Box(1, 0, 0, 40, 40, kRed), Place(1, 1), ShowFrame{}};
  for (int i = 1; i < 19000; ++i) tags.push_back(Place(uint16_t(i + 1), 1, i < 18000 ? 0 : 800, i < 18000 ? 0 : 600));
  tags.push_back(ShowFrame{});
  auto movie = MovieOf(tags);
  Played p = Play(movie, Quality::High, true);
  CHECK_EQ(p.differing, 0L);
  CHECK_EQ(p.outside, 0L);
  REQUIRE_EQ(p.area.size(), size_t(3));
  CHECK_EQ(p.area[1], int64_t(64 * 48));
}
