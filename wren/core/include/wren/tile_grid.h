// The overlay's frames as a grid of tiles, each shown by a window of its own that
// covers the part of its tile that holds anything. The window system's work for a
// layered window follows the window's size on every update (under Wine: a bitmap
// of the window's size made, two copies of all of it and its shape rebuilt from its
// alpha), and each update also has a cost of its own (under Wine about a
// millisecond in the process and its server, whatever its size). So the stage is
// cut into kTilesAcross x kTilesAcross tiles: content far apart lands in windows
// of its own, each as small as its content, and a frame goes only to the windows
// whose pixels it changed, each with the box of what changed, while a frame
// costs at most that many updates.
//
// A tile's window covers the box of its pixels that have any alpha, on a grid of
// kContentCell pixels; it grows at once to hold new content and shrinks only once
// the content has fitted a box of at most three quarters of it for kShrinkFrames
// frames in a row (every move or resize hands all of the window over again). A
// window whose tile holds nothing goes after kTileIdleFrames frames.
//
// The grid plans; the overlay's window does what the plan says (wren/src). It keeps
// no pixels: per row of each kContentCell-wide cell it keeps a 64-bit digest of its
// pixels and whether any has alpha, so that what changed is found exactly (to the
// row and the cell) from the frame alone, whatever the changed rectangles it was
// given also hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/render.h"

namespace wren {

constexpr int kTilesAcross = 3;    // tiles each way (fewer where the stage is small)
constexpr int kMinTileSize = 256;  // no tile is smaller than this either way, but at the stage's edge
constexpr int kContentCell = 64;   // a window's box is made of cells this wide and high
constexpr int kShrinkFrames = 6;   // a quarter of a second at 24 frames a second
constexpr int kTileIdleFrames = 24;  // a second at 24 frames a second

// What a frame asks of one tile's window.
struct TileStep {
  enum class Kind : uint8_t {
    Show,     // make the tile's window over `box` and hand all of it over
    Update,   // hand `dirty` (inside `box`) over to the window, which stays where it is
    Reshape,  // move and size the window to `box` and hand all of it over
    Destroy,  // the tile holds nothing and has for a while: let its window go
  };
  Kind kind;
  size_t tile;           // row * columns() + column
  swf::PixelRect box;    // the window's pixels in the frame, inside the tile's bounds
  swf::PixelRect dirty;  // what is handed over, inside `box`
};

class TileGrid {
 public:
  // A frame of `width` x `height` pixels with no windows. Throws std::bad_alloc.
  void Reset(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int tile_width() const { return tile_w_; }
  int tile_height() const { return tile_h_; }
  size_t count() const { return tiles_.size(); }
  // Tile `tile`'s pixels in the frame (the last column and row may be narrower).
  swf::PixelRect Bounds(size_t tile) const;
  // The box its window covers, empty when it has none.
  swf::PixelRect WindowBox(size_t tile) const { return tiles_[tile].box; }
  size_t windows() const;

  // The steps that show a frame whose pixels changed only within `changed` since the
  // frame planned before (rectangles in the frame, clipped to it): `pixels` is the
  // frame, rows of width(), premultiplied 32-bit with alpha in the top byte. The
  // grid takes every step as done (one the window system refuses ends the overlay).
  void Plan(const std::vector<swf::PixelRect>& changed, const uint32_t* pixels, std::vector<TileStep>& steps);

 private:
  struct Tile {
    swf::PixelRect bounds;
    int cells = 0;                     // kContentCell-wide cells across
    std::vector<uint64_t> digest;      // per row and cell
    std::vector<uint8_t> alpha;        // per row and cell: 1 when a pixel has alpha
    std::vector<uint32_t> row_alpha;   // per row: its cells with alpha
    std::vector<uint32_t> cell_alpha;  // per cell column: its rows with alpha
    uint32_t alpha_cells = 0;
    swf::PixelRect box;                // the window's, empty when none
    int smaller_for = 0;               // frames its content fitted a much smaller box
    int idle = 0;                      // frames it held nothing while it had a window
  };
  swf::PixelRect ContentBox(const Tile& tile) const;
  // Looks at `part` of `tile` again; returns the box of the cells' rows that changed.
  swf::PixelRect Refresh(Tile& tile, const swf::PixelRect& part, const uint32_t* pixels);

  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0, tile_w_ = 0, tile_h_ = 0;
  std::vector<Tile> tiles_;
  std::vector<swf::PixelRect> touched_;  // per tile, this frame's part of `changed`
  std::vector<uint64_t> blank_;          // the digest of a transparent cell row, by width
};

// A 64-bit digest of `count` pixels from `pixels`, and whether any of them has alpha.
uint64_t RowDigest(const uint32_t* pixels, size_t count, bool* holds);

}  // namespace wren
