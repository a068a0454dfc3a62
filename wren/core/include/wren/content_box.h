// The part of the overlay's transparent frames that the window covers. A layered
// window costs the window system in proportion to its whole size on every update
// (under Wine, two copies of all of it per update, whatever changed), and most of an
// effect's stage is transparent most of the time; so the window covers only a box
// around what the movie draws: the tiles of kContentTile x kContentTile pixels that
// hold a pixel with any alpha. The box grows at once to hold new content and shrinks
// only once the content has fitted a box of at most three quarters of it for
// kShrinkFrames frames in a row: every resize sends the whole box again.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/render.h"

namespace wren {

constexpr int kContentTile = 64;
constexpr int kShrinkFrames = 6;  // a quarter of a second at 24 frames a second

class ContentBox {
 public:
  // A frame of `width` x `height` pixels, all of it transparent, no window box yet.
  // Throws std::bad_alloc.
  void Reset(int width, int height);

  // Looks again at the tiles that `changed` meets, after their pixels changed:
  // `pixels` is the frame, rows of the width Reset gave, premultiplied 32-bit with
  // alpha in the top byte.
  void Update(const uint32_t* pixels, const swf::PixelRect& changed);

  // The box of the tiles that hold any pixel that is not transparent; empty when
  // none do.
  swf::PixelRect Content() const;

  // The box the window is to cover for the frame about to be shown: it holds
  // Content() and is never empty (one tile when nothing is drawn: a window has a
  // size). Counts the frames towards a shrink: call it once per frame shown.
  swf::PixelRect NextWindow();

 private:
  swf::PixelRect TileBox(int col0, int row0, int col1, int row1) const;

  int width_ = 0, height_ = 0, cols_ = 0, rows_ = 0;
  std::vector<uint8_t> occupied_;  // per tile, row by row: 1 when it holds anything
  swf::PixelRect window_{};
  int smaller_for_ = 0;  // frames in a row whose content fitted a much smaller box
};

}  // namespace wren
