// The changed parts of a frame with their pixels, as the overlay's drawing thread
// hands them to the window thread: a few rectangles of the canvas apart from each
// other, and the pixels inside them. A patch the window thread has not taken yet is
// widened by the next frame's changes and filled again from the newer canvas, so a
// picture brought up to date patch by patch is the newest frame even when frames in
// between were never shown.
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
  int width = 0, height = 0;  // of the canvas it was taken from
  std::vector<swf::PixelRect> rects;  // apart from each other, inside the canvas
  std::vector<uint32_t> pixels;       // each rectangle's rows in turn
  int oversized = 0;                  // frames in a row that needed much less than `pixels` holds

  // Makes the patch what `canvas` changed since the patch taken last: the
  // rectangles `changed` (all of the canvas when it has another size than the
  // patch), and its own rectangles too when it is `pending` (not taken yet), with
  // the pixels of `canvas`. Throws std::bad_alloc; the patch is then empty.
  void Update(const swf::Canvas& canvas, const std::vector<swf::PixelRect>& changed, bool pending);

  // Fills `pixels` for `rects` from `canvas` (of the patch's size), letting go of a
  // buffer that has been much larger than they need for a while. Throws std::bad_alloc; the patch is then empty.
  void Gather(const swf::Canvas& canvas);

  // Copies rectangle `index` into `to`, rows of `width` pixels, where they differ
  // from what `to` holds, and returns the box of the pixels that differed (empty when
  // none did). `offset` is where its pixels start in `pixels` and is moved past them
  // (0 for the first rectangle).
  swf::PixelRect CopyRect(size_t index, size_t& offset, uint32_t* to) const;

  // The bounding box of all rectangles (empty when there are none).
  swf::PixelRect Bounds() const;
};

}  // namespace wren
