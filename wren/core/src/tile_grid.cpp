/*
 * Splits a frame into tiles, each with at most one window, and works out per frame which windows
 * to show, update, reshape or destroy. Reset lays the tiles out and must come before Plan. Plan
 * sorts the changed rectangles into tiles, has Refresh compare row digests of small cells with the
 * stored ones, and takes each tile's content box from the alpha counts Refresh keeps. Digests,
 * counts and window boxes carry over from call to call, so every changed part must be passed to
 * Plan.
 */
#include "wren/tile_grid.h"

#include <algorithm>
#include <cstring>

namespace wren {
namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

inline uint64_t Rotate(uint64_t v, int by) { return (v << by) | (v >> (64 - by)); }

int RoundUp(int v, int step) { return (v + step - 1) / step * step; }

}  // namespace

// Digests a run of pixels and, if holds is given, reports whether some pixel has a non-zero top
// byte. Four pixels go in per turn, two to each lane; up to three left over go into the first lane
// with their index in the upper half.
uint64_t RowDigest(const uint32_t* pixels, size_t count, bool* holds) {
  // Two lanes mixed independently, combined at the end with the count; alpha is
  // gathered on the way.
  uint64_t a = kMix, b = kMix ^ 0x5555555555555555ull, alpha = 0;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t p, q;
    std::memcpy(&p, pixels + i, sizeof p);
    std::memcpy(&q, pixels + i + 2, sizeof q);
    alpha |= p | q;
    a = Rotate(a ^ p, 29) * kMix;
    b = Rotate(b ^ q, 29) * kMix;
  }
  for (; i < count; ++i) {
    alpha |= pixels[i];
    a = Rotate(a ^ (uint64_t(pixels[i]) | uint64_t(i) << 32), 29) * kMix;
  }
  if (holds) *holds = (alpha & 0xFF000000FF000000ull) != 0;
  uint64_t h = Rotate(a, 17) ^ b ^ (uint64_t(count) << 40);
  h = (h ^ (h >> 31)) * kMix;
  return h ^ (h >> 29);
}

// A frame with no width or height gets no tiles, and Plan then returns at once. The tile size is
// at least the frame divided by kTilesAcross, rounded up, so there are at most kTilesAcross
// columns and as many rows.
void TileGrid::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  tile_w_ = std::max(kMinTileSize, RoundUp((width_ + kTilesAcross - 1) / kTilesAcross, kContentCell));
  tile_h_ = std::max(kMinTileSize, RoundUp((height_ + kTilesAcross - 1) / kTilesAcross, kContentCell));
  columns_ = (width_ + tile_w_ - 1) / tile_w_;
  rows_ = (height_ + tile_h_ - 1) / tile_h_;
  tiles_.assign(size_t(columns_) * size_t(rows_), Tile{});
  touched_.assign(tiles_.size(), swf::PixelRect{});
  const std::vector<uint32_t> zeros(kContentCell, 0);
  blank_.resize(kContentCell + 1);
  // Digests of zero pixels for each possible cell width: a new tile starts as if all zero, so zero
  // cells in the first frame count as unchanged.
  for (int n = 0; n <= kContentCell; ++n) blank_[size_t(n)] = RowDigest(zeros.data(), size_t(n), nullptr);
  for (size_t i = 0; i < tiles_.size(); ++i) {
    Tile& t = tiles_[i];
    const int column = int(i % size_t(columns_)), row = int(i / size_t(columns_));
    t.bounds = swf::PixelRect{column * tile_w_, row * tile_h_, std::min((column + 1) * tile_w_, width_),
                              std::min((row + 1) * tile_h_, height_)};
    t.cells = (t.bounds.width() + kContentCell - 1) / kContentCell;
    const size_t n = size_t(t.cells) * size_t(t.bounds.height());
    t.digest.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const int cell = int(k % size_t(t.cells));
      // The last cell may be narrower: with cells of 32, say, a tile 70 wide has three, the last 6
      // pixels.
      t.digest[k] = blank_[size_t(std::min(kContentCell, t.bounds.width() - cell * kContentCell))];
    }
    t.alpha.assign(n, 0);
    t.row_alpha.assign(size_t(t.bounds.height()), 0);
    t.cell_alpha.assign(size_t(t.cells), 0);
  }
}

swf::PixelRect TileGrid::Bounds(size_t tile) const { return tiles_[tile].bounds; }

size_t TileGrid::windows() const {
  return size_t(std::count_if(tiles_.begin(), tiles_.end(), [](const Tile& t) { return !t.box.empty(); }));
}

