// A movie converted into an animated GIF: its frames drawn by our renderer, as the
// player plays them, and encoded as they are drawn, under the player's memory
// budget. What the command-line tool and the player's converter class share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "gif/encoder.h"
#include "swf/memory.h"
#include "swf/render.h"
#include "wren/movie_load.h"

namespace wren {

struct GifSettings {
  // The picture's size in pixels. Both 0: the stage's pixel size times `scale`; one
  // of them 0: from the other, the stage's shape kept.
  int width = 0, height = 0;
  double scale = 1;
  // A size larger than the frames' share of the budget (or than a GIF can be) is
  // refused; with `shrink_to_fit` it is made smaller instead, its shape kept.
  bool shrink_to_fit = false;
  swf::Quality quality = swf::Quality::High;
  bool transparent = false;
  std::optional<uint32_t> background;  // 0xRRGGBB; unset: the movie's own
  int first = 1, last = 0;             // frames, from 1; last 0: to the end
  double max_seconds = 60;             // a longer movie is cut there
  gif::Dither dither = gif::Dither::None;
};

// Read by other threads while a conversion runs.
struct GifProgress {
  std::atomic<int> done{0};   // frames drawn so far
  std::atomic<int> total{0};  // frames it will draw, once known
};

struct GifResult {
  int width = 0, height = 0;  // the picture's pixel size
  int frames = 0;             // in the file
  uint64_t bytes = 0;         // the file's size
  double seconds = 0;         // its length, the sum of its delays
  bool cut = false;           // the movie was longer than max_seconds
};

// Thrown when the conversion was cancelled.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the conversion was cancelled"; }
};

// Converts the movie in `data` into `out`. Throws Refusal (the movie cannot be
// played, drawn or converted at that size, with the reason in words), Cancelled once
// `cancel` is set, and what `out` throws.
GifResult ConvertToGif(const uint8_t* data, size_t size, const GifSettings& settings, gif::Output& out,
                       swf::MemoryPool& pool, GifProgress* progress = nullptr,
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace wren
