// Drawing under a memory pool and a cancel flag: a frame stops part way through a
// shape once cancelled and the next frame is drawn as if nothing happened; what
// drawing keeps comes from the pool and goes back to it; a clip mask the pool cannot
// give hides what it clips; built shapes are kept within their bound.
#include <chrono>
#include <thread>

#include "swf/memory.h"
#include "swf/render.h"
#include "testkit.h"

using namespace swf;

namespace {

constexpr size_t kMB = size_t(1) << 20;

FillStyle Solid(Rgba c) {
  FillStyle f;
  f.color = c;
  return f;
}

// A rectangle (twips) in fill style 1.
DefineShape Box(uint16_t id, int x0, int y0, int x1, int y1, Rgba color) {
  DefineShape s;
  s.id = id;
  s.bounds = {x0, x1, y0, y1};
  s.shape.fills = {Solid(color)};
  ShapeRecord move = ShapeRecord::MoveTo(x0, y0);
  move.has_fill1 = true;
  move.fill1 = 1;
  s.shape.records = {move, ShapeRecord::Line(x1 - x0, 0), ShapeRecord::Line(0, y1 - y0), ShapeRecord::Line(x0 - x1, 0),
                     ShapeRecord::Line(0, y0 - y1)};
  return s;
}

// A zigzag of `edges` edges from top to bottom of the stage and back, filled and
// stroked: slow to draw, small to hold.
DefineShape Zigzag(uint16_t id, int edges, int width, int height) {
  DefineShape s;
  s.id = id;
  s.bounds = {0, width, 0, height};
  s.shape.fills = {Solid({30, 120, 200, 255})};
  LineStyle line;
  line.width = 40;
  line.color = {10, 10, 10, 255};
  s.shape.lines = {line};
  ShapeRecord move = ShapeRecord::MoveTo(0, 0);
  move.has_fill1 = move.has_line = true;
  move.fill1 = move.line = 1;
  s.shape.records.push_back(move);
  const int step = std::max(1, width / edges);
  for (int i = 0; i < edges; ++i) s.shape.records.push_back(ShapeRecord::Line(step, i % 2 ? -height : height));
  return s;
}

PlaceObject Place(uint16_t depth, uint16_t id, uint16_t clip_depth = 0) {
  PlaceObject p;
  p.depth = depth;
  p.character_id = id;
  p.matrix = Matrix{};
  if (clip_depth) p.clip_depth = clip_depth;
  return p;
}

std::shared_ptr<Movie> MovieOf(std::vector<Tag> tags, int width_px, int height_px) {
  auto m = std::make_shared<Movie>();
  m->info.frame = {0, width_px * 20, 0, height_px * 20};
  m->tags = std::move(tags);
  return m;
}

}  // namespace

TEST_CASE("a cancel stops a frame inside one shape; the next frame draws as a fresh player would") {
  auto movie = MovieOf({Zigzag(1, 20000, 16000, 12000), Place(1, 1), ShowFrame{}}, 800, 600);
  Canvas expected(800, 600), canvas(800, 600);
  const View view = FitView(movie->info.frame, 800, 600);
  const auto t0 = std::chrono::steady_clock::now();
  MoviePlayer(movie).Render(expected, view, true);
  const double full_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  testkit::note("the whole frame: " + std::to_string(int(full_ms)) + " ms");
  if (full_ms < 200) SKIP("the frame draws too fast here to cancel it part way");

  std::atomic<bool> cancel{false};
  DrawControl control;
  control.cancel = &cancel;
  MoviePlayer player(movie, control);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel = true;
  });
  const auto t1 = std::chrono::steady_clock::now();
  const bool whole = player.Render(canvas, view, true);
  const double cut_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
  canceller.join();
  CHECK(!whole);
  testkit::note("cancelled after 20 ms, returned after " + std::to_string(int(cut_ms)) + " ms");

  cancel = false;
  CHECK(player.Render(canvas, view, true));
  CHECK(canvas.pixels == expected.pixels);
}

