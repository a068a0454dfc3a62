// The box the overlay's window covers: the tiles that hold anything, kept up to
// date by the changed parts alone, and a window box that always holds them, grows
// at once and shrinks only after a while.
#include <memory>
#include <string>
#include <vector>

#include "effects.h"
#include "swf/render.h"
#include "testkit.h"
#include "wren/content_box.h"

using swf::PixelRect;
using wren::kContentTile;

namespace {

std::string Show(const PixelRect& r) {
  return "[" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + "]";
}

bool Same(const PixelRect& a, const PixelRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool Holds(const PixelRect& outer, const PixelRect& inner) {
  return inner.empty() || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

// A frame of premultiplied pixels and the box that watches it.
struct Frame {
  int w, h;
  std::vector<uint32_t> pixels;
  wren::ContentBox box;
  Frame(int width, int height) : w(width), h(height), pixels(size_t(width) * size_t(height), 0) { box.Reset(w, h); }
  void Paint(const PixelRect& r, uint32_t value) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = value;
    box.Update(pixels.data(), r);
  }
};

}  // namespace

TEST_CASE("the content box is the tiles that hold a pixel with any alpha, kept up to date by the changed parts") {
  // 200 x 130: tiles of 64, the last column 8 pixels wide, the last row 2 high.
  struct Step {
    PixelRect paint;
    uint32_t value;
    PixelRect expect;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const uint32_t opaque = 0xFF2040C0u, faint = 0x01010101u;
  const Case cases[] = {
      {"nothing drawn", {{{0, 0, 200, 130}, 0, {}}}},
      {"one pixel, its tile", {{{70, 10, 71, 11}, opaque, {64, 0, 128, 64}}}},
      {"the faintest alpha counts", {{{199, 129, 200, 130}, faint, {192, 128, 200, 130}}}},
      {"two far apart: the box of both",
       {{{5, 5, 6, 6}, opaque, {0, 0, 64, 64}}, {{150, 100, 151, 101}, opaque, {0, 0, 192, 128}}}},
      {"a shape across tiles", {{{60, 60, 70, 70}, opaque, {0, 0, 128, 128}}}},
      {"cleared again: gone",
       {{{5, 5, 6, 6}, opaque, {0, 0, 64, 64}}, {{150, 100, 151, 101}, opaque, {0, 0, 192, 128}},
        {{150, 100, 151, 101}, 0, {0, 0, 64, 64}}}},
      // A change to part of a tile looks at all of it: what else it holds stays.
      {"a tile keeps what the change did not touch",
       {{{1, 1, 2, 2}, opaque, {0, 0, 64, 64}}, {{40, 40, 41, 41}, opaque, {0, 0, 64, 64}},
        {{40, 40, 41, 41}, 0, {0, 0, 64, 64}}, {{1, 1, 2, 2}, 0, {}}}},
      {"a change reaching past the frame is clipped", {{{190, 120, 200, 130}, opaque, {128, 64, 200, 130}}}},
  };
  for (const Case& c : cases) {
    Frame f(200, 130);
    for (const Step& s : c.steps) {
      f.Paint(s.paint, s.value);
      const PixelRect got = f.box.Content();
      if (!CHECK(Same(got, s.expect))) testkit::note(std::string(c.what) + ": got " + Show(got) + ", want " + Show(s.expect));
    }
  }
  // Changes wholly outside the frame, or empty, change nothing.
  Frame f(200, 130);
  f.Paint({10, 10, 11, 11}, opaque);
  f.box.Update(f.pixels.data(), {300, 300, 400, 400});
  f.box.Update(f.pixels.data(), {-50, -50, -1, -1});
  f.box.Update(f.pixels.data(), {20, 20, 20, 40});
  CHECK(Same(f.box.Content(), {0, 0, 64, 64}));
}

TEST_CASE("the window box holds the content, grows at once and shrinks only after a while") {
  Frame f(640, 480);
  const uint32_t ink = 0xFF000000u;
  const PixelRect all{0, 0, 640, 480};
  // Nothing drawn yet: one tile, never an empty window.
  CHECK(Same(f.box.NextWindow(), {0, 0, 64, 64}));
  f.Paint(all, ink);
  CHECK(Same(f.box.NextWindow(), all));  // grown at once
  // The content shrinks to one tile: the box stays for kShrinkFrames - 1 frames, then
  // is the content's.
  f.Paint(all, 0);
  f.Paint({600, 400, 610, 410}, ink);
  for (int i = 1; i < wren::kShrinkFrames; ++i)
    if (!CHECK(Same(f.box.NextWindow(), all))) break;
  CHECK(Same(f.box.NextWindow(), {576, 384, 640, 448}));
  // It moves: the box grows at once to hold where it was and where it is, and
  // shrinks to where it is within kShrinkFrames frames of the move.
  f.Paint({600, 400, 610, 410}, 0);
  f.Paint({300, 200, 310, 210}, ink);
  CHECK(Same(f.box.NextWindow(), {256, 192, 640, 448}));
  int frames = 1;
  while (frames < 2 * wren::kShrinkFrames && !Same(f.box.NextWindow(), {256, 192, 320, 256})) ++frames;
  CHECK(frames <= wren::kShrinkFrames);
  // Content that fills most of the box keeps it as it is.
  f.Paint(all, ink);
  CHECK(Same(f.box.NextWindow(), all));
  f.Paint({576, 0, 640, 480}, 0);  // content 576 of 640 wide: more than three quarters
  for (int i = 0; i < 3 * wren::kShrinkFrames; ++i)
    if (!CHECK(Same(f.box.NextWindow(), all))) break;
  // All of it cleared: after a while one tile at the box's corner.
  f.Paint(all, 0);
  for (int i = 1; i < wren::kShrinkFrames; ++i) f.box.NextWindow();
  CHECK(Same(f.box.NextWindow(), {0, 0, 64, 64}));
  // A frame of no pixels has no box.
  wren::ContentBox none;
  none.Reset(0, 0);
  CHECK(none.NextWindow().empty());
}

// Every frame of every effect, drawn by its changes as the overlay draws them: the
// box kept up to date by the changed parts alone is the box worked out from the
// whole frame, and the window box holds every pixel that is not transparent.
TEST_CASE("over every effect the window holds every visible pixel, and the box kept by changes is the whole frame's") {
  const int w = 320, h = 240;
  int movies = 0;
  double window_share = 0;
  int64_t frames_seen = 0;
  for (const mm::MovieRow& row : mm::Movies()) {
    if (row.effect == 0) continue;
    auto movie = std::make_shared<const swf::Movie>(row.make());
    swf::MoviePlayer player(movie);
    swf::Canvas canvas(w, h);
    swf::View view = swf::FitView(movie->info.frame, w, h);
    view.quality = swf::Quality::High;
    wren::ContentBox kept;
    kept.Reset(w, h);
    std::vector<PixelRect> changed;
    const int frames = player.frame_count() + 2;
    for (int f = 0; f < frames; ++f) {
      REQUIRE(player.RenderChanges(canvas, view, true, changed));
      for (const PixelRect& r : changed) kept.Update(canvas.pixels.data(), r);
      wren::ContentBox fresh;
      fresh.Reset(w, h);
      fresh.Update(canvas.pixels.data(), {0, 0, w, h});
      const PixelRect window = kept.NextWindow();
      const std::string where = row.file + " frame " + std::to_string(f + 1);
      if (!CHECK(Same(kept.Content(), fresh.Content()))) {
        testkit::note(where + ": kept " + Show(kept.Content()) + ", whole frame " + Show(fresh.Content()));
        break;
      }
      if (!CHECK(Holds(window, fresh.Content()) && !window.empty())) {
        testkit::note(where + ": window " + Show(window) + ", content " + Show(fresh.Content()));
        break;
      }
      window_share += double(window.area()) / double(w * h);
      ++frames_seen;
      player.NextFrame();
    }
    ++movies;
  }
  CHECK(movies >= 13);
  testkit::note("window over " + std::to_string(int(100 * window_share / double(std::max<int64_t>(frames_seen, 1)))) +
                " % of the stage on average");
}
