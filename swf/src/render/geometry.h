// Edges, and how curves are cut into lines for drawing.
#pragma once

#include <algorithm>
#include <cmath>

#include "swf/geometry.h"

namespace swf {

// A straight edge (a to b) or a quadratic curve (a, control, b).
struct Edge {
  Point a, control, b;
  bool curve = false;
};

// Parabola arc-length approximations, used to spread flattening points evenly
// along a curve's curvature (after R. Levien, "Flattening quadratic Béziers").
inline double ParabolaIntegral(double x) {
  const double d = 0.67;
  return x / (1 - d + std::sqrt(std::sqrt(d * d * d * d + 0.25 * x * x)));
}
inline double ParabolaInverseIntegral(double x) {
  const double b = 0.39;
  return x * (1 - b + std::sqrt(b * b + 0.25 * x * x));
}

// Calls `line(p, q)` for the straight pieces of `e` after transforming it by `m`.
// Curves are cut into pieces placed by curvature, none straying more than
// `tolerance` pixels from the curve. The pieces' ends lie on the curve, so every
// piece lies inside its bend: right for fills, whose neighbours must share the very
// same edges. A line's middle is `centred` instead: the points between pieces move
// out by half of what their pieces stray, so the pieces run as far outside the curve
// at their ends as inside at their middles, and the line's two edges are not pulled
// in by the cut (the same count of pieces, half the error).
template <class LineFn>
void FlattenEdge(const Edge& e, const Affine& m, LineFn&& line, bool centred = false) {
  const double tolerance = 0.1;
  Point a = m.Apply(e.a), b = m.Apply(e.b);
  if (!e.curve) {
    line(a, b);
    return;
  }
  Point c = m.Apply(e.control);
  // A curve that keeps within the tolerance of its chord is the chord. The count
  // below overestimates for such shallow curves and would cut them in two, which
  // moves hard edges across pixel centres lying between chord and curve. The
  // curve strays furthest at its middle, half as far as the control point; the
  // slack lets a bulge of exactly the tolerance (2 twips at 20 twips a pixel)
  // count as within it despite rounding.
  double chord = Length(b - a);
  if (chord > 0 && std::fabs(Cross(b - a, c - a)) <= 2 * tolerance * chord * (1 + 1e-9)) {
    line(a, b);
    return;
  }
  Point dd = c * 2 - a - b;
  double u0 = Dot(c - a, dd), u2 = Dot(b - c, dd);
  double cross = Cross(b - a, dd);
  double x0 = u0 / cross, x2 = u2 / cross;
  double scale = std::fabs(cross) / (Length(dd) * std::fabs(x2 - x0));
  double a0 = ParabolaIntegral(x0), a2 = ParabolaIntegral(x2);
  double count = 0.5 * std::fabs(a2 - a0) * std::sqrt(scale / tolerance);
  if (!std::isfinite(count) || std::fabs(cross) < 1e-9) {  // (nearly) straight
    line(a, b);
    return;
  }
  int n = count < 256 ? std::max(int(std::ceil(count)), 1) : 256;
  double v0 = ParabolaInverseIntegral(a0), v2 = ParabolaInverseIntegral(a2);
  auto t_of = [&](int i) { return i >= n ? 1.0 : (ParabolaInverseIntegral(a0 + (a2 - a0) * i / n) - v0) / (v2 - v0); };
  Point prev = a;
  double t_prev = 0, t = n > 1 ? t_of(1) : 1.0;
  for (int i = 1; i <= n; ++i) {
    Point p = b;
    const double t_next = i < n ? t_of(i + 1) : 1.0;
    if (i < n) {
      double u = 1 - t;
      p = {u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
      if (centred) {
        // A piece over dt strays dd dt^2 / 4 from the curve at its middle, towards
        // the control point; each end goes half of that out, the mean of its two
        // pieces' halves.
        const double dl = t - t_prev, dr = t_next - t;
        p = p + dd * ((dl * dl + dr * dr) / 16);
      }
    }
    line(prev, p);
    prev = p;
    t_prev = t;
    t = t_next;
  }
}

}  // namespace swf
