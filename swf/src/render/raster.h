// The scanline rasterizer: edges go in, per-row coverage comes out.
//
// Area mode (quality best) accumulates, per pixel, the signed area that each edge
// adds to the pixels on its right; one prefix sum along the row turns that into the
// winding-weighted coverage of every pixel. Sampled modes (low, medium, high) keep a
// winding count per sample point of each pixel: an edge adds its direction at the
// first sample right of where it crosses that sample's line, and the same prefix sum
// per sample gives each sample's winding number; coverage is the share of samples
// inside.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry.h"
#include "swf/render.h"

namespace swf {

enum class FillRule { EvenOdd, NonZero };

// The sample points of a pixel, as offsets from its top-left corner.
struct SamplePattern {
  int count = 0;  // 0: exact area
  Point points[4];
};
const SamplePattern& PatternOf(Quality quality);

class Rasterizer {
 public:
  // Starts a new path on a width x height pixel area.
  void Reset(int width, int height, Quality quality);
  void AddLine(Point a, Point b);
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
  int16_t* Windings(int y) { return windings_.data() + size_t(y) * stride_ * samples_.count; }
  void Touch(int y, int x0, int x1);
  template <class RowFn>
  void SweepSamples(FillRule rule, RowFn&& row);

  int width_ = 0, height_ = 0, stride_ = 0;
  SamplePattern samples_;
  int min_y_ = 0, max_y_ = -1;          // rows touched
  std::vector<int> row_min_, row_max_;  // cells touched, per row
  std::vector<float> accumulation_;     // area mode; zero outside a path being built
  std::vector<int16_t> windings_;       // sampled modes: per pixel, per sample; likewise
  std::vector<uint8_t> coverage_;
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
  if (samples_.count) {
    SweepSamples(rule, row);
    return;
  }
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

template <class RowFn>
void Rasterizer::SweepSamples(FillRule rule, RowFn&& row) {
  const int n = samples_.count;
  // Coverage by the number of samples inside, rounded.
  uint8_t levels[5];
  for (int i = 0; i <= n; ++i) levels[i] = uint8_t((i * 255 + n / 2) / n);
  const int mask = rule == FillRule::NonZero ? -1 : 1;  // which winding bits mean inside
  for (int y = min_y_; y <= max_y_; ++y) {
    int x0 = row_min_[y], x_end = row_max_[y];
    row_min_[y] = INT32_MAX;
    row_max_[y] = -1;
    if (x_end < 0) continue;
    int16_t* w = Windings(y);
    int sum[4] = {0, 0, 0, 0};
    int first = -1, last = -1;
    int x1 = std::min(x_end + 1, width_);
    for (int x = x0; x < x1; ++x) {
      int16_t* cell = w + size_t(x) * n;
      int inside = 0;
      for (int k = 0; k < n; ++k) {
        sum[k] += cell[k];
        cell[k] = 0;
        inside += (sum[k] & mask) != 0;
      }
      uint8_t c = levels[inside];
      coverage_[x] = c;
      if (c) {
        if (first < 0) first = x;
        last = x;
      }
    }
    std::fill(w + size_t(x1) * n, w + size_t(x_end + 1) * n, int16_t(0));
    int inside = 0;
    for (int k = 0; k < n; ++k) inside += (sum[k] & mask) != 0;
    if (inside && x1 < width_) {
      std::fill(coverage_.begin() + x1, coverage_.begin() + width_, levels[inside]);
      if (first < 0) first = x1;
      last = width_ - 1;
    }
    if (first >= 0) row(y, first, last + 1, coverage_.data() + first);
  }
  min_y_ = 0;
  max_y_ = -1;
}

}  // namespace swf
