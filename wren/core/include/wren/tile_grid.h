// The overlay's frames as a grid of tiles, each shown by a window of its own. The
// window system's work for a layered window follows the window's size on every
// update (under Wine, a bitmap of the window's size made, two copies of all of it
// and its shape rebuilt from its alpha), so one window over the whole frame costs
// in proportion to the frame however little of it changed. Tiles of kTileSize
// pixels make that cost follow what changed: a tile has a window only while it
// holds anything (a pixel with any alpha) or held something less than
// kTileIdleFrames frames ago, and only the tiles whose pixels changed are handed
// over, each with the part of it that changed.
//
// The grid plans; the overlay's window does what the plan says (wren/src). It keeps
// no pixels: what a tile's window shows is the frame's own tile, recognised again by
// a 64-bit digest of its pixels, so a tile that the frame's changed rectangles meet
// but whose pixels came out the same is not handed over again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/render.h"

namespace wren {

constexpr int kTileSize = 256;
// A tile whose window shows nothing is let go of after this many frames of nothing
// (a second at 24 frames a second), so content that moves back and forth across a
// tile's edge does not make and destroy windows frame after frame.
constexpr int kTileIdleFrames = 24;

// What a frame asks of one tile's window.
struct TileStep {
  enum class Kind : uint8_t {
    Show,     // make the tile's window and show all of the tile (`dirty` is all of it)
    Update,   // hand `dirty` over to the tile's window
    Destroy,  // the tile's window shows nothing and has for a while: let it go
  };
  Kind kind;
  size_t tile;          // row * columns() + column
  swf::PixelRect dirty;  // in the frame's pixels, inside the tile's bounds
};

class TileGrid {
 public:
  // A frame of `width` x `height` pixels with no tile windows. Throws std::bad_alloc.
  void Reset(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  size_t count() const { return tiles_.size(); }
  // Tile `tile`'s pixels in the frame (the last column and row may be narrower).
  swf::PixelRect Bounds(size_t tile) const;
  bool has_window(size_t tile) const { return tiles_[tile].window; }
  size_t windows() const;

  // The steps that show a frame whose pixels changed within `changed` since the
  // frame planned before (rectangles in the frame, clipped to it): `pixels` is the
  // frame, rows of width(), premultiplied 32-bit with alpha in the top byte. Shows
  // and updates come first, tile by tile in row order, then destroys. The grid takes
  // every step as done (one the window system refuses ends the overlay). Throws
  // std::bad_alloc (the grid is then as before).
  void Plan(const std::vector<swf::PixelRect>& changed, const uint32_t* pixels, std::vector<TileStep>& steps);


 private:
  struct Tile {
    uint64_t digest = 0;  // of the pixels its window shows, when it has one
    bool window = false;
    bool holds = false;   // some pixel of it has alpha
    int idle = 0;         // frames its window has shown nothing
  };
  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  std::vector<Tile> tiles_;
  std::vector<swf::PixelRect> touched_;  // per tile, this frame's part of `changed`
};

// A 64-bit digest of `bounds` of a frame of rows `stride` pixels wide, and whether
// any of its pixels has alpha.
uint64_t TileDigest(const uint32_t* pixels, size_t stride, const swf::PixelRect& bounds, bool* holds);

}  // namespace wren
