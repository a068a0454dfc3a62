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
  // A size larger than the frames' share of the budget (kFramesLimit: the canvas,
  // the rasterizer's rows and the encoder) or than the renderer draws (16384 a side)
  // is refused; with `shrink_to_fit` it is made smaller instead, its shape kept.
  bool shrink_to_fit = false;
  swf::Quality quality = swf::Quality::High;
  bool transparent = false;            // the stage left transparent; `background` then unused
  std::optional<uint32_t> background;  // 0xRRGGBB; unset: the movie's own
  int first = 1, last = 0;             // frames, from 1; last 0 (or past the end): to the end
  double max_seconds = 60;             // a longer movie is cut there (infinity: never)
  gif::Dither dither = gif::Dither::None;
};

// Read by other threads while a conversion runs.
struct GifProgress {
  std::atomic<int> done{0};   // frames encoded so far
  std::atomic<int> total{0};  // frames it will encode, once known (before the first is drawn)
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

// Converts the movie in `data` into `out`, drawing each frame with the player's
// renderer and handing it to the encoder as it is drawn. What it holds (the movie,
// its drawing, the canvas, the encoder) comes from `pool`. Throws Refusal (the movie
// cannot be played or drawn, it has no frame in the range asked for, or the picture
// is too large, with the reason in words: Kind::NoStage for an empty range), Cancelled
// once `cancel` is set, std::invalid_argument for settings out of their range (a
// negative size, a scale or max_seconds that is not a positive number), and what
// `out` throws. Nothing is written before the movie is read, the size settled, the
// memory held and the palette drawn: a refusal then leaves `out` untouched.
GifResult ConvertToGif(const uint8_t* data, size_t size, const GifSettings& settings, gif::Output& out,
                       swf::MemoryPool& pool, GifProgress* progress = nullptr,
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace wren
