#include "render/stroker.h"

#include <algorithm>
#include <cmath>

namespace swf {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The outline of one stroke as closed contours, transformed to pixels as they are
// built, and handed to the rasterizer all with one orientation (the contours of one
// stroke keep their orientation to each other: a closed path's inner contour runs
// against its outer one).
class Outline {
 public:
  // `pixels` and `ends` are working space, left empty.
  // `step` is the angle between points on an arc, `cos_step` and `sin_step` its cosine
  // and sine.
  Outline(Rasterizer& r, const Affine& m, double cos_step, double sin_step, std::vector<Point>& pixels,
          std::vector<size_t>& ends)
      : raster_(r), m_(m), cos_(cos_step), sin_(sin_step), pixels_(pixels), ends_(ends) {
    pixels_.clear();
    ends_.clear();
  }

  void To(Point p) { pixels_.push_back(m_.Apply(p)); }
  void EndContour() {
    if (pixels_.size() > (ends_.empty() ? 0 : ends_.back())) ends_.push_back(pixels_.size());
  }

  // Points on the arc about c from c + from to c + to (vectors of one length),
  // turning from y towards x (clockwise on screen), one step apart, each more than a
  // step short of `to`: the caller adds c + to.
  void Arc(Point c, Point from, Point to) {
    const double limit = cos_ * Dot(from, from);
    Point v = from;
    for (int i = 0; i < 1024 && Dot(v, to) < limit; ++i) {
      v = {v.x * cos_ + v.y * sin_, v.y * cos_ - v.x * sin_};
      if (Dot(v, to) >= limit) break;
      To(c + v);
    }
  }

  // All contours to the rasterizer.
  void Flush() {
    EndContour();
    double area = 0;
    size_t begin = 0;
    for (size_t end : ends_) {
      for (size_t i = begin; i < end; ++i) area += Cross(pixels_[i], pixels_[i + 1 < end ? i + 1 : begin]);
      begin = end;
    }
    if (area == 0) return;
    begin = 0;
    for (size_t end : ends_) {
      for (size_t i = begin; i < end; ++i) {
        const Point& p = pixels_[i];
        const Point& q = pixels_[i + 1 < end ? i + 1 : begin];
        if (area > 0)
          raster_.AddLine(p, q);
        else
          raster_.AddLine(q, p);
      }
      begin = end;
    }
  }

 private:
  Rasterizer& raster_;
  Affine m_;
  double cos_, sin_;
  std::vector<Point>& pixels_;
  std::vector<size_t>& ends_;
};

Point Normal(Point d, double h) { return {-d.y * h, d.x * h}; }

// The left side of the polyline's segments, from `first` to `last` (indexes into `p`,
// taken modulo its size for a closed one), with the joins between them: on the
// outer side of a turn the join's own shape, on the inner side a detour through the
// vertex that the neighbouring segments cover.
class SideBuilder {
 public:
  SideBuilder(Outline& out, const StrokeStyle& s, double h) : out_(out), s_(s), h_(h) {}

  void Join(Point v, Point d1, Point d2) {
    const Point n1 = Normal(d1, h_), n2 = Normal(d2, h_);
    const double cross = Cross(d1, d2), dot = Dot(d1, d2);
    out_.To(v + n1);
    if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on: v + n2 is v + n1
    if (cross > 0) {  // turning towards this side: it is the inner one
      out_.To(v);
    } else if (s_.join == JoinStyle::Round) {
      out_.Arc(v, n1, n2);
    } else if (s_.join == JoinStyle::Miter) {
      double cos_half = std::sqrt(std::max(0.0, (1 + dot) / 2));
      Point mid = n1 + n2;
      double len = Length(mid);
      if (cos_half > 1e-9 && 1 / cos_half <= s_.miter_limit && len > 1e-12) out_.To(v + mid * (h_ / cos_half / len));
    }
    out_.To(v + n2);
  }

