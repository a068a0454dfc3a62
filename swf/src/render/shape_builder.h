// Turns shape records into what the renderer draws: for each style group (a group
// starts where a record brings new styles), the edges of every fill style and the
// connected runs of edges of every line style.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "geometry.h"
#include "swf/types.h"

namespace swf {

struct StrokePath {
  std::vector<Edge> edges;  // each starting where the previous one ends
  bool closed = false;      // ends where it starts
};

struct StyleGroup {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<std::vector<Edge>> fill_edges;     // per fill style; fill1 forward, fill0 reversed
  std::vector<std::vector<StrokePath>> strokes;  // per line style
};

// Where a built shape draws, in its own space: what finding a frame's changes needs.
struct ShapeExtent {
  double x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // its edges' ends and curve controls; x1 < x0: no edges
  bool open_fill = false;  // some fill's edges do not close: its winding runs on to the right
  double line_width = 0;   // the widest line style that strokes something, twips
  double line_reach = 1;   // how far past half a line's width a join or cap may reach, as a factor
};

struct BuiltShape {
  std::vector<StyleGroup> groups;
  bool non_zero = false;  // fill rule
  size_t edge_count = 0;
  ShapeExtent extent;
};

// Throws DrawCancelled (cancel.h) once `cancel` is set.
BuiltShape BuildShape(const Shape& shape, bool non_zero, const std::atomic<bool>* cancel = nullptr);

// Measures a built shape's extent (BuildShape does it for what it builds).
ShapeExtent MeasureExtent(const BuiltShape& shape);

// What BuildShape's result for `shape` takes, at most (fill lists are sized exactly,
// stroke runs grow as they go).
size_t BuiltShapeBytes(const Shape& shape);
size_t BuiltShapeBytes(const DefineMorphShape& morph);  // of one of its in-betweens, with it

// The shape of a morph at `t` (0 start, 1 end), as a plain shape.
Shape InterpolateMorph(const DefineMorphShape& morph, double t, const std::atomic<bool>* cancel = nullptr);

}  // namespace swf
