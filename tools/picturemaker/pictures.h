// The About window's pictures, drawn in code: each is a one-frame movie whose stage
// is the picture's size in pixels, so that the add-in draws it sharp at any scale
// with its own renderer. The window's icon is a raster, made from a drawing too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw.h"
#include "swf/types.h"

namespace pm {

struct PictureRow {
  const char* file;  // "logo.swf"
  int width, height;  // pixels
  mm::Drawing (*draw)();
  uint32_t background;  // 0xRRGGBB
};
const std::vector<PictureRow>& Pictures();

// The one-frame movie of a row.
swf::Movie MakePicture(const PictureRow& row);

// The icon's drawing on a 24 x 24 pixel square (transparent around it).
mm::Drawing IconDrawing();
// An icon file with a 16 x 16 and a 24 x 24 image in 256 colours (the palette a
// fixed 6 x 6 x 6 cube and 40 greys, transparency in the AND mask).
std::vector<uint8_t> MakeIcon();

}  // namespace pm
