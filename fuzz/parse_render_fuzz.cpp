// Fuzz target: parse arbitrary bytes as a movie, then play and draw a few frames
// into a small canvas at every quality.
#include <cstddef>
#include <cstdint>
#include <memory>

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
  return 0;
}
