// The overlay's tiles: which tiles get a window, which are handed over and with what
// part, and that the windows, each updated only as the plan says, show the frame.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects.h"
#include "swf/render.h"
#include "testkit.h"
#include "wren/tile_grid.h"

using swf::PixelRect;
using wren::kTileIdleFrames;
using wren::TileGrid;
using wren::TileStep;

namespace {

std::string Show(const PixelRect& r) {
  return "[" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + "]";
}

// The window system as the overlay uses it: a window per tile over its box, holding
// the pixels handed to it, and nothing else.
struct Screen {
  int w = 0, h = 0;
  struct Window {
    PixelRect box;
    std::vector<uint32_t> pixels;  // rows of the frame's width; only `box` counts
  };
  std::map<size_t, Window> windows;
  int64_t handed = 0, calls = 0, window_pixels = 0;  // pixels named, hand-overs, their windows' sizes
  std::string fault;

  void Hand(Window& win, const PixelRect& r, const std::vector<uint32_t>& frame) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) win.pixels[size_t(y) * size_t(w) + size_t(x)] = frame[size_t(y) * size_t(w) + size_t(x)];
    handed += r.area();
    window_pixels += win.box.area();
    ++calls;
  }

  void Apply(const TileGrid& grid, const std::vector<TileStep>& steps, const std::vector<uint32_t>& frame) {
    for (const TileStep& s : steps) {
      const PixelRect bounds = grid.Bounds(s.tile);
      if (!bounds.Contains(s.box) || s.box.empty()) fault = "a window off its tile " + Show(s.box);
      if (s.kind != TileStep::Kind::Destroy && (!s.box.Contains(s.dirty) || s.dirty.empty()))
        fault = "a hand-over outside its window " + Show(s.dirty);
      auto it = windows.find(s.tile);
      switch (s.kind) {
        case TileStep::Kind::Show:
          if (it != windows.end()) fault = "a second window for one tile";
          if (!(s.dirty == s.box)) fault = "a new window shown in part";
          windows[s.tile] = Window{s.box, std::vector<uint32_t>(frame.size(), 0)};
          Hand(windows[s.tile], s.box, frame);
          break;
        case TileStep::Kind::Update:
          if (it == windows.end() || !(it->second.box == s.box)) { fault = "an update of a window not there"; break; }
          Hand(it->second, s.dirty, frame);
          break;
        case TileStep::Kind::Reshape:
          if (it == windows.end()) { fault = "a reshape of a window not there"; break; }
          if (!(s.dirty == s.box)) fault = "a reshaped window handed over in part";
          it->second.box = s.box;
          Hand(it->second, s.box, frame);
          break;
        case TileStep::Kind::Destroy: {
          if (it == windows.end()) { fault = "a destroy of a window not there"; break; }
          const Window& win = it->second;
          for (int y = win.box.y0; y < win.box.y1; ++y)
            for (int x = win.box.x0; x < win.box.x1; ++x)
              if (win.pixels[size_t(y) * size_t(w) + size_t(x)]) fault = "a window destroyed while it showed something";
          windows.erase(it);
          break;
        }
      }
    }
    if (windows.size() != grid.windows()) fault = "the grid counts other windows than it made";
    for (const auto& [tile, win] : windows)
      if (!(grid.WindowBox(tile) == win.box)) fault = "the grid has another box for a window";
  }

  // What the screen shows of the frame: each window's box from its pixels, transparent elsewhere.
  std::vector<uint32_t> Composed() const {
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    for (const auto& [tile, win] : windows)
      for (int y = win.box.y0; y < win.box.y1; ++y)
        for (int x = win.box.x0; x < win.box.x1; ++x)
          out[size_t(y) * size_t(w) + size_t(x)] = win.pixels[size_t(y) * size_t(w) + size_t(x)];
    return out;
  }
};

// A frame of premultiplied pixels, painted by rectangles, and its grid.
struct Frame {
  int w, h;
  std::vector<uint32_t> pixels;
  TileGrid grid;
  Screen screen;
  std::vector<PixelRect> changed;
  std::vector<TileStep> steps;
  Frame(int width, int height) : w(width), h(height), pixels(size_t(width) * size_t(height), 0) {
    grid.Reset(w, h);
    screen.w = w;
    screen.h = h;
  }
  void Paint(const PixelRect& r, uint32_t value) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = value;
    changed.push_back(r);
  }
  // Plans the frame painted since the last and applies it; the steps stay for a look.
  void Next() {
    grid.Plan(changed, pixels.data(), steps);
    screen.Apply(grid, steps, pixels);
    changed.clear();
  }
  int Count(TileStep::Kind kind) const {
    int n = 0;
    for (const TileStep& s : steps) n += s.kind == kind;
    return n;
  }
};

