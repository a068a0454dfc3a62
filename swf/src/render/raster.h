// The scanline rasterizer: edges go in, per-row coverage comes out.
//
// Area mode (quality best) accumulates, per pixel, the signed area that each edge
// adds to the pixels on its right; one prefix sum along the row turns that into the
// winding-weighted coverage of every pixel. Sampled modes (low, medium, high) place
// n samples in each pixel, each on a sample line of its own across the row (two may
// lie at one height); an edge notes, on every sample line it crosses, its direction
// at the first sample right of the crossing. Sorted, those notes give each row as
// runs between crossings, over which every sample's winding number, and so the row's
// coverage (the share of samples inside), stays the same: the work follows the
// edges, not the area.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cancel.h"
#include "geometry.h"
#include "small_sort.h"
#include "swf/render.h"

namespace swf {

enum class FillRule { EvenOdd, NonZero };

// The sample points of a pixel, as offsets from its top-left corner, each within
// [0, 1) both ways; points may share a line across the pixel.
struct SamplePattern {
  int count = 0;  // 0: exact area; else 1, 2 or 4
  int shift = 0;  // count = 1 << shift
  Point points[4];
};
const SamplePattern& PatternOf(Quality quality);

class Rasterizer {
 public:
  // Starts a new path on a width x height pixel area, all of it drawn.
  void Reset(int width, int height, Quality quality);
  // Sweeps give only the pixels of `rects` (within the area), each with exactly the
  // coverage it has when the whole area is drawn; rows outside them cost nothing.
  // Set between paths.
  void SetClip(const PixelRect* rects, size_t count);
  void SetClip(int x0, int y0, int x1, int y1) {
    const PixelRect r{x0, y0, x1, y1};
    SetClip(&r, 1);
  }
  // Lines added after `cancel` is set throw DrawCancelled (within a band of lines
  // that covers some hundred thousand rows in all).
  void SetCancel(const std::atomic<bool>* cancel) { poll_ = CancelPoll(cancel, 1u << 17); }
  void AddLine(Point a, Point b);
  // Forgets a path that was not swept (one cut short by a cancel).
  void Discard() {
    Sweep(FillRule::NonZero, [](int, int, int, const uint8_t*) {});
  }
  bool empty() const { return samples_.count ? crossing_count_ == 0 : min_y_ > max_y_; }

  // Calls row(y, x0, x1, coverage) for each row the path touches, where
  // coverage[i] (0..255) belongs to pixel x0 + i and x0 < x1. Leaves the
  // rasterizer empty for the next path.
  template <class RowFn>
  void Sweep(FillRule rule, RowFn&& row);

 private:
  void AddClippedLine(Point a, Point b);
  void AddSampledLine(Point a, Point b);
  // An edge going into the sampled modes' crossings: from (ax, ay) down to the row
  // of by, dxdy across a row, `up` its direction bit; crossings held within
  // [left, right] of the row being filled (the pixels drawn there).
  struct SampledEdge {
    double ax, ay, by, dxdy;
    uint64_t up;
    double left, right;
  };
  // The row AddSampledLine fills: its number, its top, its bits in a crossing, and
  // where its crossings began; Next counts them and moves on to the next row.
  struct RowCursor {
    int y;
    double top;
    uint64_t bits;
    uint64_t* begin;
    void Next(uint64_t* out, std::vector<uint32_t>& counts) {
      counts[size_t(y)] += uint32_t(out - begin);
      begin = out;
      ++y;
      top += 1;
      bits = uint64_t(y) << 32;
    }
  };
  // Quality high's rows y .. y_end - 1 of an edge, two sample lines at a time: their
  // crossings from `out` on (up to four past the end written, not counted); returns
  // the end.
  uint64_t* AddPairedRows(const SampledEdge& edge, int y, int y_end, uint64_t* out);
  float* Row(int y) { return accumulation_.data() + size_t(y) * stride_; }
  void Touch(int y, int x0, int x1);
  template <class RowFn>
  void SweepSamples(FillRule rule, RowFn&& row);

