/*
 * Tracks which 64-pixel tiles of a frame hold alpha, one byte per tile, and derives from them the
 * box a window has to cover. Reset sizes the grid and has to come first; Update rescans the tiles
 * a change meets, and NextWindow reads those bytes through Content. The last box and the count of
 * small frames carry over from one NextWindow call to the next.
 */
#include "wren/content_box.h"

#include <algorithm>

namespace wren {

void ContentBox::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // Rounded up, so a partial tile at the edge counts: 130 pixels give 3 columns, the last 2 pixels
  // wide.
  cols_ = (width_ + kContentTile - 1) / kContentTile;
  rows_ = (height_ + kContentTile - 1) / kContentTile;
  occupied_.assign(size_t(cols_) * size_t(rows_), 0);
  window_ = swf::PixelRect{};
  smaller_for_ = 0;
}

swf::PixelRect ContentBox::TileBox(int col0, int row0, int col1, int row1) const {
  // The end column and row are exclusive, and the clamp keeps an edge tile inside the frame, so
  // Update reads no pixel past a row's end.
  return swf::PixelRect{col0 * kContentTile, row0 * kContentTile, std::min(col1 * kContentTile, width_),
                        std::min(row1 * kContentTile, height_)};
}

void ContentBox::Update(const uint32_t* pixels, const swf::PixelRect& changed) {
  const swf::PixelRect inside = changed.ClippedTo(width_, height_);
  if (inside.empty()) return;
  const int x0 = inside.x0, y0 = inside.y0, x1 = inside.x1, y1 = inside.y1;
  // The far edges are exclusive, hence the minus one: a change from 0 to 64 stays in column 0.
  for (int row = y0 / kContentTile; row <= (y1 - 1) / kContentTile; ++row)
    for (int col = x0 / kContentTile; col <= (x1 - 1) / kContentTile; ++col) {
      // The whole tile is scanned, not just its changed part: when that part was cleared, pixels
      // beside it may still hold alpha.
      const swf::PixelRect tile = TileBox(col, row, col + 1, row + 1);
      const size_t n = size_t(tile.x1 - tile.x0);
      uint8_t held = 0;
      for (int y = tile.y0; y < tile.y1 && !held; ++y) {
        const uint32_t* p = pixels + size_t(y) * size_t(width_) + size_t(tile.x0);
        uint32_t any = 0;
        for (size_t i = 0; i < n; ++i) any |= p[i];  // a row at a time: no branch per pixel
        held = (any >> 24) != 0;
      }
      occupied_[size_t(row) * size_t(cols_) + size_t(col)] = held;
    }
}

swf::PixelRect ContentBox::Content() const {
  int col0 = cols_, row0 = rows_, col1 = -1, row1 = -1;
  for (int row = 0; row < rows_; ++row)
    for (int col = 0; col < cols_; ++col)
      if (occupied_[size_t(row) * size_t(cols_) + size_t(col)]) {
        col0 = std::min(col0, col);
        col1 = std::max(col1, col);
        row0 = std::min(row0, row);
        row1 = std::max(row1, row);
      }
  if (col1 < 0) return swf::PixelRect{};
  return TileBox(col0, row0, col1 + 1, row1 + 1);
}

swf::PixelRect ContentBox::NextWindow() {
  if (cols_ == 0 || rows_ == 0) return swf::PixelRect{};
  swf::PixelRect content = Content();
  // This one tile goes through the shrink count below like real content, so a large box falls back
  // to it after kShrinkFrames empty frames.
  if (content.empty()) {  // nothing drawn: the tile at the box's corner will do
    const int col = window_.empty() ? 0 : window_.x0 / kContentTile, row = window_.empty() ? 0 : window_.y0 / kContentTile;
    content = TileBox(col, row, col + 1, row + 1);
  }
  if (window_.empty()) {
    window_ = content;
  } else if (!window_.Contains(content)) {
    window_ = window_.Union(content);  // at once: nothing drawn may be left out
  }
  // Content that moves on grows the box frame by frame; the frames it spends much
  // smaller than the box count all the same.
  if (content.area() * 4 <= window_.area() * 3) {
    if (++smaller_for_ >= kShrinkFrames) {
      window_ = content;
      smaller_for_ = 0;
    }
  } else {
    smaller_for_ = 0;
  }
  return window_;
}

}  // namespace wren