constexpr uint32_t kInk = 0xFF2040C0u, kFaint = 0x01010101u;

}  // namespace

TEST_CASE("a tile's window covers the cells of its tile that hold anything; a frame hands over only the rows it changed") {
  // 1152 x 768: three tiles of 384 x 256 each way.
  Frame f(1152, 768);
  CHECK_EQ(f.grid.columns(), 3);
  CHECK_EQ(f.grid.rows(), 3);
  CHECK((f.grid.Bounds(8) == PixelRect{768, 512, 1152, 768}));

  using Kind = TileStep::Kind;
  struct Step {
    const char* what;
    PixelRect paint;
    uint32_t value;
    std::vector<TileStep> expect;  // kind, tile, box, dirty
  };
  const Step steps[] = {
      {"transparent pixels make no window", {0, 0, 1152, 768}, 0, {}},
      {"one faint pixel: a window over its cell", {1151, 767, 1152, 768}, kFaint,
       {{Kind::Show, 8, {1088, 704, 1152, 768}, {1088, 704, 1152, 768}}}},
      {"a bar across two tiles' edge: a window in each", {300, 10, 500, 20}, kInk,
       {{Kind::Show, 0, {256, 0, 384, 64}, {256, 0, 384, 64}}, {Kind::Show, 1, {384, 0, 512, 64}, {384, 0, 512, 64}}}},
      {"the bar painted again the same: nothing", {300, 10, 500, 20}, kInk, {}},
      {"its end cleared: the rows of that cell", {480, 10, 500, 20}, 0, {{Kind::Update, 1, {384, 0, 512, 64}, {448, 10, 512, 20}}}},
      {"two rows of a cell", {310, 12, 320, 14}, 0, {{Kind::Update, 0, {256, 0, 384, 64}, {256, 12, 320, 14}}}},
      {"content further in: the window grows at once", {100, 100, 110, 110}, kInk,
       {{Kind::Reshape, 0, {64, 0, 384, 128}, {64, 0, 384, 128}}}},
      {"cleared again: the window stays for now", {100, 100, 110, 110}, 0, {{Kind::Update, 0, {64, 0, 384, 128}, {64, 100, 128, 110}}}},
  };
  auto same = [](const TileStep& a, const TileStep& b) {
    return a.kind == b.kind && a.tile == b.tile && a.box == b.box && a.dirty == b.dirty;
  };
  for (const Step& s : steps) {
    f.Paint(s.paint, s.value);
    f.Next();
    bool as_planned = f.steps.size() == s.expect.size();
    for (size_t k = 0; as_planned && k < f.steps.size(); ++k) as_planned = same(f.steps[k], s.expect[k]);
    if (!CHECK(as_planned && f.screen.fault.empty())) {
      std::string got;
      for (const TileStep& t : f.steps)
        got += " " + std::to_string(int(t.kind)) + "/" + std::to_string(t.tile) + Show(t.box) + Show(t.dirty);
      testkit::note(std::string(s.what) + ":" + got + " " + f.screen.fault);
    }
    CHECK(f.screen.Composed() == f.pixels);
  }
  // The content has fitted a quarter of the box since: after kShrinkFrames frames in
  // all the window shrinks to it.
  for (int i = 2; i < wren::kShrinkFrames; ++i) {
    f.Next();
    CHECK(f.steps.empty());
  }
  f.Next();
  REQUIRE_EQ(f.steps.size(), size_t(1));
  CHECK((f.steps[0].kind == Kind::Reshape && f.steps[0].box == PixelRect{256, 0, 384, 64}));
  CHECK(f.screen.Composed() == f.pixels);
  CHECK(f.screen.fault.empty());
}

