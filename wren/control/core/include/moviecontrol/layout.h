// Where a movie's stage goes in the control's area, for each scale mode, and how
// its frames are drawn for each quality.
#pragma once

#include "moviecontrol/settings.h"
#include "swf/render.h"
#include "swf/types.h"

namespace moviecontrol {

// Frames are drawn at most this large on a side (a print at 600 DPI, say, is drawn
// at this size and stretched by the device).
constexpr int kMaxCanvasSide = 4096;

struct Layout {
  // The frame as the renderer draws it: a canvas of this size, through `view`.
  int canvas_width = 0, canvas_height = 0;
  swf::View view;
  // Where that canvas goes in the area (stretched when the sizes differ); the part
  // of the area outside it shows the background.
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return canvas_width <= 0 || canvas_height <= 0; }
};

// The layout of `stage` (twips) in an area of `width` x `height` pixels. Empty when
// the area or the stage has no size.
Layout LayOut(const swf::Rect& stage, int width, int height, ScaleMode mode, Quality quality);

// How the renderer draws at `quality`: Low and AutoLow without anti-aliasing, the
// others with it.
void ApplyQuality(Quality quality, swf::View& view);

}  // namespace moviecontrol
