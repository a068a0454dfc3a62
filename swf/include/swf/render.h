// Playing a script-free movie's timeline and rendering its frames.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/memory.h"
#include "swf/types.h"

namespace swf {

// A premultiplied 32-bit BGRA image: each pixel is 0xAARRGGBB in a uint32_t, so
// the bytes in memory are B, G, R, A (what a Windows DIB section and a layered
// window expect). Rows are top to bottom, `width` pixels each.
struct Canvas {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Canvas() = default;
  Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
};

// A rectangle of canvas pixels, [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * int64_t(y1 - y0); }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  bool operator==(const PixelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
  // The smallest rectangle that holds both.
  PixelRect Union(const PixelRect& o) const {
    return {x0 < o.x0 ? x0 : o.x0, y0 < o.y0 ? y0 : o.y0, x1 > o.x1 ? x1 : o.x1, y1 > o.y1 ? y1 : o.y1};
  }
  bool Contains(const PixelRect& o) const { return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1; }
  // Overlapping or sharing an edge.
  bool Touches(const PixelRect& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
  // The part that lies in both (empty when none does).
  PixelRect Intersection(const PixelRect& o) const {
    return {x0 > o.x0 ? x0 : o.x0, y0 > o.y0 ? y0 : o.y0, x1 < o.x1 ? x1 : o.x1, y1 < o.y1 ? y1 : o.y1};
  }
  // The part within [0, width) x [0, height).
  PixelRect ClippedTo(int width, int height) const { return Intersection({0, 0, width, height}); }
};

// How edges are drawn, as the format's quality settings name them. Each mode counts
// which of a fixed set of sample points in every pixel a shape covers:
//  - Low: one, the pixel's centre (hard edges);
//  - Medium: two, on a diagonal of the pixel;
//  - High: four, on a 2 x 2 grid (two lines across the pixel, two columns), the
//    pattern the format's player draws its edges with at its default quality;
//  - Best: the exact area of the pixel that the shape covers.
enum class Quality : uint8_t { Low, Medium, High, Best };

// "low", "medium", "high" and "best", and the player's "autolow" (as low) and
// "autohigh" (as high), in any case; false for anything else.
bool ParseQuality(const std::string& name, Quality& quality);
const char* QualityName(Quality quality);  // "low" .. "best"

// Maps stage twips to canvas pixels: px = x * scale + offset_x (same for y).
struct View {
  double scale = 1.0 / 20.0;
  double offset_x = 0.0, offset_y = 0.0;
  Quality quality = Quality::Best;
};

// The largest view that shows the whole stage in a width x height canvas with its
// aspect kept, centred.
View FitView(const Rect& stage, int width, int height);

// One shape as the current frame draws it, for tools that draw frames their own way.
struct ShapeInstance {
  const Shape* shape = nullptr;  // for a morph, its shape at the placed ratio (valid during the call)
  bool is_morph = false;
  bool non_zero = false;         // fill rule: non-zero winding, else even-odd
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // shape twips to canvas pixels, as in Matrix
  float color_mul[4] = {1, 1, 1, 1};  // colour transform, r g b a: c * mul + add (0..255)
  float color_add[4] = {0, 0, 0, 0};
  bool is_mask = false;  // part of a clip mask, not drawn itself
};

// How a player shares memory with other movies and stops drawing early, for hosts
// that play movies on threads of their own.
struct DrawControl {
  // What drawing keeps (its timelines, rasterizer rows, clip masks, built shapes) is
  // taken from this pool before it is allocated; a take may wait up to `wait_ms` for
  // memory that others are giving back. A frame that cannot have what it needs
  // throws LimitError (Kind::Drawing); a clip mask that cannot be had hides what it
  // clips.
  MemoryPool* pool = nullptr;
  int wait_ms = 0;
  // Most bytes the built shapes kept between frames may take (0: the player's own bound).
  size_t cache_bytes = 0;
  // Once set, Render stops within a band of edges and returns false.
  const std::atomic<bool>* cancel = nullptr;
};

// What drawing `movie` takes at the least besides its canvas: its timelines and its
// largest shape once built (the player builds a shape before it draws it, and keeps
// it while it may draw it again).
size_t DrawingBytes(const Movie& movie);

// What Render keeps for a canvas of `width` x `height` besides the canvas itself.
size_t RasterBytes(int width, int height);

// The display list player: builds the display list of each frame from the movie's
// control tags, sprites running their own timelines.
class MoviePlayer {
 public:
  explicit MoviePlayer(std::shared_ptr<const Movie> movie);
  MoviePlayer(std::shared_ptr<const Movie> movie, const DrawControl& control);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  int frame_count() const;    // at least 1
  int current_frame() const;  // 0-based
  void Rewind();              // back to frame 0
  void NextFrame();           // after the last frame: back to frame 0
  void Seek(int frame);       // 0-based, clamped

  const Movie& movie() const;
  Rgba background() const;  // from SetBackgroundColor, white when absent

  // Draws the current frame into `canvas`, which it clears first: to transparent
  // when `transparent`, else to the background colour. A canvas whose pixels do not
  // match its size, or larger than 16384 on a side or 64M pixels, is left as it is.
  // False when the drawing was cancelled (DrawControl::cancel), the canvas then
  // drawn in part.
  bool Render(Canvas& canvas, const View& view, bool transparent) const;

  // Brings `canvas` from the frame this player last drew into it with RenderChanges
  // to the current frame, redrawing only what changed from one to the other (what
  // was placed, moved, removed, recoloured, morphed or advanced, where it was and
  // where it is), and sets `changed` to those parts: a few rectangles, apart from
  // each other, empty when nothing changed. The pixels come out exactly as Render
  // draws them. The first call, or one with another canvas, size, view, quality or
  // transparency, draws the whole canvas. False when the drawing was cancelled: the
  // canvas is then drawn in part and the next call draws all of it.
  bool RenderChanges(Canvas& canvas, const View& view, bool transparent, std::vector<PixelRect>& changed) const;

  // Calls `visit` for each shape of the current frame in drawing order.
  void VisitShapes(const View& view, const std::function<void(const ShapeInstance&)>& visit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swf