  int width_ = 0, height_ = 0, stride_ = 0;
  SamplePattern samples_;
  // Gives row y's part of [x0, x1) to `row`: all of it, or what lies in its spans.
  template <class RowFn>
  void Emit(RowFn& row, int y, int x0, int x1, const uint8_t* coverage) {
    if (whole_) {
      row(y, x0, x1, coverage + x0);
      return;
    }
    const size_t i = size_t(y - clip_y0_);
    for (uint32_t k = span_first_[i]; k < span_first_[i + 1]; ++k) {
      const int lo = std::max(x0, spans_[k].x0), hi = std::min(x1, spans_[k].x1);
      if (lo < hi) row(y, lo, hi, coverage + lo);
    }
  }
  bool RowClipped(int y) const {
    return !whole_ && row_lo_[size_t(y - clip_y0_)] >= row_hi_[size_t(y - clip_y0_)];
  }

  // What is drawn: rows clip_y0_ to clip_y1_; all of each (whole_) or, per row from
  // clip_y0_, its spans (sorted, apart) within the bounds row_lo_ .. row_hi_ (lo >= hi:
  // none).
  struct Span {
    int x0, x1;
  };
  int clip_y0_ = 0, clip_y1_ = 0;
  bool whole_ = true;
  std::vector<int> row_lo_, row_hi_;
  std::vector<uint32_t> span_first_;  // per row, and one past the last: into spans_
  std::vector<Span> spans_;
  std::vector<PixelRect> clip_in_;
  double sample_x_[4] = {}, sample_y_[4] = {};  // samples_.points, apart
  bool paired_ = false;  // four samples on two lines, two on each (quality high)
  int min_y_ = 0, max_y_ = -1;          // rows touched
  std::vector<int> row_min_, row_max_;  // cells touched, per row
  std::vector<float> accumulation_;     // area mode; zero outside a path being built
  // Sampled modes: per crossing, row << 32 | cell << 8 | sample << 1 | (upward ? 0 : 1).
  std::vector<uint64_t> crossings_;  // the first crossing_count_ are in use
  size_t crossing_count_ = 0;
  std::vector<uint32_t> row_count_;                      // crossings per row
  std::vector<uint32_t> sorted_, row_start_, row_next_;  // crossings by row while sweeping
  std::vector<uint8_t> coverage_;  // a row's, and 16 bytes of slack
  CancelPoll poll_;
};

// Sampled sweeps: the windings of a pixel row's four sample lines, in the 16-bit
// lanes of a word, each 2^15 + winding. A crossing's low three bits (sample << 1 |
// downward) choose what it adds.
constexpr uint64_t kWindingBias = 0x8000800080008000ull;
constexpr uint64_t kWindingStep[8] = {1ull, ~0ull, 1ull << 16, ~0ull << 16, 1ull << 32, ~0ull << 32,
                                      1ull << 48, ~0ull << 48};
// The samples inside: windings that are odd, or that are not zero.
inline int SamplesOdd(uint64_t lanes) {
  return int(((lanes & 0x0001000100010001ull) * 0x0001000100010001ull) >> 48);
}
inline int SamplesNonZero(uint64_t lanes) {
  const uint64_t t = lanes ^ kWindingBias;  // lanes are zero where their winding is
  const uint64_t nonzero = (((t & 0x7FFF7FFF7FFF7FFFull) + 0x7FFF7FFF7FFF7FFFull) | t) & 0x8000800080008000ull;
  return int(((nonzero >> 15) * 0x0001000100010001ull) >> 48);
}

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
  if (samples_.count) {
    SweepSamples(rule, row);
    return;
  }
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
    if (first >= 0) Emit(row, y, first, last + 1, coverage_.data());
  }
  min_y_ = 0;
  max_y_ = -1;
}

