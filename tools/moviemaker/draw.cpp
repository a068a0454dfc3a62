#include "draw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mm {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwipsPerPixel = 20;
constexpr double kGradientHalf = 16384;  // the gradient square spans -16384..16384 twips

double Radians(double degrees) { return degrees * kPi / 180; }

// The grid is 0.05 pixels, with halves rounded away from zero.
swf::Twips ToTwips(double pixels) { return swf::Twips(std::lround(pixels * kTwipsPerPixel)); }

// Clamps before narrowing, so 300 becomes 255 and does not wrap to 44.
uint8_t Channel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Grows a twips rectangle over points, stroke half-widths included.
struct Bounds {
  swf::Rect rect;
  // The first point replaces the rectangle instead of extending it. Otherwise a shape spanning 100
  // to 200 would get bounds that reach back to 0.
  bool empty = true;
  void Add(swf::Twips x, swf::Twips y, swf::Twips pad) {
    if (empty) {
      rect = {x - pad, x + pad, y - pad, y + pad};
      empty = false;
      return;
    }
    rect.xmin = std::min(rect.xmin, x - pad);
    rect.xmax = std::max(rect.xmax, x + pad);
    rect.ymin = std::min(rect.ymin, y - pad);
    rect.ymax = std::max(rect.ymax, y + pad);
  }
};

struct TwipPoint {
  swf::Twips x, y;
};
TwipPoint Round(Point p) { return {ToTwips(p.x), ToTwips(p.y)}; }

// Emits a path's edges from rounded absolute points, so that rounding never drifts
// and closed subpaths close exactly. `first_style` goes on the first move.
void EmitPath(const Path& path, swf::ShapeRecord first_style, std::vector<swf::ShapeRecord>& out,
              Bounds& bounds, swf::Twips pad) {
  // Edges are differences between rounded points. For x at 0, 0.33 and 0.66 pixels the points are
  // 0, 7 and 13 twips and the edges 7 and 6; rounding the steps themselves would give 7 and 7 and
  // end at 14.
  TwipPoint pen{0, 0};
  bool styled = false;
  for (const Path::Segment& s : path.segments()) {
    TwipPoint to = Round(s.to);
    if (s.kind == Path::Segment::Move) {
      // Later subpaths get a bare move, which leaves the chosen styles in force.
      swf::ShapeRecord move = styled ? swf::ShapeRecord{} : first_style;
      move.has_move = true;
      // Moves are absolute, while the lines and curves below are relative to the pen.
      move.move_x = to.x;
      move.move_y = to.y;
      out.push_back(move);
      styled = true;
    } else if (s.kind == Path::Segment::Line) {
      // Zero-length lines arise when Close or ArcTo joins a point where the pen already stands.
      // They draw nothing.
      if (to.x == pen.x && to.y == pen.y) continue;
      out.push_back(swf::ShapeRecord::Line(to.x - pen.x, to.y - pen.y));
    } else {
      TwipPoint c = Round(s.control);
      // The control point is relative to the pen, the end point relative to the control point.
      out.push_back(swf::ShapeRecord::Curve(c.x - pen.x, c.y - pen.y, to.x - c.x, to.y - c.y));
      // A quadratic curve stays inside the triangle of its points, so including the control point
      // may enlarge the bounds but cannot cut the curve.
      bounds.Add(c.x, c.y, pad);
    }
    bounds.Add(to.x, to.y, pad);
    pen = to;
  }
}

