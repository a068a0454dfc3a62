#include "render/renderer.h"

#include <algorithm>
#include <cmath>

#include "render/stroker.h"

namespace swf {

void Mask::Clear(int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  if (w != width || coverage.size() != n) {
    coverage.assign(n, 0);
    width = w;
  } else if (row_begin < row_end) {
    std::fill(coverage.begin() + size_t(row_begin) * w, coverage.begin() + size_t(row_end) * w, uint8_t(0));
  }
  row_begin = row_end = 0;
}

void ShapeRenderer::Begin(Canvas& canvas, Quality quality, double view_scale) {
  canvas_ = &canvas;
  view_scale_ = view_scale;
  quality_ = quality;
  raster_.Reset(canvas.width, canvas.height, quality);
}

void ShapeRenderer::AddFill(const std::vector<Edge>& edges, const Affine& m) {
  for (const Edge& e : edges) FlattenEdge(e, m, [this](Point a, Point b) { raster_.AddLine(a, b); });
}

namespace {

// How much a line's width grows under the shape's transform `m` when it scales both
// ways: one width for the whole line, the mean of the widths the transform gives a
// line along the shape's x axis and one along its y axis (each the transform's
// determinant over its stretch along that axis). A shape stretched without a skew
// takes the mean of its two scales; a skewed one takes less, as a skew thins lines
// along one axis and widens those along the other. The pen stays round in pixels,
// and so do its caps and joins. 0 when the transform flattens the shape.
double LineScale(const Affine& m) {
  const double det = std::fabs(m.Determinant());
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  if (!(det > 0) || !(sx > 0) || !(sy > 0)) return 0;
  return det * (1 / sx + 1 / sy) / 2;
}

}  // namespace

void ShapeRenderer::AddStrokes(const std::vector<StrokePath>& paths, const LineStyle& style, const Affine& m) {
  StrokeStyle s;
  s.start_cap = style.start_cap;
  s.end_cap = style.end_cap;
  s.join = style.join;
  s.miter_limit = std::max(style.miter_limit / 256.0, 1.0);
  // A line scales with its shape (LineScale). A line told not to scale in one
  // direction takes the shape's scale in the other, one told neither takes only the
  // view's zoom. None is drawn thinner than a pixel.
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  const double scale = !style.no_hscale && !style.no_vscale ? LineScale(m)
                       : style.no_hscale && style.no_vscale ? view_scale_
                       : style.no_hscale                    ? sy
                                                            : sx;
  double width = std::max(style.width * scale, 1.0);
  // A hinted line is a whole number of pixels wide, its middle on a pixel's middle
  // (odd widths) or on a pixel boundary (even ones), so that both sides are sharp.
  if (style.pixel_hinting && std::isfinite(width)) width = std::max(std::round(width), 1.0);
  if (!std::isfinite(width)) return;
  s.width = width;
  const bool odd = std::fmod(width, 2.0) == 1.0;
  auto snap = [odd](double v) { return odd ? std::floor(v) + 0.5 : std::round(v); };
  for (const StrokePath& path : paths) {
    points_.clear();
    points_.push_back(m.Apply(path.edges.front().a));
    for (const Edge& e : path.edges) FlattenEdge(e, m, [this](Point, Point b) { points_.push_back(b); }, true);
    if (style.pixel_hinting)
      for (Point& p : points_) p = {snap(p.x), snap(p.y)};
    stroker_.Add(raster_, points_, path.closed && !style.no_close, s);
  }
}

template <class Sink>
void ShapeRenderer::Render(const BuiltShape& shape, const Affine& m, const ColorMatrix& cx, bool fills_only,
                           Sink&& sink) {
  if (!canvas_ || !m.IsFinite()) return;
  FillRule fill_rule = shape.non_zero ? FillRule::NonZero : FillRule::EvenOdd;
  auto paint_of = [&](const FillStyle& f) {
    switch (f.type) {
      case FillType::Solid:
        return Paint::Solid(cx.Apply(f.color));
      case FillType::LinearGradient:
      case FillType::RadialGradient:
      case FillType::FocalGradient:
        return Paint::Gradient(f, m.Then(Affine::From(f.matrix)), cx, ramps_, quality_ == Quality::Low);
      default:
        return Paint::Placeholder(cx);
    }
  };
  for (const StyleGroup& g : shape.groups) {
    for (size_t i = 0; i < g.fills.size(); ++i) {
      if (g.fill_edges[i].empty()) continue;
      AddFill(g.fill_edges[i], m);
      sink(paint_of(g.fills[i]), fill_rule);
    }
    for (size_t i = 0; i < g.lines.size() && !fills_only; ++i) {
      if (g.strokes[i].empty()) continue;
      const LineStyle& l = g.lines[i];
      AddStrokes(g.strokes[i], l, m);
      sink(l.has_fill ? paint_of(l.fill) : Paint::Solid(cx.Apply(l.color)), FillRule::NonZero);
    }
  }
}

void ShapeRenderer::Draw(const BuiltShape& shape, const Affine& m, const ColorMatrix& cx, const Mask* mask) {
  Canvas& c = *canvas_;
  Render(shape, m, cx, false, [&](const Paint& paint, FillRule rule) {
    raster_.Sweep(rule, [&](int y, int x0, int x1, const uint8_t* coverage) {
      const uint8_t* m_row = mask ? mask->coverage.data() + size_t(y) * c.width + x0 : nullptr;
      paint.BlendRow(c.pixels.data() + size_t(y) * c.width + x0, y, x0, x1, coverage, m_row);
    });
  });
}

void ShapeRenderer::AddToMask(const BuiltShape& shape, const Affine& m, Mask& mask) {
  int w = canvas_->width;
  Render(shape, m, ColorMatrix{}, true, [&](const Paint&, FillRule rule) {
    raster_.Sweep(rule, [&](int y, int x0, int x1, const uint8_t* coverage) {
      mask.Touch(y);
      uint8_t* row = mask.coverage.data() + size_t(y) * w + x0;
      for (int i = 0; i < x1 - x0; ++i) {
        uint32_t a = row[i], b = coverage[i];
        row[i] = uint8_t(a + b - (a * b + 127) / 255);
      }
    });
  });
}

}  // namespace swf
