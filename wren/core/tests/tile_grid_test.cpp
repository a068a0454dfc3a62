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
using wren::kTileSize;
using wren::TileGrid;
using wren::TileStep;

namespace {

std::string Show(const PixelRect& r) {
  return "[" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + "]";
}

// The window system as the overlay uses it: a window per tile holding the pixels
// handed to it, and nothing else.
struct Screen {
  int w = 0, h = 0;
  std::map<size_t, std::vector<uint32_t>> windows;  // a tile's pixels, rows of the frame's width
  int64_t handed = 0;                                // pixels named by hand-overs
  std::string fault;

  void Apply(const TileGrid& grid, const std::vector<TileStep>& steps, const std::vector<uint32_t>& frame) {
    for (const TileStep& s : steps) {
      const PixelRect bounds = grid.Bounds(s.tile);
      if (s.kind != TileStep::Kind::Destroy && (!bounds.Contains(s.dirty) || s.dirty.empty()))
        fault = "step outside its tile " + Show(s.dirty);
      switch (s.kind) {
        case TileStep::Kind::Show:
          if (windows.count(s.tile)) fault = "a second window for one tile";
          if (!(s.dirty == bounds)) fault = "a new window shown in part";
          windows[s.tile].assign(frame.size(), 0);
          break;
        case TileStep::Kind::Update:
          if (!windows.count(s.tile)) fault = "an update of a tile without a window";
          break;
        case TileStep::Kind::Destroy: {
          auto it = windows.find(s.tile);
          if (it == windows.end()) { fault = "a destroy of a tile without a window"; break; }
          for (uint32_t p : it->second)
            if (p) { fault = "a window destroyed while it showed something"; break; }
          windows.erase(it);
          continue;
        }
      }
      std::vector<uint32_t>& shown = windows[s.tile];
      for (int y = s.dirty.y0; y < s.dirty.y1; ++y)
        for (int x = s.dirty.x0; x < s.dirty.x1; ++x) shown[size_t(y) * size_t(w) + size_t(x)] = frame[size_t(y) * size_t(w) + size_t(x)];
      handed += s.dirty.area();
    }
    if (windows.size() != grid.windows()) fault = "the grid counts other windows than it made";
  }