// Start and end edges for a morph: the same kinds in both, lines turned into curves
// where the other side curves.
void EmitMorphPaths(const Path& start, const Path& end, uint32_t fill, swf::DefineMorphShape& m, Bounds& sb,
                    Bounds& eb) {
  const auto& a = start.segments();
  const auto& b = end.segments();
  if (a.size() != b.size()) throw std::logic_error("morph paths differ in length");
  TwipPoint pa{0, 0}, pb{0, 0};
  for (size_t i = 0; i < a.size(); ++i) {
    // Moves must pair with moves, or the two sides would split into subpaths at different places.
    if ((a[i].kind == Path::Segment::Move) != (b[i].kind == Path::Segment::Move))
      throw std::logic_error("morph paths differ in their subpaths");
    TwipPoint ta = Round(a[i].to), tb = Round(b[i].to);
    if (a[i].kind == Path::Segment::Move) {
      swf::ShapeRecord ms = swf::ShapeRecord::MoveTo(ta.x, ta.y);
      // Only the first move selects the fill, and only on the start side; the end side's moves
      // carry positions alone.
      if (i == 0) {
        ms.has_fill1 = true;
        ms.fill1 = fill;
        ms.has_fill0 = ms.has_line = true;  // none
      }
      m.start_records.push_back(ms);
      m.end_records.push_back(swf::ShapeRecord::MoveTo(tb.x, tb.y));
    } else if (a[i].kind == Path::Segment::Line && b[i].kind == Path::Segment::Line) {
      // Zero-length lines are kept here, unlike in EmitPath: dropping one from one side would
      // break the pairing with the other.
      m.start_records.push_back(swf::ShapeRecord::Line(ta.x - pa.x, ta.y - pa.y));
      m.end_records.push_back(swf::ShapeRecord::Line(tb.x - pb.x, tb.y - pb.y));
    } else {
      auto control = [](const Path::Segment& s, TwipPoint from, TwipPoint to) {
        // A line becomes a curve whose control point is its midpoint, which keeps it straight. The
        // division drops half twips, but the end stays exact: from 0 to 101 the control is 50 and
        // the steps are 50 and 51.
        return s.kind == Path::Segment::Quad ? Round(s.control) : TwipPoint{(from.x + to.x) / 2, (from.y + to.y) / 2};
      };
      TwipPoint ca = control(a[i], pa, ta), cb = control(b[i], pb, tb);
      m.start_records.push_back(swf::ShapeRecord::Curve(ca.x - pa.x, ca.y - pa.y, ta.x - ca.x, ta.y - ca.y));
      m.end_records.push_back(swf::ShapeRecord::Curve(cb.x - pb.x, cb.y - pb.y, tb.x - cb.x, tb.y - cb.y));
      sb.Add(ca.x, ca.y, 0);
      eb.Add(cb.x, cb.y, 0);
    }
    sb.Add(ta.x, ta.y, 0);
    eb.Add(tb.x, tb.y, 0);
    pa = ta;
    pb = tb;
  }
}

}  // namespace

Point Polar(double radius, double degrees) {
  return {radius * std::cos(Radians(degrees)), radius * std::sin(Radians(degrees))};
}

Affine Place(Point at, double degrees, double sx, double sy) {
  return Affine::Translate(at) * Affine::Rotate(degrees) * Affine::Scale(sx, sy);
}

swf::Matrix ToMatrix(const Affine& t) {
  auto fixed = [](double v) { return int32_t(std::lround(v * 65536)); };
  swf::Matrix m;
  m.sx = fixed(t.a);
  m.r0 = fixed(t.b);
  m.r1 = fixed(t.c);
  m.sy = fixed(t.d);
  m.tx = ToTwips(t.tx);
  m.ty = ToTwips(t.ty);
  return m;
}

swf::Rgba Rgb(uint32_t rgb, uint8_t alpha) {
  return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
}

swf::Rgba Mix(swf::Rgba a, swf::Rgba b, double t) {
  // The subtraction happens in int, so falling values work: 200 to 100 at 0.25 gives 175.
  auto mix = [t](uint8_t x, uint8_t y) { return Channel(x + (y - x) * t); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

swf::Rgba WithAlpha(swf::Rgba c, double alpha) {
  c.a = Channel(alpha * 255);
  return c;
}

Path& Path::MoveTo(Point p) {
  segments_.push_back({Segment::Move, {}, p});
  start_ = pen_ = p;
  return *this;
}

Path& Path::LineTo(Point p) {
  segments_.push_back({Segment::Line, {}, p});
  pen_ = p;
  return *this;
}

Path& Path::QuadTo(Point control, Point p) {
  segments_.push_back({Segment::Quad, control, p});
  pen_ = p;
  return *this;
}

Path& Path::Close() { return LineTo(start_); }

Path& Path::ArcTo(Point centre, double rx, double ry, double start, double sweep) {
  auto at = [&](double deg) { return Point{centre.x + rx * std::cos(Radians(deg)), centre.y + ry * std::sin(Radians(deg))}; };
  if (segments_.empty()) MoveTo(at(start));
  else LineTo(at(start));
  int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / 45 - 1e-9)));
  double step = sweep / pieces;
  double stretch = 1 / std::cos(Radians(step / 2));  // the control point lies outside the arc
  for (int i = 0; i < pieces; ++i) {
    double mid = start + step * (i + 0.5);
    Point control{centre.x + rx * stretch * std::cos(Radians(mid)), centre.y + ry * stretch * std::sin(Radians(mid))};
    QuadTo(control, at(start + step * (i + 1)));
  }
  return *this;
}