template <class RowFn>
void Rasterizer::SweepSamples(FillRule rule, RowFn&& row) {
  const int n = samples_.count;
  // Coverage by the number of samples inside, rounded.
  uint8_t levels[5] = {};
  for (int i = 0; i <= n; ++i) levels[i] = uint8_t((i * 255 + n / 2) / n);
  const int mask = rule == FillRule::NonZero ? -1 : 1;  // which winding bits mean inside
  const bool even_odd = rule == FillRule::EvenOdd;
  // Crossings by row (counted as they came), then each row's by cell.
  const int y_min = min_y_, y_max = max_y_;
  min_y_ = 0;
  max_y_ = -1;
  if (crossing_count_ == 0) {
    for (int y = y_min; y <= y_max; ++y) row_count_[size_t(y)] = 0;
    return;
  }
  row_start_.resize(size_t(y_max - y_min) + 2);
  row_start_[0] = 0;
  for (int y = y_min; y <= y_max; ++y) {
    row_start_[size_t(y - y_min) + 1] = row_start_[size_t(y - y_min)] + row_count_[size_t(y)];
    row_count_[size_t(y)] = 0;
  }
  sorted_.resize(crossing_count_);
  row_next_.assign(row_start_.begin(), row_start_.end() - 1);
  for (size_t i = 0; i < crossing_count_; ++i) {
    const uint64_t v = crossings_[i];
    sorted_[row_next_[size_t(int(v >> 32) - y_min)]++] = uint32_t(v);
  }
  uint8_t* const cov = coverage_.data();
  for (int y = y_min; y <= y_max; ++y) {
    uint32_t* c = sorted_.data() + row_start_[size_t(y - y_min)];
    uint32_t* const end = sorted_.data() + row_start_[size_t(y - y_min) + 1];
    if (c == end) continue;
    SortCrossings(c, end);
    const int right = whole_ ? width_ : row_hi_[size_t(y - clip_y0_)];  // of every pixel drawn
    // A row of fewer crossings than 2^15 keeps its samples' windings in the 16-bit
    // lanes of one word (each biased by 2^15, so no lane borrows from the next);
    // longer ones one int a sample.
    const bool in_lanes = end - c < 0x8000;
    uint64_t lanes = kWindingBias;
    int winding[4] = {0, 0, 0, 0};
    int inside = 0;      // samples inside, kept as their windings change
    int run_start = -1;  // where the run of covered pixels being built began
    while (c < end) {
      const uint32_t cell = *c >> 8;
      const int x = int(cell);
      if (in_lanes) {
        do lanes += kWindingStep[*c++ & 7];  // every crossing at this cell
        while (c < end && (*c >> 8) == cell);
        inside = even_odd ? SamplesOdd(lanes) : SamplesNonZero(lanes);
      } else {
        do {
          int& w = winding[(*c >> 1) & 3];
          const int was = (w & mask) != 0;
          w += (*c & 1) ? -1 : 1;
          inside += ((w & mask) != 0) - was;
          ++c;
        } while (c < end && (*c >> 8) == cell);
      }
      if (x >= right) break;
      const int next = c < end ? std::min(int(*c >> 8), right) : right;
      if (inside) {
        const uint8_t level = levels[inside];
        if (next - x <= 16) {  // a stroke's side, an edge: a few pixels
          // Two stores of eight, past the run into the slack after the row: what lies
          // past the run is written again before it is read, or never read.
          const uint64_t eight = 0x0101010101010101ull * level;
          std::memcpy(cov + x, &eight, 8);
          std::memcpy(cov + x + 8, &eight, 8);
        } else
          std::memset(cov + x, level, size_t(next - x));
        if (run_start < 0) run_start = x;
      } else if (run_start >= 0) {
        Emit(row, y, run_start, x, cov);
        run_start = -1;
      }
    }
    if (run_start >= 0) Emit(row, y, run_start, right, cov);
  }
  crossing_count_ = 0;
}

}  // namespace swf
