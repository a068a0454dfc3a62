// The changed parts of a frame, as the overlay's drawing thread publishes them to
// the window thread: a few rectangles of its canvas apart from each other. The
// pixels stay in the canvas: the window thread copies them from there into its
// surface while the drawing thread waits. Changes not taken yet are widened by the
// next frame's, so a picture brought up to date change by change is the newest
// frame even when frames in between were never shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/render.h"

namespace wren {

// Most rectangles a patch carries; more are merged into fewer.
constexpr size_t kMaxPatchRects = 8;

// Adds `more` to `rects`, both within a `width` x `height` canvas: each rectangle is
// clipped to the canvas, empty ones are dropped, rectangles that overlap or touch
// are merged into their bounding box, and so are two whose box is hardly larger
// than both together (an eighth), until no two of them overlap and at most
// kMaxPatchRects remain (then the two whose box adds least are merged). Every pixel
// of the rectangles before and of `more` lies in one of the rectangles after.
void AddRects(std::vector<swf::PixelRect>& rects, const std::vector<swf::PixelRect>& more, int width, int height);

struct FramePatch {
  int width = 0, height = 0;  // of the canvas its rectangles are in
  std::vector<swf::PixelRect> rects;  // apart from each other, inside the canvas

  // Adds what a `width` x `height` canvas changed since the patch was taken last
  // (its rectangles cleared): `changed`, or all of the canvas when it has another
  // size than the patch. Throws std::bad_alloc.
  void Add(int width, int height, const std::vector<swf::PixelRect>& changed);

  // Copies rectangle `index` of `from` (of the patch's size) into `to`, rows of the
  // same width, where they differ from what `to` holds, and returns the box of the
  // pixels that differed (empty when none did).
  swf::PixelRect CopyRect(size_t index, const swf::Canvas& from, uint32_t* to) const;

  // Whether it is one rectangle that covers all of its canvas.
  bool covers_all() const;
};

}  // namespace wren
