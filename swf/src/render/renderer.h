// Draws built shapes onto a canvas, optionally through a clip mask, and builds
// clip masks from shapes.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "paint.h"
#include "raster.h"
#include "shape_builder.h"
#include "swf/render.h"

namespace swf {

// Coverage per canvas pixel (0..255).
struct Mask {
  std::vector<uint8_t> coverage;
};

class ShapeRenderer {
 public:
  void Begin(Canvas& canvas, bool antialias, double view_scale);

  // Draws `shape` transformed to pixels by `m`, colours through `cx`; `mask`
  // (canvas-sized) limits it when not null.
  void Draw(const BuiltShape& shape, const Affine& m, const ColorMatrix& cx, const Mask* mask);
  // Adds the area the fills of `shape` cover to `mask` (a mask's strokes do not count).
  void AddToMask(const BuiltShape& shape, const Affine& m, Mask& mask);

  int width() const { return canvas_ ? canvas_->width : 0; }
  int height() const { return canvas_ ? canvas_->height : 0; }

 private:
  template <class Sink>
  void Render(const BuiltShape& shape, const Affine& m, const ColorMatrix& cx, bool fills_only, Sink&& sink);
  void AddFill(const std::vector<Edge>& edges, const Affine& m);
  void AddStrokes(const std::vector<StrokePath>& paths, const LineStyle& style, const Affine& m);

  Canvas* canvas_ = nullptr;
  bool antialias_ = true;
  double view_scale_ = 1;
  Rasterizer raster_;
  RampCache ramps_;
  std::vector<Point> points_;
};

}  // namespace swf