TEST_CASE("a tile's window that shows nothing goes after kTileIdleFrames frames, and content coming back keeps it") {
  Frame f(512, 256);
  f.Paint({10, 10, 20, 20}, kInk);
  f.Next();
  REQUIRE_EQ(f.grid.windows(), size_t(1));
  f.Paint({10, 10, 20, 20}, 0);  // cleared: the window shows the transparent cells
  f.Next();
  CHECK_EQ(f.Count(TileStep::Kind::Update), 1);
  for (int i = 1; i < kTileIdleFrames - 1; ++i) f.Next();
  CHECK_EQ(f.grid.windows(), size_t(1));
  // Content back just before the window would go: it stays, and counts afresh.
  f.Paint({30, 30, 40, 40}, kInk);
  f.Next();
  CHECK_EQ(f.Count(TileStep::Kind::Show), 0);
  f.Paint({30, 30, 40, 40}, 0);
  f.Next();
  int frames = 1;
  while (f.grid.windows() == 1 && frames < 3 * kTileIdleFrames) f.Next(), ++frames;
  CHECK_EQ(frames, kTileIdleFrames);
  CHECK(f.screen.fault.empty());
  // A small stage is one tile; an empty one plans nothing.
  TileGrid small;
  small.Reset(200, 100);
  CHECK_EQ(small.count(), size_t(1));
  TileGrid none;
  none.Reset(0, 0);
  std::vector<TileStep> steps{{TileStep::Kind::Show, 0, {}, {}}};
  const std::vector<PixelRect> some{{0, 0, 10, 10}};
  none.Plan(some, nullptr, steps);
  CHECK(steps.empty());
}

TEST_CASE("the row digest tells rows apart by every bit of every pixel, by order and by length") {
  std::vector<uint32_t> a(64, 0);
  bool holds = true;
  const uint64_t empty = wren::RowDigest(a.data(), 64, &holds);
  CHECK(!holds);
  int same = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int bit = 0; bit < 32; ++bit) {
      a[i] ^= 1u << bit;
      same += wren::RowDigest(a.data(), 64, &holds) == empty;
      a[i] ^= 1u << bit;
    }
  CHECK_EQ(same, 0);
  a[5] = 0x11000000u, a[6] = 0x22000000u;
  const uint64_t one = wren::RowDigest(a.data(), 64, &holds);
  CHECK(holds);
  std::swap(a[5], a[6]);
  CHECK(wren::RowDigest(a.data(), 64, &holds) != one);
  std::fill(a.begin(), a.end(), 0);
  CHECK(wren::RowDigest(a.data(), 63, &holds) != wren::RowDigest(a.data(), 64, &holds));
}

// Every effect drawn by its changes as the overlay draws them, frames skipped now and
// then as a slow machine skips them: the windows, each handed only what the plan
// names, show exactly the frame the renderer draws whole.
TEST_CASE("over every effect, with frames skipped, the tile windows show the whole frame's drawing pixel for pixel") {
  const int w = 1000, h = 700;  // partial tiles and cells on the right and at the bottom
  int movies = 0;
  int64_t handed = 0, frames_seen = 0, windows = 0, calls = 0, window_pixels = 0;
  for (const mm::MovieRow& row : mm::Movies()) {
    if (row.effect == 0) continue;
    auto movie = std::make_shared<const swf::Movie>(row.make());
    swf::MoviePlayer by_changes(movie), whole(movie);
    swf::Canvas canvas(w, h), reference(w, h);
    swf::View view = swf::FitView(movie->info.frame, w, h);
    view.quality = swf::Quality::High;
    TileGrid grid;
    grid.Reset(w, h);
    Screen screen;
    screen.w = w, screen.h = h;
    std::vector<PixelRect> changed;
    std::vector<TileStep> steps;
    const int frames = by_changes.frame_count() + 30;  // into the second time round
    for (int f = 0, skip = 0; f < frames; f += 1 + skip, skip = (f * 7) % 5 == 0 ? 2 : 0) {
      REQUIRE(by_changes.RenderChanges(canvas, view, true, changed));
      grid.Plan(changed, canvas.pixels.data(), steps);
      screen.Apply(grid, steps, canvas.pixels);
      whole.Render(reference, view, true);
      const std::string where = row.file + " frame " + std::to_string(f + 1);
      if (!CHECK(screen.fault.empty())) {
        testkit::note(where + ": " + screen.fault);
        break;
      }
      if (!CHECK(screen.Composed() == reference.pixels)) {
        testkit::note(where + ": the windows show another picture");
        break;
      }
      windows += int64_t(grid.windows());
      ++frames_seen;
      for (int k = 0; k <= skip; ++k) by_changes.NextFrame(), whole.NextFrame();
    }
    handed += screen.handed;
    calls += screen.calls;
    window_pixels += screen.window_pixels;
    ++movies;
  }
  CHECK(movies >= 13);
  testkit::note("per frame: " + std::to_string(double(calls) / double(frames_seen)).substr(0, 4) + " hand-overs, " +
                std::to_string(int(100.0 * double(handed) / double(frames_seen * w * h))) + " % of the stage handed over, windows of " +
                std::to_string(int(100.0 * double(window_pixels) / double(frames_seen * w * h))) + " % of it updated, " +
                std::to_string(double(windows) / double(frames_seen)).substr(0, 4) + " windows");
}
