#include "render/shape_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/cancel.h"

namespace swf {
namespace {

StyleGroup NewGroup(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines) {
  StyleGroup g;
  g.fills = fills;
  g.lines = lines;
  g.fill_edges.resize(fills.size());
  g.strokes.resize(lines.size());
  return g;
}

bool Same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// How many edges each fill style of each style group gets, and how many edges the
// strokes get in all, as BuildShape hands them out.
struct EdgeCounts {
  std::vector<std::vector<size_t>> fills;  // per group, per fill style
  size_t groups = 1, stroke_edges = 0, styles = 0;
};

EdgeCounts CountEdges(const Shape& shape) {
  EdgeCounts c;
  c.fills.emplace_back(shape.fills.size());
  size_t lines = shape.lines.size();
  c.styles = shape.fills.size() + lines;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  for (const ShapeRecord& r : shape.records) {
    if (r.type == ShapeRecord::Type::StyleChange) {
      if (r.has_new_styles) {
        c.fills.emplace_back(r.new_fills.size());
        lines = r.new_lines.size();
        c.styles += r.new_fills.size() + lines;
        ++c.groups;
        fill0 = fill1 = line = 0;
      }
      if (r.has_fill0) fill0 = r.fill0;
      if (r.has_fill1) fill1 = r.fill1;
      if (r.has_line) line = r.line;
      continue;
    }
    std::vector<size_t>& fills = c.fills.back();
    if (fill1 && fill1 <= fills.size()) ++fills[fill1 - 1];
    if (fill0 && fill0 <= fills.size()) ++fills[fill0 - 1];
    if (line && line <= lines) ++c.stroke_edges;
  }
  return c;
}

}  // namespace

size_t BuiltShapeBytes(const Shape& shape) {
  const EdgeCounts c = CountEdges(shape);
  size_t fill_edges = 0;
  for (const auto& group : c.fills)
    for (size_t n : group) fill_edges += n;
  // A stroke edge is in a run that may have grown to twice its need, and may be a
  // run of its own; drawn, its run becomes a polyline, copied once by the stroker
  // (a curve flattens to a few points).
  const size_t per_stroke_edge = 2 * sizeof(Edge) + sizeof(StrokePath) + 16 + 4 * sizeof(Point);
  const size_t per_style = sizeof(FillStyle) + sizeof(LineStyle) + 2 * sizeof(std::vector<Edge>);
  return sizeof(BuiltShape) + c.groups * sizeof(StyleGroup) + c.styles * per_style + fill_edges * sizeof(Edge) +
         c.stroke_edges * per_stroke_edge;
}

size_t BuiltShapeBytes(const DefineMorphShape& morph) {
  Shape start;  // styles and records as the in-between has them
  start.fills.resize(morph.fills.size());
  start.lines.resize(morph.lines.size());
  start.records = morph.start_records;
  return BuiltShapeBytes(start) + morph.start_records.size() * sizeof(ShapeRecord);
}

namespace {

// A fill closes when every point its edges pass through is left as often as it is
// reached: then its edges make loops and every row's winding comes back to zero.
// Counted without memory: each point's hash is added where an edge leaves it and
// taken away where one reaches it, so the sum is zero for loops, and for anything
// else all but never.
uint64_t PointHash(Point p) {
  uint64_t x, y;
  std::memcpy(&x, &p.x, sizeof x);
  std::memcpy(&y, &p.y, sizeof y);
  uint64_t h = x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

bool FillCloses(const std::vector<Edge>& edges) {
  uint64_t balance = 0;
  for (const Edge& e : edges) balance += PointHash(e.a) - PointHash(e.b);
  return balance == 0;
}

}  // namespace

ShapeExtent MeasureExtent(const BuiltShape& shape) {
  ShapeExtent x;
  bool any = false;
  auto add = [&](Point p) {
    if (!any) {
      x.x0 = x.x1 = p.x, x.y0 = x.y1 = p.y, any = true;
      return;
    }
    x.x0 = std::min(x.x0, p.x), x.x1 = std::max(x.x1, p.x);
    x.y0 = std::min(x.y0, p.y), x.y1 = std::max(x.y1, p.y);
  };
  auto add_edge = [&](const Edge& e) {
    add(e.a);
    add(e.b);
    if (e.curve) add(e.control);
  };
  for (const StyleGroup& g : shape.groups) {
    for (const std::vector<Edge>& edges : g.fill_edges) {
      for (const Edge& e : edges) add_edge(e);
      if (!edges.empty() && !x.open_fill && !FillCloses(edges)) x.open_fill = true;
    }
    for (size_t i = 0; i < g.strokes.size() && i < g.lines.size(); ++i) {
      if (g.strokes[i].empty()) continue;
      for (const StrokePath& p : g.strokes[i])
        for (const Edge& e : p.edges) add_edge(e);
      const LineStyle& l = g.lines[i];
      x.line_width = std::max(x.line_width, double(l.width));
      // Square caps reach sqrt(2) half-widths out, miters up to their limit.
      double reach = 1.5;
      if (l.join == JoinStyle::Miter) reach = std::max(reach, l.miter_limit / 256.0);
      x.line_reach = std::max(x.line_reach, reach);
    }
  }
  if (!any) x = ShapeExtent{};
  return x;
}

BuiltShape BuildShape(const Shape& shape, bool non_zero, const std::atomic<bool>* cancel) {
  CancelPoll poll(cancel);
  const EdgeCounts counts = CountEdges(shape);
  size_t group_index = 0;
  BuiltShape out;
  out.non_zero = non_zero;
  out.groups.reserve(counts.groups);
  out.groups.push_back(NewGroup(shape.fills, shape.lines));
  StyleGroup* group = &out.groups.back();
  auto reserve = [&] {
    for (size_t i = 0; i < group->fill_edges.size(); ++i) group->fill_edges[i].reserve(counts.fills[group_index][i]);
  };
  reserve();
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  Point pen;
  bool stroke_open = false;  // the current line style's last run may be extended

  for (const ShapeRecord& r : shape.records) {
    poll.Tick();
    if (r.type == ShapeRecord::Type::StyleChange) {
      if (r.has_new_styles) {
        out.groups.push_back(NewGroup(r.new_fills, r.new_lines));
        group = &out.groups.back();
        ++group_index;
        reserve();
        fill0 = fill1 = line = 0;
      }
      if (r.has_fill0) fill0 = r.fill0;
      if (r.has_fill1) fill1 = r.fill1;
      if (r.has_line) line = r.line;
      if (r.has_move) pen = {double(r.move_x), double(r.move_y)};
      stroke_open = false;
      continue;
    }
    Edge e;
    e.a = pen;
    if (r.type == ShapeRecord::Type::StraightEdge) {
      e.b = {pen.x + r.dx, pen.y + r.dy};
    } else {
      e.curve = true;
      e.control = {pen.x + r.dx, pen.y + r.dy};
      e.b = {e.control.x + r.adx, e.control.y + r.ady};
    }
    pen = e.b;
    ++out.edge_count;
    if (fill1 && fill1 <= group->fill_edges.size()) group->fill_edges[fill1 - 1].push_back(e);
    if (fill0 && fill0 <= group->fill_edges.size())
      group->fill_edges[fill0 - 1].push_back({e.b, e.control, e.a, e.curve});
    if (line && line <= group->strokes.size()) {
      std::vector<StrokePath>& runs = group->strokes[line - 1];
      if (!stroke_open || runs.empty() || !Same(runs.back().edges.back().b, e.a)) runs.emplace_back();
      runs.back().edges.push_back(e);
      stroke_open = true;
    }
  }
  for (StyleGroup& g : out.groups)
    for (auto& runs : g.strokes)
      for (StrokePath& p : runs) p.closed = Same(p.edges.front().a, p.edges.back().b);
  out.extent = MeasureExtent(out);
  return out;
}

namespace {

int32_t Mix(int32_t a, int32_t b, double t) { return int32_t(std::lround(a + (double(b) - a) * t)); }
uint8_t Mix8(uint8_t a, uint8_t b, double t) { return uint8_t(std::lround(a + (double(b) - a) * t)); }

Rgba MixColor(Rgba a, Rgba b, double t) {
  return {Mix8(a.r, b.r, t), Mix8(a.g, b.g, t), Mix8(a.b, b.b, t), Mix8(a.a, b.a, t)};
}

Matrix MixMatrix(const Matrix& a, const Matrix& b, double t) {
  Matrix m;
  m.sx = Mix(a.sx, b.sx, t);
  m.sy = Mix(a.sy, b.sy, t);
  m.r0 = Mix(a.r0, b.r0, t);
  m.r1 = Mix(a.r1, b.r1, t);
  m.tx = Mix(a.tx, b.tx, t);
  m.ty = Mix(a.ty, b.ty, t);
  return m;
}

FillStyle MixFill(const FillStyle& a, const FillStyle& b, double t) {
  FillStyle f = a;
  f.color = MixColor(a.color, b.color, t);
  f.matrix = MixMatrix(a.matrix, b.matrix, t);
  size_t n = std::min(a.gradient.records.size(), b.gradient.records.size());
  f.gradient.records.resize(n);
  for (size_t i = 0; i < n; ++i) {
    f.gradient.records[i].ratio = Mix8(a.gradient.records[i].ratio, b.gradient.records[i].ratio, t);
    f.gradient.records[i].color = MixColor(a.gradient.records[i].color, b.gradient.records[i].color, t);
  }
  f.gradient.focal_point = int16_t(Mix(a.gradient.focal_point, b.gradient.focal_point, t));
  return f;
}

// The control and anchor points of an edge from `pen`; a straight edge gets its
// midpoint as control.
void EdgePoints(const ShapeRecord& r, Point pen, Point& control, Point& anchor) {
  if (r.type == ShapeRecord::Type::CurvedEdge) {
    control = {pen.x + r.dx, pen.y + r.dy};
    anchor = {control.x + r.adx, control.y + r.ady};
  } else {
    anchor = {pen.x + r.dx, pen.y + r.dy};
    control = Lerp(pen, anchor, 0.5);
  }
}

}  // namespace

// Points are mixed in absolute coordinates and rounded there, so that a contour
// closed at both ends of the morph stays closed in between.
Shape InterpolateMorph(const DefineMorphShape& morph, double t, const std::atomic<bool>* cancel) {
  CancelPoll poll(cancel);
  Shape s;
  s.records.reserve(morph.start_records.size());
  for (const MorphFillStyle& f : morph.fills) s.fills.push_back(MixFill(f.start, f.end, t));
  for (const MorphLineStyle& l : morph.lines) {
    LineStyle line = l.start;
    line.width = uint16_t(std::lround(l.start.width + (double(l.end.width) - l.start.width) * t));
    line.color = MixColor(l.start.color, l.end.color, t);
    if (line.has_fill) line.fill = MixFill(l.start.fill, l.end.fill, t);
    s.lines.push_back(line);
  }
  auto round = [](Point p) { return Point{double(std::lround(p.x)), double(std::lround(p.y))}; };
  const std::vector<ShapeRecord>& end = morph.end_records;
  size_t j = 0;
  Point pen_start, pen_end, pen;
  auto skip_end_moves = [&] {
    for (; j < end.size() && end[j].type == ShapeRecord::Type::StyleChange; ++j)
      if (end[j].has_move) pen_end = {double(end[j].move_x), double(end[j].move_y)};
  };
  for (const ShapeRecord& r : morph.start_records) {
    poll.Tick();
    if (r.type == ShapeRecord::Type::StyleChange) {
      ShapeRecord out = r;
      out.has_new_styles = false;  // a morph keeps one set of styles
      out.new_fills.clear();
      out.new_lines.clear();
      if (r.has_move) {
        skip_end_moves();
        pen_start = {double(r.move_x), double(r.move_y)};
        pen = round(Lerp(pen_start, pen_end, t));
        out.move_x = Twips(pen.x);
        out.move_y = Twips(pen.y);
      }
      s.records.push_back(out);
      continue;
    }
    skip_end_moves();
    Point c0, a0, c1, a1;
    EdgePoints(r, pen_start, c0, a0);
    bool end_straight = true;
    if (j < end.size()) {
      end_straight = end[j].type == ShapeRecord::Type::StraightEdge;
      EdgePoints(end[j++], pen_end, c1, a1);
    } else {
      c1 = c0 - pen_start + pen_end;
      a1 = a0 - pen_start + pen_end;
    }
    pen_start = a0;
    pen_end = a1;
    Point control = round(Lerp(c0, c1, t)), anchor = round(Lerp(a0, a1, t));
    if (r.type == ShapeRecord::Type::StraightEdge && end_straight)
      s.records.push_back(ShapeRecord::Line(Twips(anchor.x - pen.x), Twips(anchor.y - pen.y)));
    else
      s.records.push_back(ShapeRecord::Curve(Twips(control.x - pen.x), Twips(control.y - pen.y),
                                             Twips(anchor.x - control.x), Twips(anchor.y - control.y)));
    pen = anchor;
  }
  return s;
}

}  // namespace swf