  // What the screen shows of the frame: each tile from its window, transparent where none is.
  std::vector<uint32_t> Composed(const TileGrid& grid) const {
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    for (const auto& [tile, pixels] : windows) {
      const PixelRect b = grid.Bounds(tile);
      for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) out[size_t(y) * size_t(w) + size_t(x)] = pixels[size_t(y) * size_t(w) + size_t(x)];
    }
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

TEST_CASE("a tile gets a window when it first holds anything, shown whole; later only what changed is handed over") {
  // 600 x 300: tiles of 256, the last column 88 wide, the last row 44 high.
  Frame f(600, 300);
  CHECK_EQ(f.grid.columns(), 3);
  CHECK_EQ(f.grid.rows(), 2);
  CHECK((f.grid.Bounds(5) == PixelRect{512, 256, 600, 300}));

  struct Step {
    const char* what;
    PixelRect paint;
    uint32_t value;
    int shows, updates, destroys;
    size_t windows;
  };
  const Step steps[] = {
      {"transparent pixels make no window", {0, 0, 600, 300}, 0, 0, 0, 0, 0},
      {"one faint pixel in the corner tile", {599, 299, 600, 300}, kFaint, 1, 0, 0, 1},
      {"a bar across two tiles' edge", {200, 10, 300, 20}, kInk, 2, 0, 0, 3},
      {"the bar repainted the same: nothing handed over", {200, 10, 300, 20}, kInk, 0, 0, 0, 3},
      {"part of the bar cleared: that tile updated", {280, 10, 300, 20}, 0, 0, 1, 0, 3},
  };
  for (const Step& s : steps) {
    f.Paint(s.paint, s.value);
    f.Next();
    const bool as_planned = f.Count(TileStep::Kind::Show) == s.shows && f.Count(TileStep::Kind::Update) == s.updates &&
                            f.Count(TileStep::Kind::Destroy) == s.destroys && f.grid.windows() == s.windows;
    if (!CHECK(as_planned && f.screen.fault.empty()))
      testkit::note(std::string(s.what) + ": " + std::to_string(f.steps.size()) + " steps, " +
                    std::to_string(f.grid.windows()) + " windows " + f.screen.fault);
    CHECK(f.screen.Composed(f.grid) == f.pixels);
  }
  // The update names only the part that changed.
  f.Paint({260, 12, 270, 14}, 0);
  f.Next();
  REQUIRE_EQ(f.steps.size(), size_t(1));
  CHECK((f.steps[0].dirty == PixelRect{260, 12, 270, 14}));
  // Rectangles that meet one tile twice are handed over as their box, once.
  f.Paint({300, 100, 310, 110}, kInk);
  f.Paint({400, 200, 410, 210}, kInk);
  f.Next();
  REQUIRE_EQ(f.steps.size(), size_t(1));
  CHECK((f.steps[0].dirty == PixelRect{300, 100, 410, 210}));
}

TEST_CASE("a tile's window that shows nothing goes after kTileIdleFrames frames, and content coming back keeps it") {
  Frame f(512, 256);
  f.Paint({10, 10, 20, 20}, kInk);
  f.Next();
  REQUIRE_EQ(f.grid.windows(), size_t(1));
  f.Paint({10, 10, 20, 20}, 0);  // cleared: the window shows the transparent tile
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
  // An empty grid plans nothing.
  TileGrid none;
  none.Reset(0, 0);
  std::vector<TileStep> steps{{TileStep::Kind::Show, 0, {}}};
  const std::vector<PixelRect> some{{0, 0, 10, 10}};
  none.Plan(some, nullptr, steps);
  CHECK(steps.empty());
}

TEST_CASE("the tile digest tells tiles apart by every pixel and by their shape") {
  std::vector<uint32_t> a(size_t(300) * 300, 0);
  bool holds = true;
  const PixelRect tile{0, 0, 256, 256};
  const uint64_t empty = wren::TileDigest(a.data(), 300, tile, &holds);
  CHECK(!holds);
  // Every single-bit change of any pixel, over a sample of places, tells.
  int same = 0;
  for (int i = 0; i < 256 * 256; i += 97)
    for (int bit = 0; bit < 32; bit += 5) {
      const size_t at = size_t(i / 256) * 300 + size_t(i % 256);
      a[at] ^= 1u << bit;
      same += wren::TileDigest(a.data(), 300, tile, &holds) == empty;
      a[at] ^= 1u << bit;
    }
  CHECK_EQ(same, 0);
  // Two pixels swapped tell; alpha anywhere is seen.
  a[5] = 0x11000000u, a[6] = 0x22000000u;
  const uint64_t one = wren::TileDigest(a.data(), 300, tile, &holds);
  CHECK(holds);
  std::swap(a[5], a[6]);
  CHECK(wren::TileDigest(a.data(), 300, tile, &holds) != one);
  // A transparent tile of another shape is another tile.
  std::fill(a.begin(), a.end(), 0);
  CHECK(wren::TileDigest(a.data(), 300, {0, 0, 128, 256}, &holds) != wren::TileDigest(a.data(), 300, {0, 0, 256, 128}, &holds));
}

// Every effect drawn by its changes as the overlay draws them, frames skipped now and
// then as a slow machine skips them: the windows, each handed only what the plan
// names, show exactly the frame the renderer draws whole.
TEST_CASE("over every effect, with frames skipped, the tile windows show the whole frame's drawing pixel for pixel") {
  const int w = 700, h = 520;  // partial tiles on the right and at the bottom
  int movies = 0;
  int64_t handed = 0, frames_seen = 0, windows = 0;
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
      if (!CHECK(screen.Composed(grid) == reference.pixels)) {
        testkit::note(where + ": the windows show another picture");
        break;
      }
      windows += int64_t(grid.windows());
      ++frames_seen;
      for (int k = 0; k <= skip; ++k) by_changes.NextFrame(), whole.NextFrame();
    }
    handed += screen.handed;
    ++movies;
  }
  CHECK(movies >= 13);
  testkit::note("handed over " + std::to_string(int(100.0 * double(handed) / double(frames_seen * w * h))) +
                " % of the frame per frame; " + std::to_string(windows / std::max<int64_t>(frames_seen, 1)) +
                " of " + std::to_string(((w + kTileSize - 1) / kTileSize) * ((h + kTileSize - 1) / kTileSize)) +
                " tiles with a window on average");
}
