// The scanline rasterizer: edges go in, per-row coverage comes out.
//
// Anti-aliased mode accumulates, per pixel, the signed area that each edge adds to
// the pixels on its right; one prefix sum along the row turns that into the
// winding-weighted coverage of every pixel. Aliased mode samples pixel centres:
// each edge adds its direction at the first pixel centre right of where it crosses
// the row's centre line, and the same prefix sum gives each centre's winding number.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cancel.h"
#include "geometry.h"

namespace swf {

enum class FillRule { EvenOdd, NonZero };

class Rasterizer {
 public:
  // Starts a new path on a width x height pixel area.
  void Reset(int width, int height, bool antialias);
  // Lines added after `cancel` is set throw DrawCancelled (within a band of lines
  // that covers some hundred thousand rows in all).
  void SetCancel(const std::atomic<bool>* cancel) { poll_ = CancelPoll(cancel, 1u << 17); }
  void AddLine(Point a, Point b);
  // Forgets a path that was not swept (one cut short by a cancel).
  void Discard() {
    Sweep(FillRule::NonZero, [](int, int, int, const uint8_t*) {});
  }
  bool empty() const { return min_y_ > max_y_; }

  // Calls row(y, x0, x1, coverage) for each row the path touches, where
  // coverage[i] (0..255) belongs to pixel x0 + i and x0 < x1. Leaves the
  // rasterizer empty for the next path.
  template <class RowFn>
  void Sweep(FillRule rule, RowFn&& row);

 private:
  void AddClippedLine(Point a, Point b);
  void AddSampledLine(Point a, Point b);
  float* Row(int y) { return accumulation_.data() + size_t(y) * stride_; }
  void Touch(int y, int x0, int x1);

  int width_ = 0, height_ = 0, stride_ = 0;
  bool antialias_ = true;
  int min_y_ = 0, max_y_ = -1;          // rows touched
  std::vector<int> row_min_, row_max_;  // cells touched, per row
  std::vector<float> accumulation_;     // zero outside a path being built
  std::vector<uint8_t> coverage_;
  CancelPoll poll_;
};

inline uint8_t CoverageOf(float winding, FillRule rule) {
  float w = winding < 0 ? -winding : winding;
  if (w > 1.0f) {
    if (rule == FillRule::NonZero) return 255;
    w = std::fmod(w, 2.0f);
    if (w > 1.0f) w = 2.0f - w;
  }
  return uint8_t(w * 255.0f + 0.5f);
}

template <class RowFn>
void Rasterizer::Sweep(FillRule rule, RowFn&& row) {
  if (empty()) return;
  for (int y = min_y_; y <= max_y_; ++y) {
    int x0 = row_min_[y], x_end = row_max_[y];
    row_min_[y] = INT32_MAX;
    row_max_[y] = -1;
    if (x_end < 0) continue;  // untouched row
    float* acc = Row(y);
    float sum = 0;
    int first = -1, last = -1;
    int x1 = std::min(x_end + 1, width_);
    for (int x = x0; x < x1; ++x) {
      sum += acc[x];
      acc[x] = 0;
      uint8_t c = CoverageOf(sum, rule);
      coverage_[x] = c;
      if (c) {
        if (first < 0) first = x;
        last = x;
      }
    }
    for (int x = x1; x <= x_end; ++x) acc[x] = 0;
    // A path that does not close leaves its winding on to the right.
    uint8_t rest = CoverageOf(sum, rule);
    if (rest && x1 < width_) {
      std::fill(coverage_.begin() + x1, coverage_.begin() + width_, rest);
      if (first < 0) first = x1;
      last = width_ - 1;
    }
    if (first >= 0) row(y, first, last + 1, coverage_.data() + first);
  }
  min_y_ = 0;
  max_y_ = -1;
}

}  // namespace swf