  // From p + Normal(d) to p - Normal(d), around the end p facing `d`.
  void Cap(Point p, Point d, CapStyle cap) {
    const Point n = Normal(d, h_);
    out_.To(p + n);
    if (cap == CapStyle::Round) {
      out_.Arc(p, n, n * -1);
    } else if (cap == CapStyle::Square) {
      out_.To(p + n + d * h_);
      out_.To(p - n + d * h_);
    }
    out_.To(p - n);
  }

 private:
  Outline& out_;
  const StrokeStyle& s_;
  double h_;
};

}  // namespace

void Stroker::Add(Rasterizer& raster, const std::vector<Point>& points, bool closed, const StrokeStyle& style,
                  const Affine& to_pixels) {
  double h = style.width / 2;
  if (!(h > 0) || !std::isfinite(h)) return;
  // Drop repeated points: they carry no direction.
  std::vector<Point>& pts = points_;
  pts.clear();
  for (Point p : points)
    if (pts.empty() || Length(p - pts.back()) > 1e-9) pts.push_back(p);
  if (pts.empty()) return;
  // Enough steps around a round join or cap that no side strays more than a
  // hundredth of a pixel from the arc, for its radius in pixels (the half width
  // times the transform's larger singular value).
  const Affine& m = to_pixels;
  double p = m.a * m.a + m.b * m.b, q = m.c * m.c + m.d * m.d, r2 = m.a * m.c + m.b * m.d;
  double radius = h * std::sqrt((p + q) / 2 + std::sqrt((p - q) * (p - q) / 4 + r2 * r2));
  if (radius != radius_) {
    double sides = radius > 0.01 ? std::ceil(kPi / std::acos(std::max(-1.0, 1 - 0.01 / radius))) : 8;
    double step = 2 * kPi / (sides < 512 ? std::max(sides, 8.0) : 512.0);
    cos_step_ = std::cos(step);
    sin_step_ = std::sin(step);
    radius_ = radius;
  }
  Outline out(raster, to_pixels, cos_step_, sin_step_, pixels_, contour_ends_);
  SideBuilder side(out, style, h);
  if (pts.size() < 2) {  // a dot: its cap all round
    if (style.start_cap == CapStyle::None) return;
    side.Cap(pts[0], {1, 0}, style.start_cap);
    side.Cap(pts[0], {-1, 0}, style.start_cap);
    out.Flush();
    return;
  }
  if (closed && pts.size() > 2 && Length(pts.front() - pts.back()) <= 1e-9) pts.pop_back();
  closed = closed && pts.size() > 2;
  const size_t n = pts.size();
  std::vector<Point>& dirs = directions_;
  dirs.resize(closed ? n : n - 1);
  for (size_t i = 0; i < dirs.size(); ++i) {
    Point d = pts[(i + 1) % n] - pts[i];
    dirs[i] = d * (1 / Length(d));
  }
  const size_t segments = dirs.size();
  if (closed) {
    // Two contours: the left side forward and the right side backward.
    for (size_t i = 0; i < n; ++i) side.Join(pts[i], dirs[(i + segments - 1) % segments], dirs[i]);
    out.EndContour();
    for (size_t i = n; i-- > 0;) side.Join(pts[i], dirs[i] * -1, dirs[(i + segments - 1) % segments] * -1);
    out.Flush();
    return;
  }
  // One contour: left side, end cap, right side back, start cap.
  out.To(pts[0] + Normal(dirs[0], h));
  for (size_t i = 1; i + 1 < n; ++i) side.Join(pts[i], dirs[i - 1], dirs[i]);
  side.Cap(pts[n - 1], dirs[segments - 1], style.end_cap);
  for (size_t i = n - 1; i-- > 1;) side.Join(pts[i], dirs[i] * -1, dirs[i - 1] * -1);
  out.To(pts[0] - Normal(dirs[0], h));
  side.Cap(pts[0], dirs[0] * -1, style.start_cap);
  out.Flush();
}

}  // namespace swf
