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

// How much a line's width grows under the shape's transform `m` when it scales both
// ways: one width for the whole line, the mean of the widths the transform gives a
// line along the shape's x axis and one along its y axis (each the transform's
// determinant over its stretch along that axis). A shape stretched without a skew
// takes the mean of its two scales; a skewed one takes less, as a skew thins lines
// along one axis and widens those along the other. The pen stays round, and so do
// its caps and joins. 0 when the transform flattens the shape.
double LineScale(const Affine& m) {
  const double det = std::fabs(m.Determinant());
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  if (!(det > 0) || !(sx > 0) || !(sy > 0)) return 0;
  return det * (1 / sx + 1 / sy) / 2;
}

namespace {

// The smallest and largest factor `m` stretches a length by (its singular values).
void Stretches(const Affine& m, double& low, double& high) {
  const double e = (m.a + m.d) / 2, f = (m.a - m.d) / 2, g = (m.b + m.c) / 2, k = (m.b - m.c) / 2;
  const double q = std::hypot(e, k), r = std::hypot(f, g);
  high = q + r;
  low = std::fabs(q - r);
}

}  // namespace

LinePen PenFor(const LineStyle& style, const Affine& parent, const Affine& own, double view_scale) {
  const Affine m = parent * own;
  LinePen pen;
  if (!style.no_hscale && !style.no_vscale && !style.pixel_hinting) {
    double low, high;
    Stretches(parent, low, high);
    // Sprites that stretch their contents one way more than 10^4 times the other
    // draw their lines as those that do not (a pixel-wide line would be that long).
    if (low > 0 && high > low * (1 + 1e-9) && high < low * 1e4) {
      const double width = style.width * LineScale(own);
      if (width * high > 1) {
        pen.in_parent = true;
        pen.width = std::max(width, 1 / low);
        return pen;
      }
    }
  }
  // A line scales with its shape (LineScale). A line told not to scale in one
  // direction takes the shape's scale in the other, one told neither takes only the
  // view's zoom. None is drawn thinner than a pixel.
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  const double scale = !style.no_hscale && !style.no_vscale ? LineScale(m)
                       : style.no_hscale && style.no_vscale ? view_scale
                       : style.no_hscale                    ? sy
                                                            : sx;
  pen.width = std::max(style.width * scale, 1.0);
  // A hinted line is a whole number of pixels wide.
  if (style.pixel_hinting && std::isfinite(pen.width)) pen.width = std::max(std::round(pen.width), 1.0);
  return pen;
}

double WidestLine(double width, const Affine& parent, const Affine& own, double view_scale) {
  double low, high;
  Stretches(parent, low, high);
  const Affine m = parent * own;
  double m_low, m_high;
  Stretches(m, m_low, m_high);
  double widest = std::max(width * std::max(m_high, view_scale), 1.0);
  if (low > 0 && high < low * 1e4) widest = std::max(widest, std::max(width * LineScale(own), 1 / low) * high);
  return widest;
}

void ShapeRenderer::AddStrokes(const std::vector<StrokePath>& paths, const LineStyle& style, const Affine& parent,
                               const Affine& own) {
  const Affine m = parent * own;
  StrokeStyle s;
  s.start_cap = style.start_cap;
  s.end_cap = style.end_cap;
  s.join = style.join;
  s.miter_limit = std::max(style.miter_limit / 256.0, 1.0);
  const LinePen pen = PenFor(style, parent, own, view_scale_);
  if (!std::isfinite(pen.width)) return;
  s.width = pen.width;
  Affine to_parent;
  if (pen.in_parent && !parent.Invert(to_parent)) return;
  // A hinted line's middle lies on a pixel's middle (odd widths) or on a pixel
  // boundary (even ones), so that both sides are sharp.
  const bool odd = std::fmod(pen.width, 2.0) == 1.0;
  auto snap = [odd](double v) { return odd ? std::floor(v) + 0.5 : std::round(v); };
  for (const StrokePath& path : paths) {
    // Curves are cut in pixels, where their tolerance is.
    points_.clear();
    points_.push_back(m.Apply(path.edges.front().a));
    for (const Edge& e : path.edges) FlattenEdge(e, m, [this](Point, Point b) { points_.push_back(b); }, true);
    if (style.pixel_hinting)
      for (Point& p : points_) p = {snap(p.x), snap(p.y)};
    if (pen.in_parent) {
      for (Point& p : points_) p = to_parent.Apply(p);
      stroker_.Add(raster_, points_, path.closed && !style.no_close, s, parent);
    } else {
      stroker_.Add(raster_, points_, path.closed && !style.no_close, s);
    }
  }
}

template <class Sink>
void ShapeRenderer::Render(const BuiltShape& shape, const Affine& parent, const Affine& own, const ColorMatrix& cx,
                           bool fills_only, Sink&& sink) {
  const Affine m = parent * own;
  if (!canvas_ || !m.IsFinite()) return;
  FillRule fill_rule = shape.non_zero ? FillRule::NonZero : FillRule::EvenOdd;
  auto paint_of = [&](const FillStyle& f) {
    switch (f.type) {
      case FillType::Solid:
        return Paint::Solid(cx.Apply(f.color));
      case FillType::LinearGradient:
      case FillType::RadialGradient:
      case FillType::FocalGradient:
        return Paint::Gradient(f, m * Affine::From(f.matrix), cx, ramps_, quality_ == Quality::Low);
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
      AddStrokes(g.strokes[i], l, parent, own);
      sink(l.has_fill ? paint_of(l.fill) : Paint::Solid(cx.Apply(l.color)), FillRule::NonZero);
    }
  }
}

void ShapeRenderer::Draw(const BuiltShape& shape, const Affine& parent, const Affine& own, const ColorMatrix& cx,
                         const Mask* mask) {
  Canvas& c = *canvas_;
  Render(shape, parent, own, cx, false, [&](const Paint& paint, FillRule rule) {
    raster_.Sweep(rule, [&](int y, int x0, int x1, const uint8_t* coverage) {
      const uint8_t* m_row = mask ? mask->coverage.data() + size_t(y) * c.width + x0 : nullptr;
      paint.BlendRow(c.pixels.data() + size_t(y) * c.width + x0, y, x0, x1, coverage, m_row);
    });
  });
}

void ShapeRenderer::AddToMask(const BuiltShape& shape, const Affine& m, Mask& mask) {
  int w = canvas_->width;
  Render(shape, m, Affine{}, ColorMatrix{}, true, [&](const Paint&, FillRule rule) {
    raster_.Sweep(rule, [&](int y, int x0, int x1, const uint8_t* coverage) {
      mask.Touch(y);
      uint8_t* row = mask.coverage.data() + size_t(y) * w + x0;
      for (int i = 0; i < x1 - x0; ++i)
        if (coverage[i] >= 128) row[i] = 255;
    });
  });
}

}  // namespace swf
