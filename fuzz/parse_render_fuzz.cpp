// Fuzz target: parse arbitrary bytes as a movie, then play and draw a few frames
// into a small canvas at every quality, and draw some frames by their changes, which
// must come out as the same frames drawn whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "swf/reader.h"
#include "swf/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<swf::Movie> movie;
  try {
    movie = std::make_shared<swf::Movie>(swf::ParseMovie(data, size));
  } catch (const swf::Error&) {
    return 0;
  }
  swf::MoviePlayer player(movie);
  swf::Canvas canvas(64, 48);
  swf::View view = swf::FitView(movie->info.frame, canvas.width, canvas.height);
  for (int frame = 0; frame < 4; ++frame) {
    view.quality = swf::Quality(frame % 4);
    player.Render(canvas, view, frame == 1);
    player.NextFrame();
  }
  player.Seek(player.frame_count() - 1);
  player.Render(canvas, view, false);

  swf::MoviePlayer by_changes(movie), whole(movie);
  swf::Canvas incremental(64, 48), full(64, 48);
  std::vector<swf::PixelRect> changed;
  view.quality = swf::Quality::High;
  for (int frame = 0; frame < 6; ++frame) {
    by_changes.RenderChanges(incremental, view, true, changed);
    whole.Render(full, view, true);
    if (incremental.pixels != full.pixels) std::abort();
    by_changes.NextFrame();
    whole.NextFrame();
  }
  return 0;
}
