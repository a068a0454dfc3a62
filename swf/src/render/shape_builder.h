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

struct BuiltShape {
  std::vector<StyleGroup> groups;
  bool non_zero = false;  // fill rule
  size_t edge_count = 0;
};

// Throws DrawCancelled (cancel.h) once `cancel` is set.
BuiltShape BuildShape(const Shape& shape, bool non_zero, const std::atomic<bool>* cancel = nullptr);

// What BuildShape's result for `shape` takes, at most (fill lists are sized exactly,
// stroke runs grow as they go).
size_t BuiltShapeBytes(const Shape& shape);
size_t BuiltShapeBytes(const DefineMorphShape& morph);  // of one of its in-betweens, with it

// The shape of a morph at `t` (0 start, 1 end), as a plain shape.
Shape InterpolateMorph(const DefineMorphShape& morph, double t, const std::atomic<bool>* cancel = nullptr);

}  // namespace swf