TEST_CASE("what drawing keeps comes from the pool, within what DrawingBytes and RasterBytes say, and goes back") {
  MemoryPool pool(256 * kMB);
  {
    auto movie = MovieOf({Zigzag(1, 5000, 16000, 12000), Box(2, 0, 0, 4000, 4000, {200, 0, 0, 255}), Place(1, 1),
                          Place(2, 2), ShowFrame{}},
                         800, 600);
    DrawControl control;
    control.pool = &pool;
    MoviePlayer player(movie, control);
    Canvas canvas(800, 600);
    CHECK(player.Render(canvas, FitView(movie->info.frame, 800, 600), true));
    testkit::note("held after a frame: " + Megabytes(pool.used()) + "; DrawingBytes " +
                  Megabytes(DrawingBytes(*movie)) + ", RasterBytes " + Megabytes(RasterBytes(800, 600)));
    CHECK(pool.used() >= RasterBytes(800, 600));
    // Both shapes stay built; the estimate counts the largest, so allow two of them.
    CHECK(pool.used() <= 2 * DrawingBytes(*movie) + RasterBytes(800, 600));
  }
  CHECK_EQ(pool.used(), size_t(0));

  // A pool without room for the rasterizer's rows refuses the frame.
  MemoryPool tiny(64 * 1024);
  auto movie = MovieOf({Box(1, 0, 0, 4000, 4000, {200, 0, 0, 255}), Place(1, 1), ShowFrame{}}, 400, 300);
  DrawControl control;
  control.pool = &tiny;
  MoviePlayer player(movie, control);
  Canvas canvas(400, 300);
  try {
    player.Render(canvas, FitView(movie->info.frame, 400, 300), true);
    CHECK(false);
  } catch (const LimitError& e) {
    CHECK(e.kind() == LimitError::Kind::Drawing);
    CHECK_EQ(e.limit(), size_t(64 * 1024));
  }
}

TEST_CASE("a clip mask the pool cannot give hides what it clips; a bounded shape cache draws the same") {
  // A mask over the left half clips a red square over the whole stage.
  auto movie = MovieOf({Box(1, 0, 0, 4000, 6000, {0, 0, 0, 255}), Box(2, 0, 0, 8000, 6000, {200, 0, 0, 255}),
                        Place(1, 1, 2), Place(2, 2), ShowFrame{}},
                       400, 300);
  const View view = FitView(movie->info.frame, 400, 300);
  Canvas free_canvas(400, 300), tight_canvas(400, 300);
  MoviePlayer(movie).Render(free_canvas, view, true);
  CHECK_EQ(free_canvas.pixels[150 * 400 + 100] >> 24, 255u);  // inside the mask
  CHECK_EQ(free_canvas.pixels[150 * 400 + 300], 0u);         // outside it

  // Room for the rasterizer and the shapes, not for a 400 x 300 mask.
  MemoryPool pool(RasterBytes(400, 300) + DrawingBytes(*movie) * 2 + 16 * 1024);
  DrawControl control;
  control.pool = &pool;
  MoviePlayer tight(movie, control);
  CHECK(tight.Render(tight_canvas, view, true));
  CHECK_EQ(tight_canvas.pixels[150 * 400 + 100], 0u);  // hidden, not drawn unclipped
  CHECK_EQ(tight_canvas.pixels[150 * 400 + 300], 0u);

  // Twenty shapes drawn with a cache that holds about one of them.
  std::vector<Tag> tags;
  for (uint16_t i = 1; i <= 20; ++i) {
    tags.push_back(Zigzag(i, 400 + i, 8000, 6000));
    tags.push_back(Place(i, i));
  }
  tags.push_back(ShowFrame{});
  auto many = MovieOf(tags, 400, 300);
  Canvas unbounded(400, 300), bounded(400, 300);
  MoviePlayer(many).Render(unbounded, view, true);
  MemoryPool shared(64 * kMB);
  DrawControl small;
  small.pool = &shared;
  small.cache_bytes = DrawingBytes(*many);
  {
    MoviePlayer player(many, small);
    for (int frame = 0; frame < 2; ++frame) {
      CHECK(player.Render(bounded, view, true));
      CHECK(bounded.pixels == unbounded.pixels);
    }
  }
  CHECK_EQ(shared.used(), size_t(0));
}

TEST_CASE("a take that does not fit waits for memory on its way back, and only for that") {
  MemoryPool pool(10 * kMB);
  MemoryHold held(&pool);
  CHECK(held.TryResize(8 * kMB));
  CHECK(!pool.Take(4 * kMB, 2000));  // nothing is being given back: no wait
  pool.BeginGivingBack();
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    held.Release();
    pool.EndGivingBack();
  });
  CHECK(pool.Take(4 * kMB, 5000));
  giver.join();
  CHECK_EQ(pool.used(), 4 * kMB);
  CHECK_EQ(pool.peak(), 8 * kMB);
  pool.Give(4 * kMB);

  // A cancel ends the wait.
  MemoryHold again(&pool);
  CHECK(again.TryResize(8 * kMB));
  pool.BeginGivingBack();
  std::atomic<bool> cancel{true};
  CHECK(!pool.Take(4 * kMB, 60000, &cancel));
  pool.EndGivingBack();
  CHECK_EQ(Megabytes(1536 * 1024), std::string("1.5 MB"));
  CHECK_EQ(Megabytes(96 * kMB), std::string("96 MB"));
}
