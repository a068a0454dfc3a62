// Picture files of known pixel sizes, written by the tests themselves: GIF (87a,
// 89a, animated, interlaced, with a local colour table), BMP and JPEG, plus an icon
// (a picture whose handle is not a bitmap) and damaged files. Portable: bytes only.
#pragma once

#include <cstdint>
#include <vector>

namespace pictures {

using Bytes = std::vector<uint8_t>;

struct GifOptions {
  bool gif89a = false;             // "GIF89a" (with a graphic control extension per frame)
  int frames = 1;                  // more than one: an animation that loops for ever
  bool interlaced = false;         // the image rows in the four interlace passes
  bool local_colour_table = false; // each frame brings its own colours, no global table
};
// A width x height picture whose frames cover the whole logical screen; each frame
// shows diagonal stripes of its own colours.
Bytes Gif(int width, int height, GifOptions options = {});

// An uncompressed 24-bit Windows bitmap (bottom-up rows).
Bytes Bmp(int width, int height);

// A baseline greyscale JPEG (JFIF) of a flat mid-grey.
Bytes Jpeg(int width, int height);

// A 16 x 16 icon with one 32-bit image: its picture's handle is an icon, not a bitmap.
Bytes Icon();

// The first `keep` bytes of a picture: a file cut short.
Bytes Truncated(const Bytes& file, size_t keep);

}  // namespace pictures