// Expects a non-empty part inside the tile's bounds. Cells are read over their full width even
// where part covers a few of their pixels, because the stored digest is for the whole cell.
// Returns the box of the cells that changed.
swf::PixelRect TileGrid::Refresh(Tile& t, const swf::PixelRect& part, const uint32_t* pixels) {
  const swf::PixelRect& b = t.bounds;
  const int c0 = (part.x0 - b.x0) / kContentCell, c1 = (part.x1 - 1 - b.x0) / kContentCell;
  swf::PixelRect dirty{};
  for (int y = part.y0; y < part.y1; ++y) {
    const size_t row = size_t(y - b.y0);
    for (int c = c0; c <= c1; ++c) {
      const int x0 = b.x0 + c * kContentCell, x1 = std::min(x0 + kContentCell, b.x1);
      bool holds = false;
      const uint64_t d = RowDigest(pixels + size_t(y) * size_t(width_) + size_t(x0), size_t(x1 - x0), &holds);
      const size_t k = row * size_t(t.cells) + size_t(c);
      if (d == t.digest[k]) continue;
      t.digest[k] = d;
      const swf::PixelRect cell{x0, y, x1, y + 1};
      dirty = dirty.empty() ? cell : dirty.Union(cell);
      if (uint8_t(holds) == t.alpha[k]) continue;
      t.alpha[k] = uint8_t(holds);
      // Adding uint32_t(-1) wraps round to taking one away, so the three counts follow the cell's
      // flag both ways.
      const int32_t step = holds ? 1 : -1;
      t.row_alpha[row] += uint32_t(step);
      t.cell_alpha[size_t(c)] += uint32_t(step);
      t.alpha_cells += uint32_t(step);
    }
  }
  return dirty;
}

swf::PixelRect TileGrid::ContentBox(const Tile& t) const {
  // Past this check some row and some cell have a count, which is what stops the four loops below.
  if (!t.alpha_cells) return swf::PixelRect{};
  const swf::PixelRect& b = t.bounds;
  int first_row = 0, last_row = b.height() - 1, first_cell = 0, last_cell = t.cells - 1;
  while (!t.row_alpha[size_t(first_row)]) ++first_row;
  while (!t.row_alpha[size_t(last_row)]) --last_row;
  while (!t.cell_alpha[size_t(first_cell)]) ++first_cell;
  while (!t.cell_alpha[size_t(last_cell)]) --last_cell;
  // Rows on the cells' grid too, so that content moving by a row or two does not
  // move the window.
  return swf::PixelRect{b.x0 + first_cell * kContentCell, b.y0 + first_row / kContentCell * kContentCell,
                        std::min(b.x0 + (last_cell + 1) * kContentCell, b.x1),
                        std::min(b.y0 + (last_row / kContentCell + 1) * kContentCell, b.y1)};
}

void TileGrid::Plan(const std::vector<swf::PixelRect>& changed, const uint32_t* pixels, std::vector<TileStep>& steps) {
  steps.clear();
  if (tiles_.empty()) return;
  steps.reserve(tiles_.size());  // a step per tile at most
  std::fill(touched_.begin(), touched_.end(), swf::PixelRect{});
  for (const swf::PixelRect& any : changed) {
    const swf::PixelRect r = any.ClippedTo(width_, height_);
    if (r.empty()) continue;
    for (int row = r.y0 / tile_h_; row <= (r.y1 - 1) / tile_h_; ++row)
      for (int column = r.x0 / tile_w_; column <= (r.x1 - 1) / tile_w_; ++column) {
        const size_t tile = size_t(row) * size_t(columns_) + size_t(column);
        const swf::PixelRect part = r.Intersection(tiles_[tile].bounds);
        swf::PixelRect& t = touched_[tile];
        t = t.empty() ? part : t.Union(part);
      }
  }
  for (size_t i = 0; i < tiles_.size(); ++i) {
    Tile& t = tiles_[i];
    const swf::PixelRect dirty = touched_[i].empty() ? swf::PixelRect{} : Refresh(t, touched_[i], pixels);
    // A tile with a window goes on even when nothing changed, since its idle and shrink counts
    // advance by calls, not by changes.
    if (t.box.empty() && dirty.empty()) continue;  // no window, nothing new
    const swf::PixelRect content = ContentBox(t);
    if (t.box.empty()) {
      if (content.empty()) continue;
      t.box = content;
      t.smaller_for = t.idle = 0;
      steps.push_back({TileStep::Kind::Show, i, t.box, t.box});
      continue;
    }
    if (content.empty()) {  // what it shows goes transparent; after a while the window goes
      if (++t.idle >= kTileIdleFrames) {
        steps.push_back({TileStep::Kind::Destroy, i, t.box, swf::PixelRect{}});
        t.box = swf::PixelRect{};
        t.idle = 0;
      } else if (!dirty.empty()) {
        steps.push_back({TileStep::Kind::Update, i, t.box, dirty.Intersection(t.box)});
      }
      continue;
    }
    t.idle = 0;
    swf::PixelRect box = t.box.Contains(content) ? t.box : t.box.Union(content);  // at once: nothing left out
    // Content of at most three quarters of the box must be seen kShrinkFrames times, with no
    // fuller frame between, before the box shrinks: 64 x 64 in 128 x 64 is counted, 120 x 64 sets
    // the count back to zero.
    if (content.area() * 4 <= box.area() * 3) {
      if (++t.smaller_for >= kShrinkFrames) box = content, t.smaller_for = 0;
    } else {
      t.smaller_for = 0;
    }
    if (!(box == t.box)) {
      t.box = box;
      steps.push_back({TileStep::Kind::Reshape, i, t.box, t.box});
    } else if (!dirty.empty()) {
      steps.push_back({TileStep::Kind::Update, i, t.box, dirty.Intersection(t.box)});
    }
  }
}

}  // namespace wren
