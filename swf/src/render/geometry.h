// Points, affine transforms and edges in doubles, as drawing needs them.
#pragma once

#include <cmath>

#include "swf/types.h"

namespace swf {

struct Point {
  double x = 0, y = 0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double Length(Point a) { return std::sqrt(Dot(a, a)); }
inline Point Lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine From(const Matrix& m) {
    return {m.sx / 65536.0, m.r0 / 65536.0, m.r1 / 65536.0, m.sy / 65536.0, double(m.tx), double(m.ty)};
  }
  Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform after `inner`: Apply(inner.Apply(p)).
  Affine Then(const Affine& inner) const {
    return {a * inner.a + c * inner.b,       b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,       b * inner.c + d * inner.d,
            a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  double Determinant() const { return a * d - b * c; }
  bool IsFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
           std::isfinite(ty);
  }
  // The inverse, or false when the transform is (nearly) singular.
  bool Invert(Affine& out) const {
    double det = Determinant();
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    double id = 1.0 / det;
    out.a = d * id;
    out.b = -b * id;
    out.c = -c * id;
    out.d = a * id;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return out.IsFinite();
  }
};

// A straight edge (a to b) or a quadratic curve (a, control, b).
struct Edge {
  Point a, control, b;
  bool curve = false;
};

// Calls `line(p, q)` for the straight pieces of `e` after transforming it by `m`;
// curves are split so that no piece strays more than about a tenth of a pixel.
template <class LineFn>
void FlattenEdge(const Edge& e, const Affine& m, LineFn&& line) {
  Point a = m.Apply(e.a), b = m.Apply(e.b);
  if (!e.curve) {
    line(a, b);
    return;
  }
  Point c = m.Apply(e.control);
  Point dd = a - c * 2 + b;
  double deviation = Length(dd);  // 8 * n^2 * error for n pieces
  int n = int(std::ceil(std::sqrt(deviation / 0.8)));
  n = n < 1 ? 1 : (n > 64 ? 64 : n);
  Point prev = a;
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    Point p = i == n ? b : Point{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
    line(prev, p);
    prev = p;
  }
}

}  // namespace swf
