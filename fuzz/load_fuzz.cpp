// Fuzz target: the player's movie loading under its memory budget. Arbitrary bytes
// are read as the player reads a movie (its one pool, tags it does not use passed
// over, refused when too large, too complex or without a stage), then drawn a few
// frames with the player's draw control, a cancel coming part way in some runs.
// Whatever happens, every byte taken from the pool is given back once the movie
// goes: a leak in the accounting aborts.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "swf/render.h"
#include "wren/budget.h"
#include "wren/movie_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  swf::MemoryPool& pool = wren::PlayerMemory();
  {
    std::shared_ptr<const swf::Movie> movie;
    try {
      movie = wren::ReadPlayableMovie(data, size, pool);
    } catch (const wren::Refusal&) {
    }
    if (movie) {
      std::atomic<bool> cancel{false};
      try {
        swf::MoviePlayer player(movie, wren::DrawControlFor(*movie, pool, &cancel));
        swf::Canvas canvas(64, 48);
        const swf::View view = swf::FitView(movie->info.frame, canvas.width, canvas.height);
        for (int frame = 0; frame < 4; ++frame) {
          if (size % 5 == 0 && frame == 2) cancel = true;  // a replaced movie's last frame
          player.Render(canvas, view, frame == 1);
          player.NextFrame();
        }
        cancel = false;
        player.Render(canvas, view, false);
      } catch (const swf::LimitError&) {
      }
    }
  }
  if (pool.used() != 0) std::abort();  // something kept what it took
  return 0;
}
