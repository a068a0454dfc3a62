#include "wren/tile_grid.h"

#include <algorithm>
#include <cstring>

namespace wren {
namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

inline uint64_t Rotate(uint64_t v, int by) { return (v << by) | (v >> (64 - by)); }

inline uint64_t Load(const uint32_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

uint64_t TileDigest(const uint32_t* pixels, size_t stride, const swf::PixelRect& bounds, bool* holds) {
  // Four lanes mixed independently (no chain of multiplies per word), combined at
  // the end with the size; alpha is gathered on the way.
  uint64_t lane[4] = {kMix, kMix ^ 1, kMix ^ 2, kMix ^ 3};
  uint64_t alpha = 0;
  const size_t n = size_t(std::max(0, bounds.x1 - bounds.x0));
  for (int y = bounds.y0; y < bounds.y1; ++y) {
    const uint32_t* p = pixels + size_t(y) * stride + size_t(bounds.x0);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const uint64_t a = Load(p + i), b = Load(p + i + 2), c = Load(p + i + 4), d = Load(p + i + 6);
      alpha |= a | b | c | d;
      lane[0] = Rotate(lane[0] ^ a, 29) * kMix;
      lane[1] = Rotate(lane[1] ^ b, 29) * kMix;
      lane[2] = Rotate(lane[2] ^ c, 29) * kMix;
      lane[3] = Rotate(lane[3] ^ d, 29) * kMix;
    }
    for (; i < n; ++i) {
      alpha |= p[i];
      lane[i & 3] = Rotate(lane[i & 3] ^ (uint64_t(p[i]) | uint64_t(i) << 32), 29) * kMix;
    }
    lane[0] ^= uint64_t(y);  // rows of other widths never line up the same
  }
  if (holds) *holds = (alpha & 0xFF000000FF000000ull) != 0;
  uint64_t h = uint64_t(n) << 32 ^ uint64_t(bounds.y1 - bounds.y0);
  for (uint64_t l : lane) h = Rotate(h ^ l, 31) * kMix;
  return h ^ (h >> 29);
}

void TileGrid::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + kTileSize - 1) / kTileSize;
  rows_ = (height_ + kTileSize - 1) / kTileSize;
  tiles_.assign(size_t(columns_) * size_t(rows_), Tile{});
  touched_.assign(tiles_.size(), swf::PixelRect{});
}

swf::PixelRect TileGrid::Bounds(size_t tile) const {
  const int column = int(tile % size_t(columns_)), row = int(tile / size_t(columns_));
  return swf::PixelRect{column * kTileSize, row * kTileSize, std::min((column + 1) * kTileSize, width_),
                        std::min((row + 1) * kTileSize, height_)};
}

size_t TileGrid::windows() const {
  return size_t(std::count_if(tiles_.begin(), tiles_.end(), [](const Tile& t) { return t.window; }));
}

void TileGrid::Plan(const std::vector<swf::PixelRect>& changed, const uint32_t* pixels, std::vector<TileStep>& steps) {
  steps.clear();
  if (tiles_.empty()) return;
  steps.reserve(2 * tiles_.size());  // the one allocation, before the grid changes anything
  std::fill(touched_.begin(), touched_.end(), swf::PixelRect{});
  for (const swf::PixelRect& any : changed) {
    const swf::PixelRect r = any.ClippedTo(width_, height_);
    if (r.empty()) continue;
    for (int row = r.y0 / kTileSize; row <= (r.y1 - 1) / kTileSize; ++row)
      for (int column = r.x0 / kTileSize; column <= (r.x1 - 1) / kTileSize; ++column) {
        const size_t tile = size_t(row) * size_t(columns_) + size_t(column);
        const swf::PixelRect part = r.Intersection(Bounds(tile));
        swf::PixelRect& t = touched_[tile];
        t = t.empty() ? part : t.Union(part);
      }
  }
  for (size_t i = 0; i < tiles_.size(); ++i) {
    Tile& tile = tiles_[i];
    if (!touched_[i].empty()) {
      bool holds = false;
      const uint64_t digest = TileDigest(pixels, size_t(width_), Bounds(i), &holds);
      tile.holds = holds;
      if (tile.window) {
        if (digest != tile.digest) steps.push_back({TileStep::Kind::Update, i, touched_[i]});
      } else if (holds) {
        steps.push_back({TileStep::Kind::Show, i, Bounds(i)});
        tile.window = true;
        tile.idle = 0;
      }
      tile.digest = digest;
    }
  }
  // A window that shows nothing stays a while, then goes (what it shows is
  // transparent: its going changes nothing on the screen).
  for (size_t i = 0; i < tiles_.size(); ++i) {
    Tile& tile = tiles_[i];
    if (!tile.window) continue;
    if (tile.holds) {
      tile.idle = 0;
    } else if (++tile.idle >= kTileIdleFrames) {
      steps.push_back({TileStep::Kind::Destroy, i, swf::PixelRect{}});
      tile.window = false;
      tile.idle = 0;
    }
  }
}

}  // namespace wren
