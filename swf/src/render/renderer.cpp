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
  raster_.Reset(canvas.width, canvas.height, quality);
}

void ShapeRenderer::AddFill(const std::vector<Edge>& edges, const Affine& m) {
  for (const Edge& e : edges) FlattenEdge(e, m, [this](Point a, Point b) { raster_.AddLine(a, b); });
}

namespace {

// The transform a stroke's pen goes through to reach the pixels: the shape's own
// (without its translation), except that no direction may make the line thinner than
// one pixel. `m` = U diag(s1, s2) V^T; a singular value below 1 / width is raised to it.
// False when the line is thinner than a pixel every way: then it is a hairline.
bool PenTransform(const Affine& m, double width, Affine& pen) {
  const double e = (m.a + m.d) / 2, f = (m.a - m.d) / 2, g = (m.b + m.c) / 2, h = (m.b - m.c) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  double s1 = q + r, s2 = q - r;  // s1 >= |s2|; s2 < 0 when the transform mirrors
  if (!(width * s1 >= 1)) return false;
  pen = {m.a, m.b, m.c, m.d, 0, 0};
  if (std::fabs(s2) * width >= 1) return true;
  s2 = (s2 < 0 ? -1 : 1) / width;
  const double a1 = std::atan2(g, f), a2 = std::atan2(h, e);
  const double theta = (a2 - a1) / 2, phi = (a2 + a1) / 2;
  const double cp = std::cos(phi), sp = std::sin(phi), ct = std::cos(theta), st = std::sin(theta);
  // R(phi) diag(s1, s2) R(theta), with R(t) = [cos -sin; sin cos].
  pen.a = cp * s1 * ct - sp * s2 * st;
  pen.c = -cp * s1 * st - sp * s2 * ct;
  pen.b = sp * s1 * ct + cp * s2 * st;
  pen.d = -sp * s1 * st + cp * s2 * ct;
  return true;
}

}  // namespace

void ShapeRenderer::AddStrokes(const std::vector<StrokePath>& paths, const LineStyle& style, const Affine& m) {
  StrokeStyle s;
  s.start_cap = style.start_cap;
  s.end_cap = style.end_cap;
  s.join = style.join;
  s.miter_limit = std::max(style.miter_limit / 256.0, 1.0);
  // A line scales with its shape, in the shape's space: a shape stretched one way has
  // its lines stretched that way too. A line told not to scale in one direction takes
  // the shape's scale in the other, one told neither takes only the view's zoom; both
  // are as wide every way. None is drawn thinner than a pixel.
  Affine pen{}, to_pen{};
  bool in_pen_space = false;
  const bool scaling = !style.no_hscale && !style.no_vscale;
  double width = 0;
  if (scaling && !style.pixel_hinting) {
    in_pen_space = PenTransform(m, style.width, pen) && pen.Invert(to_pen);
    if (in_pen_space) width = style.width;
  }
  if (!in_pen_space) {
    double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    double scale = scaling            ? std::sqrt(std::fabs(m.Determinant()))
                   : style.no_hscale && style.no_vscale ? view_scale_
                   : style.no_hscale                    ? sy
                                                        : sx;
    width = std::max(style.width * scale, 1.0);
    // A hinted line is a whole number of pixels wide, its middle on a pixel's middle
    // (odd widths) or on a pixel boundary (even ones), so that both sides are sharp.
    if (style.pixel_hinting && std::isfinite(width)) width = std::max(std::round(width), 1.0);
  }
  if (!std::isfinite(width)) return;
  s.width = width;
  const bool odd = std::fmod(width, 2.0) == 1.0;
  auto snap = [odd](double v) { return odd ? std::floor(v) + 0.5 : std::round(v); };
  for (const StrokePath& path : paths) {
    points_.clear();
    points_.push_back(m.Apply(path.edges.front().a));
    for (const Edge& e : path.edges) FlattenEdge(e, m, [this](Point, Point b) { points_.push_back(b); });
    if (in_pen_space) {
      // Flattened in pixels, so that curves are as smooth as anywhere; stroked where the
      // pen is round.
      for (Point& p : points_) p = to_pen.Apply(Point{p.x - m.tx, p.y - m.ty});
      pen.tx = m.tx;
      pen.ty = m.ty;
      stroker_.Add(raster_, points_, path.closed && !style.no_close, s, pen);
    } else {
      if (style.pixel_hinting)
        for (Point& p : points_) p = {snap(p.x), snap(p.y)};
      stroker_.Add(raster_, points_, path.closed && !style.no_close, s);
    }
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
        return Paint::Gradient(f, m.Then(Affine::From(f.matrix)), cx, ramps_);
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