Path& Path::Ellipse(Point centre, double rx, double ry) {
  Path arc;
  arc.ArcTo(centre, rx, ry, 0, 360);
  return Append(arc);
}

Path& Path::Polygon(const std::vector<Point>& points) {
  if (points.empty()) return *this;
  MoveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i]);
  return Close();
}

Path& Path::Rect(double x, double y, double w, double h) { return Polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}); }

Path& Path::RoundRect(double x, double y, double w, double h, double r) {
  Path p;
  // Goes clockwise from the top right corner. ArcTo's joining lines form the right, bottom and
  // left sides, and Close draws the top.
  p.ArcTo({x + w - r, y + r}, r, r, -90, 90);
  p.ArcTo({x + w - r, y + h - r}, r, r, 0, 90);
  p.ArcTo({x + r, y + h - r}, r, r, 90, 90);
  p.ArcTo({x + r, y + r}, r, r, 180, 90);
  return Append(p.Close());
}

Path Leaf(Point base, double degrees, double length, double width, const LeafCut& cut) {
  Point u = Polar(1, degrees), n{-u.y, u.x};
  auto at = [&](double a, double c) { return base + u * a + n * c; };
  Path p;
  p.MoveTo(at(0, 0));
  p.QuadTo(at(length * cut.bulge_at, width), at(length * cut.shoulder_at, width * cut.shoulder));
  p.QuadTo(at(length * cut.tip, 0), at(length * cut.shoulder_at, -width * cut.shoulder));
  p.QuadTo(at(length * cut.bulge_at, -width), at(0, 0));
  return p;
}

Path& Path::Star(Point centre, int points, double outer, double inner, double degrees) {
  std::vector<Point> corners;
  for (int i = 0; i < points * 2; ++i)
    corners.push_back(centre + Polar(i % 2 ? inner : outer, degrees + 180.0 * i / points));
  return Polygon(corners);
}

Path& Path::Blob(const std::vector<Point>& points) {
  size_t n = points.size();
  if (n < 3) return Polygon(points);
  MoveTo(Lerp(points[n - 1], points[0], 0.5));
  for (size_t i = 0; i < n; ++i) QuadTo(points[i], Lerp(points[i], points[(i + 1) % n], 0.5));
  return *this;
}

Path& Path::Append(const Path& other) {
  segments_.insert(segments_.end(), other.segments_.begin(), other.segments_.end());
  // Taking over the other path's position makes a following Close act on its last subpath.
  start_ = other.start_;
  pen_ = other.pen_;
  return *this;
}

Path Path::Transformed(const Affine& t) const {
  Path out = *this;
  for (Segment& s : out.segments_) {
    s.control = t.Apply(s.control);
    s.to = t.Apply(s.to);
  }
  out.start_ = t.Apply(start_);
  out.pen_ = t.Apply(pen_);
  return out;
}

Paint Paint::Linear(Point from, Point to, std::vector<Stop> stops) {
  Point d = to - from;
  double half = std::hypot(d.x, d.y) / 2;
  Paint p;
  p.type_ = swf::FillType::LinearGradient;
  p.space_ = Place(Lerp(from, to, 0.5), std::atan2(d.y, d.x) * 180 / kPi, half, half);
  p.stops_ = std::move(stops);
  return p;
}

Paint Paint::Radial(Point centre, double radius, std::vector<Stop> stops) {
  return RadialEllipse(centre, radius, radius, 0, std::move(stops));
}

Paint Paint::RadialEllipse(Point centre, double rx, double ry, double degrees, std::vector<Stop> stops) {
  Paint p;
  p.type_ = swf::FillType::RadialGradient;
  p.space_ = Place(centre, degrees, rx, ry);
  p.stops_ = std::move(stops);
  return p;
}

Paint Paint::Transformed(const Affine& t) const {
  Paint p = *this;
  p.space_ = t * space_;
  return p;
}

