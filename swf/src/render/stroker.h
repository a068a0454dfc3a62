// Stroke outlines: a line of some width along a polyline, with its joins and caps,
// as polygons for a non-zero fill. Every polygon goes in with the same orientation,
// so overlapping pieces unite. The outline is built where the polyline lies and
// transformed to pixels as it goes in (the renderer strokes in pixels, or in the space
// of a sprite that stretches its contents, where its pen is round; a transform
// stretches the lines, caps and joins with it).
#pragma once

#include <vector>

#include "raster.h"
#include "swf/geometry.h"
#include "swf/types.h"

namespace swf {

struct StrokeStyle {
  double width = 1;  // in the polyline's space
  CapStyle start_cap = CapStyle::Round, end_cap = CapStyle::Round;
  JoinStyle join = JoinStyle::Round;
  double miter_limit = 3;
};

// Builds stroke outlines into a rasterizer, keeping its working space from one
// stroke to the next.
class Stroker {
 public:
  // `points` in the polyline's space, `to_pixels` from there to the raster's pixels; a
  // closed polyline ends on its first point.
  void Add(Rasterizer& raster, const std::vector<Point>& points, bool closed, const StrokeStyle& style,
           const Affine& to_pixels = Affine{});

 private:
  std::vector<Point> points_, directions_, pixels_;
  std::vector<size_t> contour_ends_;
  double radius_ = -1, cos_step_ = 1, sin_step_ = 0;  // the arc step for the last radius in pixels
};

}  // namespace swf
