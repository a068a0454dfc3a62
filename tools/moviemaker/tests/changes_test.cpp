// Frames drawn by their changes against the same frames drawn whole: every frame of
// every movie the maker writes, as the overlay and the About window draw them, must
// come out pixel for pixel the same, and the parts said to have changed must hold
// every pixel that did.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effects.h"
#include "swf/render.h"
#include "testkit.h"

namespace {

struct Setting {
  int width, height;
  swf::Quality quality;
};

// Pixels outside `changed` that differ between two frames.
long ChangedOutside(const swf::Canvas& before, const swf::Canvas& after, const std::vector<swf::PixelRect>& changed) {
  std::vector<uint8_t> inside(after.pixels.size(), 0);
  for (const swf::PixelRect& r : changed)
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, after.height); ++y)
      for (int x = std::max(r.x0, 0); x < std::min(r.x1, after.width); ++x) inside[size_t(y) * size_t(after.width) + size_t(x)] = 1;
  long n = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i) n += !inside[i] && before.pixels[i] != after.pixels[i];
  return n;
}

// Plays `movie` through and back to its first frame (the loop counts too), drawing
// each frame by its changes into one canvas and whole into another.
void CheckMovie(const std::string& name, const swf::Movie& made, const Setting& s, bool transparent) {
  auto movie = std::make_shared<const swf::Movie>(made);
  swf::MoviePlayer by_changes(movie), whole(movie);
  const swf::View view = [&] {
    swf::View v = swf::FitView(movie->info.frame, s.width, s.height);
    v.quality = s.quality;
    return v;
  }();
  swf::Canvas incremental(s.width, s.height), full(s.width, s.height), previous(s.width, s.height);
  std::vector<swf::PixelRect> changed;
  int64_t redrawn = 0, total = 0;
  const int frames = by_changes.frame_count() + 1;
  for (int f = 0; f < frames; ++f) {
    previous.pixels = incremental.pixels;
    REQUIRE(by_changes.RenderChanges(incremental, view, transparent, changed));
    REQUIRE(whole.Render(full, view, transparent));
    const std::string where = name + " (" + swf::QualityName(s.quality) + ") frame " + std::to_string(f + 1);
    long differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < full.pixels.size(); ++i)
      if (incremental.pixels[i] != full.pixels[i] && differ++ == 0) first = i;
    if (differ)
      testkit::fail(__FILE__, __LINE__,
                    where + ": " + std::to_string(differ) + " pixels differ from the frame drawn whole, the first at (" +
                        std::to_string(first % size_t(s.width)) + ", " + std::to_string(first / size_t(s.width)) + ")");
    if (f > 0)
      if (long outside = ChangedOutside(previous, incremental, changed))
        testkit::fail(__FILE__, __LINE__,
                      where + ": " + std::to_string(outside) + " changed pixels lie outside the parts said to change");
    if (differ) return;
    if (f > 0)
      for (const swf::PixelRect& r : changed) redrawn += r.area();
    if (f > 0) total += int64_t(s.width) * s.height;
    by_changes.NextFrame();
    whole.NextFrame();
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s at %dx%d, %s: %.1f%% of the pixels redrawn after the first frame", name.c_str(),
                s.width, s.height, swf::QualityName(s.quality), total ? 100.0 * double(redrawn) / double(total) : 0.0);
  testkit::note(line);
}

}  // namespace

TEST_CASE("every frame of every effect movie drawn by its changes is the frame drawn whole") {
  for (const mm::MovieRow& row : mm::Movies()) {
    if (std::string(row.file) == "banner.swf") continue;
    const swf::Movie movie = row.make();
    // As the overlay plays them (high), and at the other two ways of sampling edges.
    CheckMovie(row.file, movie, {320, 240, swf::Quality::High}, true);
    CheckMovie(row.file, movie, {160, 120, swf::Quality::Best}, true);
    CheckMovie(row.file, movie, {160, 120, swf::Quality::Low}, true);
  }
}

TEST_CASE("every frame of the banner drawn by its changes is the frame drawn whole, over its background") {
  for (const mm::MovieRow& row : mm::Movies())
    if (std::string(row.file) == "banner.swf") CheckMovie(row.file, row.make(), {468, 60, swf::Quality::High}, false);
}
