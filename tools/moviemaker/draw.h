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

#include "swf/geometry.h"
#include "swf/types.h"

namespace mm {

// Pixels: the renderer's points and transforms, y growing downwards.
using swf::Affine;
using swf::Point;
Point Polar(double radius, double degrees);  // angles clockwise

// Translation, rotation and scale in the usual order: scale, then rotate, then move.
Affine Place(Point at, double degrees, double sx, double sy);
// The same with one scale for both directions.
inline Affine Place(Point at, double degrees = 0, double scale = 1) { return Place(at, degrees, scale, scale); }
// The SWF matrix of a pixel transform (translation in twips).
swf::Matrix ToMatrix(const Affine& t);

// Colours: Rgb(0xRRGGBB) and Rgb(0xRRGGBB, alpha).
swf::Rgba Rgb(uint32_t rgb, uint8_t alpha = 255);
swf::Rgba Mix(swf::Rgba a, swf::Rgba b, double t);
swf::Rgba WithAlpha(swf::Rgba c, double alpha);  // alpha 0..1

// Subpaths of straight and quadratic segments. Builders return *this for chaining.
class Path {
 public:
  struct Segment {
    enum Kind { Move, Line, Quad } kind;
    Point control, to;
  };

  Path& MoveTo(Point p);
  Path& LineTo(Point p);
  Path& QuadTo(Point control, Point p);
  Path& Close();  // back to the subpath's start
  // An elliptic arc around `centre` from `start` degrees sweeping `sweep` degrees,
  // in quadratic pieces of at most 45 degrees; joins the current point with a line.
  Path& ArcTo(Point centre, double rx, double ry, double start, double sweep);

  // Closed figures, each its own subpath.
  Path& Circle(Point centre, double r) { return Ellipse(centre, r, r); }
  Path& Ellipse(Point centre, double rx, double ry);
  Path& Polygon(const std::vector<Point>& points);
  Path& Rect(double x, double y, double w, double h);
  Path& RoundRect(double x, double y, double w, double h, double r);
  Path& Star(Point centre, int points, double outer, double inner, double degrees = -90);
  // A smooth closed curve through `points` (quadratic pieces between midpoints).
  Path& Blob(const std::vector<Point>& points);

  Path& Append(const Path& other);
  Path Transformed(const Affine& t) const;
  const std::vector<Segment>& segments() const { return segments_; }
  bool empty() const { return segments_.empty(); }

 private:
  std::vector<Segment> segments_;
  Point start_, pen_;
};

// The proportions of a leaf: its sides curve out towards full width at `bulge_at`
// of the length, pass `shoulder` of the width at `shoulder_at`, and meet in a round
// tip that reaches towards `tip` of the length.
struct LeafCut {
  double bulge_at, shoulder_at, shoulder, tip;
};
// A leaf, petal or feather from `base` along `degrees`, rounded at the tip.
Path Leaf(Point base, double degrees, double length, double width, const LeafCut& cut);

struct Stop {
  double at;  // 0..1
  swf::Rgba color;
};

// A fill: solid, or a gradient placed in pixel space.
class Paint {
 public:
  Paint(swf::Rgba color) : color_(color) {}  // NOLINT: a colour is a paint
  static Paint Linear(Point from, Point to, std::vector<Stop> stops);
  static Paint Radial(Point centre, double radius, std::vector<Stop> stops);
  // A radial gradient squashed to rx x ry and turned by `degrees`.
  static Paint RadialEllipse(Point centre, double rx, double ry, double degrees, std::vector<Stop> stops);
  Paint Transformed(const Affine& t) const;
  swf::FillStyle ToFill() const;

 private:
  Paint() = default;
  swf::FillType type_ = swf::FillType::Solid;
  swf::Rgba color_;
  Affine space_;  // the gradient square -1..1 to pixels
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
  Drawing& Glow(Point centre, double r, std::vector<Stop> stops) { return Glow(centre, r, r, std::move(stops)); }
  Drawing& Glow(Point centre, double rx, double ry, std::vector<Stop> stops);
  // Every layer of `other`, mapped by `t`, over this drawing's layers.
  Drawing& Add(const Drawing& other, const Affine& t = {});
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
