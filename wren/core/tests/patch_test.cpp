// The changes the overlay's frames are shown by: the rectangles a patch carries
// cover every change and stay few and apart, and a picture brought up to date from
// the drawing canvas by the changes taken, with frames skipped and a change of size
// on the way, is the frame drawn whole.
#include <memory>
#include <string>
#include <vector>

#include "effects.h"
#include "swf/render.h"
#include "testkit.h"
#include "wren/patch.h"

using swf::PixelRect;

namespace {

bool Inside(const PixelRect& r, int x, int y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

bool Overlap(const PixelRect& a, const PixelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string Show(const std::vector<PixelRect>& rects) {
  std::string s;
  for (const PixelRect& r : rects)
    s += "[" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + "]";
  return s;
}

// What AddRects promises whatever it merges: inside the canvas, apart, few, and
// every pixel of what went in (clipped to the canvas) is in what came out.
void CheckPromises(const std::vector<PixelRect>& before, const std::vector<PixelRect>& more,
                   const std::vector<PixelRect>& after, int w, int h, const std::string& where) {
  CHECK(after.size() <= wren::kMaxPatchRects);
  for (size_t i = 0; i < after.size(); ++i) {
    const PixelRect& r = after[i];
    if (!CHECK(!r.empty() && r.x0 >= 0 && r.y0 >= 0 && r.x1 <= w && r.y1 <= h)) testkit::note(where + Show(after));
    for (size_t j = i + 1; j < after.size(); ++j)
      if (!CHECK(!Overlap(r, after[j]))) testkit::note(where + ": " + Show(after));
  }
  std::vector<PixelRect> in = before;
  in.insert(in.end(), more.begin(), more.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool wanted = false, covered = false;
      for (const PixelRect& r : in) wanted = wanted || Inside(r, x, y);
      for (const PixelRect& r : after) covered = covered || Inside(r, x, y);
      if (wanted && !covered) {
        testkit::fail(__FILE__, __LINE__, where + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                              ") lost, got " + Show(after));
        return;
      }
    }
}

}  // namespace

TEST_CASE("rectangles added to a patch cover every change, apart from each other and few") {
  struct Case {
    const char* what;
    std::vector<PixelRect> before, more;
    std::vector<PixelRect> expect;  // empty: only the promises are checked
  };
  std::vector<PixelRect> scattered;  // twelve small rectangles far apart
  for (int i = 0; i < 12; ++i) scattered.push_back({(i % 4) * 50, (i / 4) * 60, (i % 4) * 50 + 5, (i / 4) * 60 + 5});
  const Case cases[] = {
      {"overlapping ones merge", {{0, 0, 10, 10}}, {{5, 5, 20, 20}}, {{0, 0, 20, 20}}},
      {"touching ones merge", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"far apart ones stay apart", {{0, 0, 10, 10}}, {{100, 100, 110, 110}}, {{0, 0, 10, 10}, {100, 100, 110, 110}}},
      {"clipped to the canvas, empty ones dropped", {}, {{-5, -5, 10, 10}, {50, 50, 50, 60}, {190, 140, 260, 300}},
       {{0, 0, 10, 10}, {190, 140, 200, 150}}},
      {"a merge that reaches a third merges that too", {{0, 0, 10, 10}, {30, 0, 40, 10}}, {{5, 0, 35, 5}},
       {{0, 0, 40, 10}}},
      {"many become at most the limit", {}, scattered, {}},
      {"a frame's changes widen what was pending", scattered, {{0, 0, 200, 2}, {120, 100, 200, 150}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<PixelRect> rects = c.before;
    wren::AddRects(rects, c.more, 200, 150);
    CheckPromises(c.before, c.more, rects, 200, 150, c.what);
    if (c.expect.empty()) continue;
    bool same = rects.size() == c.expect.size();
    for (const PixelRect& e : c.expect) {
      bool found = false;
      for (const PixelRect& r : rects) found = found || (r.x0 == e.x0 && r.y0 == e.y0 && r.x1 == e.x1 && r.y1 == e.y1);
      same = same && found;
    }
    if (!CHECK(same)) testkit::note(std::string(c.what) + ": got " + Show(rects) + ", want " + Show(c.expect));
  }
}

// As the overlay plays: the drawing thread brings one canvas up to date by its
// changes and publishes them; the window thread takes them only now and then (when
// the pattern says), so the changes not taken are widened, and copies what they name
// from that canvas into its picture, which must then be the frame drawn whole.
// Halfway the size changes, as after a display change, and the first changes in the
// new size name all of the canvas.
TEST_CASE("a picture kept up to date from the canvas by the changes taken, frames skipped, is the frame drawn whole") {
  const bool take_on[] = {true, false, true, false, false, true, true, false, false, false, true};
  int movies = 0;
  for (const mm::MovieRow& row : mm::Movies()) {
    if (row.effect == 0) continue;
    auto movie = std::make_shared<const swf::Movie>(row.make());
    swf::MoviePlayer by_changes(movie), whole(movie);
    swf::Canvas canvas, full, picture;
    wren::FramePatch published, taken;
    std::vector<PixelRect> changed;
    const int frames = by_changes.frame_count() + 12;  // past the loop back to the first frame
    for (int f = 0; f < frames; ++f) {
      const int w = f < frames / 2 ? 160 : 200, h = f < frames / 2 ? 120 : 130;
      swf::View view = swf::FitView(movie->info.frame, w, h);
      view.quality = swf::Quality::High;
      if (canvas.width != w || canvas.height != h) canvas = swf::Canvas(w, h);
      REQUIRE(by_changes.RenderChanges(canvas, view, true, changed));
      published.Add(w, h, changed);
      if (f == frames / 2) CHECK(published.covers_all());  // a new size: all of it

      const bool take = f == 0 || take_on[size_t(f) % (sizeof take_on / sizeof take_on[0])];
      if (take) {
        taken = published;
        published.rects.clear();
        if (picture.width != w || picture.height != h) picture = swf::Canvas(w, h);
        const swf::Canvas before = picture;
        std::vector<PixelRect> differed;  // what the window would be handed
        if (taken.width == w && taken.height == h)
          for (size_t i = 0; i < taken.rects.size(); ++i)
            differed.push_back(taken.CopyRect(i, canvas, picture.pixels.data()));
        long outside = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (before.pixels[i] == picture.pixels[i]) continue;
            bool in = false;
            for (const PixelRect& r : differed) in = in || Inside(r, x, y);
            outside += !in;
          }
        if (outside)
          testkit::fail(__FILE__, __LINE__, row.file + " frame " + std::to_string(f + 1) + ": " +
                                                std::to_string(outside) + " changed pixels outside the boxes handed on");
        full = swf::Canvas(w, h);
        REQUIRE(whole.Render(full, view, true));
        long differ = 0;
        for (size_t i = 0; i < full.pixels.size(); ++i) differ += picture.pixels[i] != full.pixels[i];
        if (differ) {
          testkit::fail(__FILE__, __LINE__, row.file + " frame " + std::to_string(f + 1) + ": " +
                                                std::to_string(differ) + " pixels differ from the frame drawn whole");
          break;
        }
      }
      by_changes.NextFrame();
      whole.NextFrame();
    }
    ++movies;
  }
  CHECK(movies >= 13);
}
