// Drawing in pixel units: paths, paints and the shapes they make.
//
// A Drawing is a stack of layers (each a filled and/or stroked path) that becomes one
// DefineShape3; later layers draw over earlier ones. The subpaths of one layer fill
// even-odd (a circle inside a circle makes a ring), so shapes that overlap and should
// not cut holes go into layers of their own. A Morph pairs a start and an end
// path per layer and becomes a DefineMorphShape; the player blends them by ratio.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/types.h"

namespace mm {

struct Vec {
  double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
Vec Lerp(Vec a, Vec b, double t);
Vec Polar(double radius, double degrees);  // y grows downwards, angles clockwise

// An affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty. `A * B` applies B first.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static Transform Translate(double x, double y);
  static Transform Translate(Vec v) { return Translate(v.x, v.y); }
  static Transform Scale(double sx, double sy);
  static Transform Scale(double s) { return Scale(s, s); }
  static Transform Rotate(double degrees);  // clockwise on screen
  Vec operator()(Vec p) const;
};
Transform operator*(const Transform& outer, const Transform& inner);
// Translation, rotation and scale in the usual order: scale, then rotate, then move.
Transform Place(Vec at, double degrees, double sx, double sy);
// The same with one scale for both directions.
inline Transform Place(Vec at, double degrees = 0, double scale = 1) { return Place(at, degrees, scale, scale); }
// The SWF matrix of a pixel transform (translation in twips).
swf::Matrix ToMatrix(const Transform& t);

// Colours: Rgb(0xRRGGBB) and Rgb(0xRRGGBB, alpha).
swf::Rgba Rgb(uint32_t rgb, uint8_t alpha = 255);
swf::Rgba Mix(swf::Rgba a, swf::Rgba b, double t);
swf::Rgba WithAlpha(swf::Rgba c, double alpha);  // alpha 0..1

// Subpaths of straight and quadratic segments. Builders return *this for chaining.
class Path {
 public:
  struct Segment {
    enum Kind { Move, Line, Quad } kind;
    Vec control, to;
  };

  Path& MoveTo(Vec p);
  Path& LineTo(Vec p);
  Path& QuadTo(Vec control, Vec p);
  Path& Close();  // back to the subpath's start
  // An elliptic arc around `centre` from `start` degrees sweeping `sweep` degrees,
  // in quadratic pieces of at most 45 degrees; joins the current point with a line.
  Path& ArcTo(Vec centre, double rx, double ry, double start, double sweep);

  // Closed figures, each its own subpath.
  Path& Circle(Vec centre, double r) { return Ellipse(centre, r, r); }
  Path& Ellipse(Vec centre, double rx, double ry);
  Path& Polygon(const std::vector<Vec>& points);
  Path& Rect(double x, double y, double w, double h);
  Path& RoundRect(double x, double y, double w, double h, double r);
  Path& Star(Vec centre, int points, double outer, double inner, double degrees = -90);
  // A smooth closed curve through `points` (quadratic pieces between midpoints).
  Path& Blob(const std::vector<Vec>& points);

  Path& Append(const Path& other);
  Path Transformed(const Transform& t) const;
  const std::vector<Segment>& segments() const { return segments_; }
  bool empty() const { return segments_.empty(); }

 private:
  std::vector<Segment> segments_;
  Vec start_, pen_;
};

// The proportions of a leaf: its sides curve out towards full width at `bulge_at`
// of the length, pass `shoulder` of the width at `shoulder_at`, and meet in a round
// tip that reaches towards `tip` of the length.
struct LeafCut {
  double bulge_at, shoulder_at, shoulder, tip;
};
// A leaf, petal or feather from `base` along `degrees`, rounded at the tip.
Path Leaf(Vec base, double degrees, double length, double width, const LeafCut& cut);

struct Stop {
  double at;  // 0..1
  swf::Rgba color;
};

// A fill: solid, or a gradient placed in pixel space.
class Paint {
 public:
  Paint(swf::Rgba color) : color_(color) {}  // NOLINT: a colour is a paint
  static Paint Linear(Vec from, Vec to, std::vector<Stop> stops);
  static Paint Radial(Vec centre, double radius, std::vector<Stop> stops);
  // A radial gradient squashed to rx x ry and turned by `degrees`.
  static Paint RadialEllipse(Vec centre, double rx, double ry, double degrees, std::vector<Stop> stops);
  Paint Transformed(const Transform& t) const;
  swf::FillStyle ToFill() const;

 private:
  Paint() = default;
  swf::FillType type_ = swf::FillType::Solid;
  swf::Rgba color_;
  Transform space_;  // the gradient square -1..1 to pixels
  std::vector<Stop> stops_;
};

struct Pen {
  double width = 1;  // pixels
  swf::Rgba color;
};

class Drawing {
 public:
  Drawing& Fill(const Path& path, const Paint& paint);
  Drawing& Stroke(const Path& path, const Pen& pen);
  Drawing& FillStroke(const Path& path, const Paint& paint, const Pen& pen);
  // A soft round glow: a circle or an ellipse filled with a radial gradient that
  // fits it, from stop 0 at the centre to the last stop at the rim.
  Drawing& Glow(Vec centre, double r, std::vector<Stop> stops) { return Glow(centre, r, r, std::move(stops)); }
  Drawing& Glow(Vec centre, double rx, double ry, std::vector<Stop> stops);
  // Every layer of `other`, mapped by `t`, over this drawing's layers.
  Drawing& Add(const Drawing& other, const Transform& t = {});
  swf::DefineShape Build(uint16_t id) const;

 private:
  struct Layer {
    Path path;
    bool filled = false, stroked = false;
    Paint paint{swf::Rgba{}};
    Pen pen;
  };
  std::vector<Layer> layers_;
};

// Start and end paths must have the same subpaths with the same number of segments
// (a line may pair with a curve). Its layers share one shape: keep them apart.
class Morph {
 public:
  Morph& Fill(const Path& start, const Path& end, const Paint& start_paint, const Paint& end_paint);
  Morph& Fill(const Path& start, const Path& end, const Paint& paint) { return Fill(start, end, paint, paint); }
  swf::DefineMorphShape Build(uint16_t id) const;

 private:
  struct Layer {
    Path start, end;
    Paint start_paint, end_paint;
  };
  std::vector<Layer> layers_;
};

}  // namespace mm