swf::FillStyle Paint::ToFill() const {
  swf::FillStyle f;
  f.type = type_;
  if (type_ == swf::FillType::Solid) {
    f.color = color_;
    return f;
  }
  // Gradient twips to shape twips: pixels per unit of the square, times 20 / 16384.
  Affine twips = Affine::Scale(kTwipsPerPixel) * space_ * Affine::Scale(1 / kGradientHalf);
  twips.tx /= kTwipsPerPixel;  // ToMatrix takes the translation in pixels
  twips.ty /= kTwipsPerPixel;
  f.matrix = ToMatrix(twips);
  for (const Stop& s : stops_) f.gradient.records.push_back({Channel(s.at * 255), s.color});
  return f;
}

Drawing& Drawing::Glow(Point centre, double rx, double ry, std::vector<Stop> stops) {
  Path p;
  p.Ellipse(centre, rx, ry);
  return Fill(p, Paint::RadialEllipse(centre, rx, ry, 0, std::move(stops)));
}

Drawing& Drawing::Fill(const Path& path, const Paint& paint) {
  layers_.push_back({path, true, false, paint, {}});
  return *this;
}

Drawing& Drawing::Stroke(const Path& path, const Pen& pen) {
  // The paint is a placeholder: Build ignores it when the layer is not filled.
  layers_.push_back({path, false, true, Paint{swf::Rgba{}}, pen});
  return *this;
}

Drawing& Drawing::FillStroke(const Path& path, const Paint& paint, const Pen& pen) {
  layers_.push_back({path, true, true, paint, pen});
  return *this;
}

Drawing& Drawing::Add(const Drawing& other, const Affine& t) {
  for (Layer layer : other.layers_) {
    layer.path = layer.path.Transformed(t);
    layer.paint = layer.paint.Transformed(t);
    layers_.push_back(layer);
  }
  return *this;
}

swf::DefineShape Drawing::Build(uint16_t id) const {
  swf::DefineShape shape;
  shape.id = id;
  shape.version = 3;
  Bounds bounds;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const Layer& layer = layers_[i];
    std::vector<swf::FillStyle> fills;
    std::vector<swf::LineStyle> lines;
    if (layer.filled) fills.push_back(layer.paint.ToFill());
    if (layer.stroked) {
      swf::LineStyle line;
      // At least one twip, so a very thin pen does not round to width 0.
      line.width = uint16_t(std::max(1L, std::lround(layer.pen.width * kTwipsPerPixel)));
      line.color = layer.pen.color;
      lines.push_back(line);
    }
    // The first layer uses the shape's own style arrays; each later one brings its own.
    swf::ShapeRecord style;
    if (i == 0) {
      shape.shape.fills = fills;
      shape.shape.lines = lines;
    } else {
      style.has_new_styles = true;
      style.new_fills = fills;
      style.new_lines = lines;
    }
    // Both flags are set even for an unused style, as index 0 switches it off. Indices are 1-based
    // and start again with each layer's own arrays, so 1 is right for every layer.
    style.has_fill1 = style.has_line = true;
    style.fill1 = layer.filled ? 1 : 0;
    style.line = layer.stroked ? 1 : 0;
    // Half the stroke lies on either side of the path: 3 pixels wide pads by 30 twips.
    swf::Twips pad = layer.stroked ? ToTwips(layer.pen.width / 2) : 0;
    EmitPath(layer.path, style, shape.shape.records, bounds, pad);
  }
  shape.bounds = bounds.rect;
  return shape;
}

Morph& Morph::Fill(const Path& start, const Path& end, const Paint& start_paint, const Paint& end_paint) {
  layers_.push_back({start, end, start_paint, end_paint});
  return *this;
}

swf::DefineMorphShape Morph::Build(uint16_t id) const {
  swf::DefineMorphShape m;
  m.id = id;
  Bounds start_bounds, end_bounds;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const Layer& layer = layers_[i];
    swf::FillStyle a = layer.start_paint.ToFill(), b = layer.end_paint.ToFill();
    // Start and end fills blend stop by stop, so type and number of stops must agree.
    if (a.type != b.type || a.gradient.records.size() != b.gradient.records.size())
      throw std::logic_error("morph paints must be of one kind");
    m.fills.push_back({a, b});
    // All morph layers share one fill list, so layer i selects fill i + 1, and 0 stays free for
    // none.
    EmitMorphPaths(layer.start, layer.end, uint32_t(i + 1), m, start_bounds, end_bounds);
  }
  m.start_bounds = start_bounds.rect;
  m.end_bounds = end_bounds.rect;
  return m;
}

}  // namespace mm
