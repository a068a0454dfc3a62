#include "render/stroker.h"

#include <algorithm>
#include <cmath>

namespace swf {
namespace {

constexpr double kPi = 3.14159265358979323846;

class PolygonSink {
 public:
  PolygonSink(Rasterizer& r, const Affine& m) : raster_(r), m_(m) {
    // The longest a unit length becomes in pixels: the transform's larger singular value.
    double p = m.a * m.a + m.b * m.b, q = m.c * m.c + m.d * m.d, r2 = m.a * m.c + m.b * m.d;
    stretch_ = std::sqrt((p + q) / 2 + std::sqrt((p - q) * (p - q) / 4 + r2 * r2));
  }

  // Adds a closed polygon, reversed if needed so that all polygons wind one way.
  void Add(const Point* p, int n) {
    pixels_.resize(n);
    for (int i = 0; i < n; ++i) pixels_[i] = m_.Apply(p[i]);
    const Point* q = pixels_.data();
    double area = 0;
    for (int i = 0; i < n; ++i) area += Cross(q[i], q[(i + 1) % n]);
    if (area == 0) return;
    for (int i = 0; i < n; ++i) {
      int j = (i + 1) % n;
      if (area > 0)
        raster_.AddLine(q[i], q[j]);
      else
        raster_.AddLine(q[j], q[i]);
    }
  }
  void Add(std::initializer_list<Point> pts) { Add(pts.begin(), int(pts.size())); }

  void Circle(Point c, double radius) {
    // Enough sides that no side strays more than a hundredth of a pixel from the arc.
    double r = radius * stretch_;
    double sides = r > 0.01 ? std::ceil(kPi / std::acos(std::max(-1.0, 1 - 0.01 / r))) : 8;
    int n = sides < 512 ? std::max(int(sides), 8) : 512;
    if (int(unit_.size()) != n) {  // a stroke's joins and caps share one radius
      unit_.resize(n);
      for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n;
        unit_[i] = {std::cos(a), std::sin(a)};
      }
    }
    circle_.resize(n);
    for (int i = 0; i < n; ++i) circle_[i] = {c.x + radius * unit_[i].x, c.y + radius * unit_[i].y};
    Add(circle_.data(), n);
  }

 private:
  Rasterizer& raster_;
  Affine m_;
  double stretch_ = 1;
  std::vector<Point> pixels_;
  std::vector<Point> unit_;  // the unit circle's corners for the last side count
  std::vector<Point> circle_;
};

Point Normal(Point d, double h) { return {-d.y * h, d.x * h}; }

void Cap(PolygonSink& sink, Point p, Point outward, double h, CapStyle cap) {
  if (cap == CapStyle::Round) {
    sink.Circle(p, h);
  } else if (cap == CapStyle::Square) {
    Point n = Normal(outward, h), e = outward * h;
    sink.Add({p + n, p + n + e, p - n + e, p - n});
  }
}

void Join(PolygonSink& sink, Point v, Point d1, Point d2, double h, const StrokeStyle& s) {
  double cross = Cross(d1, d2), dot = Dot(d1, d2);
  if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
  Point n1 = Normal(d1, h), n2 = Normal(d2, h);
  JoinStyle join = s.join;
  if (dot > 0.985 && join == JoinStyle::Round) join = JoinStyle::Bevel;  // nearly straight: a bevel is as good
  if (join == JoinStyle::Round) {
    sink.Circle(v, h);
    return;
  }
  double side = cross > 0 ? -1 : 1;  // the outer side of the turn
  Point o1 = n1 * side, o2 = n2 * side;
  if (join == JoinStyle::Miter) {
    double cos_half = std::sqrt(std::max(0.0, (1 + dot) / 2));
    if (cos_half > 1e-9 && 1 / cos_half <= s.miter_limit) {
      Point mid = o1 + o2;
      double len = Length(mid);
      if (len > 1e-12) {
        Point tip = v + mid * (h / cos_half / len);
        sink.Add({v, v + o1, tip, v + o2});
        return;
      }
    }
  }
  sink.Add({v, v + o1, v + o2});
}

}  // namespace

void AddStroke(Rasterizer& raster, const std::vector<Point>& points, bool closed, const StrokeStyle& style,
               const Affine& to_pixels) {
  double h = style.width / 2;
  if (!(h > 0) || !std::isfinite(h)) return;
  // Drop repeated points: they carry no direction.
  std::vector<Point> pts;
  pts.reserve(points.size());
  for (Point p : points)
    if (pts.empty() || Length(p - pts.back()) > 1e-9) pts.push_back(p);
  PolygonSink sink(raster, to_pixels);
  if (pts.size() < 2) {
    if (!pts.empty() && style.start_cap != CapStyle::None) {
      if (style.start_cap == CapStyle::Round)
        sink.Circle(pts[0], h);
      else
        sink.Add({pts[0] + Point{-h, -h}, pts[0] + Point{h, -h}, pts[0] + Point{h, h}, pts[0] + Point{-h, h}});
    }
    return;
  }
  if (closed && pts.size() > 2 && Length(pts.front() - pts.back()) <= 1e-9) pts.pop_back();
  closed = closed && pts.size() > 2;
  size_t n = pts.size();
  size_t segments = closed ? n : n - 1;
  Point first_dir, prev_dir;
  for (size_t i = 0; i < segments; ++i) {
    Point a = pts[i], b = pts[(i + 1) % n];
    Point d = (b - a) * (1 / Length(b - a));
    Point nn = Normal(d, h);
    sink.Add({a + nn, b + nn, b - nn, a - nn});
    if (i == 0)
      first_dir = d;
    else
      Join(sink, a, prev_dir, d, h, style);
    prev_dir = d;
  }
  if (closed) {
    Join(sink, pts[0], prev_dir, first_dir, h, style);
  } else {
    Cap(sink, pts[0], first_dir * -1, h, style.start_cap);
    Cap(sink, pts[n - 1], prev_dir, h, style.end_cap);
  }
}

}  // namespace swf
