// What a frame draws, noted shape by shape, and the parts of the canvas that differ
// between two frames so noted: what MoviePlayer::RenderChanges redraws.
#pragma once

#include <cstdint>
#include <vector>

#include "paint.h"
#include "swf/geometry.h"
#include "swf/render.h"

namespace swf {

// What a frame draws, shape by shape, so that the next one can tell what changed.
// Items come in drawing order, which is the order of their paths (the depths from
// the root's display list down to them).
struct DrawnItem {
  uint32_t path = 0, path_size = 0;    // in DrawnFrame::keys
  uint32_t clips = 0, clips_size = 0;  // the clip layers over it, in keys: each its path's size, path, clip depth
  uint16_t character_id = 0, ratio = 0;
  bool is_mask = false;
  Affine t, parent;  // to pixels, and its parent's to pixels (which its lines depend on)
  ColorMatrix c;  // identity for a mask's shapes: their colours do not count
  PixelRect box;  // the pixels it may touch
};
struct DrawnFrame {
  std::vector<DrawnItem> items;
  std::vector<uint16_t> keys;
  bool complete = true;  // false: something could not be noted, or drawn as noted
};

// Whether two items draw the same: the same character and ratio, transforms, colour
// transform and clip layers.
bool SameItem(const DrawnFrame& fa, const DrawnItem& a, const DrawnFrame& fb, const DrawnItem& b);

// The parts of the canvas that differ between the frames `was` and `now`: where
// each item that one has and the other has not, or has otherwise, was and is.
// Items pair up by path; both lists are in path order. A few rectangles (MergeRects).
std::vector<PixelRect> FrameChanges(const DrawnFrame& was, const DrawnFrame& now, int width, int height);

// A few rectangles that hold `boxes`: two become one where drawing their union
// costs no more than drawing both (a rectangle, drawn and handed on, costs about
// kRectCost pixels more); past kMaxRects the one that grows least takes the next.
// Much of the canvas is drawn as a whole.
std::vector<PixelRect> MergeRects(const std::vector<PixelRect>& boxes, int width, int height);

}  // namespace swf
