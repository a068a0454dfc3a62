// Draws built shapes onto a canvas, optionally through a clip mask, and builds
// clip masks from shapes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry.h"
#include "paint.h"
#include "raster.h"
#include "shape_builder.h"
#include "stroker.h"
#include "swf/render.h"

namespace swf {

// Coverage per canvas pixel (0..255). Rows outside [row_begin, row_end) are all
// zero, so clearing and combining masks can leave them be.
struct Mask {
  std::vector<uint8_t> coverage;
  int width = 0;
  int row_begin = 0, row_end = 0;

  // All zero, for a canvas of width x height.
  void Clear(int w, int h);
  void Touch(int y) {
    if (row_begin >= row_end) row_begin = y, row_end = y + 1;
    else row_begin = std::min(row_begin, y), row_end = std::max(row_end, y + 1);
  }
};

// How a line of a shape placed in its parent by `own`, the parent mapped to pixels
// by `parent`, is stroked. A line that scales both ways is a round pen in the
// parent's space, LineScale(own) times its width (the shape's own placement scales
// it as one width), which `parent` then maps to pixels with everything else: an
// enclosing sprite stretched along some axis widens the line along that axis. It is
// at least a pixel wide every way. Where `parent` keeps shapes as they are (the
// view, sprites scaled alike both ways), that is the round pen in pixels the
// renderer strokes with anyway; the others are stroked in the parent's space.
struct LinePen {
  bool in_parent = false;  // stroked in the parent's space, else in pixels
  double width = 0;        // in pixels, or in the parent's space
};
LinePen PenFor(const LineStyle& style, const Affine& parent, const Affine& own, double view_scale);
// The factor a line's width grows by under `m` as one width (see renderer.cpp).
double LineScale(const Affine& m);
// The widest a line of `width` twips may be in pixels, pen and joins aside.
double WidestLine(double width, const Affine& parent, const Affine& own, double view_scale);

class ShapeRenderer {
 public:
  void Begin(Canvas& canvas, Quality quality, double view_scale);
  // Drawing after `cancel` is set throws DrawCancelled; Abandon then forgets the
  // shape that was cut short.
  void SetCancel(const std::atomic<bool>* cancel) { raster_.SetCancel(cancel); }
  void Abandon() { raster_.Discard(); }
  // Draws only the pixels of `rects` from now on (each as drawing all of them would).
  void SetClip(const std::vector<PixelRect>& rects) { raster_.SetClip(rects.data(), rects.size()); }

  // Draws `shape`, placed in its parent by `own` and the parent mapped to pixels by
  // `parent` (the view and every enclosing sprite's placement), colours through
  // `cx`; `mask` (canvas-sized) limits it when not null.
  void Draw(const BuiltShape& shape, const Affine& parent, const Affine& own, const ColorMatrix& cx,
            const Mask* mask);
  // Adds the pixels the fills of `shape` cover to `mask` (a mask's strokes do not
  // count). A clip mask has hard edges at every quality, as the format's player draws
  // it: a pixel is in when the shape covers at least half of it (at least half of its
  // samples; for a straight edge in quality best, when its centre is in), the
  // pixel-centre rule of quality low. What it clips keeps its own anti-aliased edges.
  void AddToMask(const BuiltShape& shape, const Affine& m, Mask& mask);

  int width() const { return canvas_ ? canvas_->width : 0; }
  int height() const { return canvas_ ? canvas_->height : 0; }

 private:
  template <class Sink>
  void Render(const BuiltShape& shape, const Affine& parent, const Affine& own, const ColorMatrix& cx,
              bool fills_only, Sink&& sink);
  void AddFill(const std::vector<Edge>& edges, const Affine& m);
  void AddStrokes(const std::vector<StrokePath>& paths, const LineStyle& style, const Affine& parent,
                  const Affine& own);

  Canvas* canvas_ = nullptr;
  double view_scale_ = 1;
  Quality quality_ = Quality::Best;
  Rasterizer raster_;
  Stroker stroker_;
  RampCache ramps_;
  std::vector<Point> points_;
};

}  // namespace swf
