#include "render/raster.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swf {
namespace {

constexpr size_t kMaxCrossings = size_t(8) << 20;  // 64 MB

// Area of clamp(s, 0, 1) integrated from -infinity to t.
inline double RampIntegral(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return t - 0.5;
  return 0.5 * t * t;
}

}  // namespace

const SamplePattern& PatternOf(Quality quality) {
  static const SamplePattern kLow = {1, 0, {{0.5, 0.5}}};
  static const SamplePattern kMedium = {2, 1, {{0.25, 0.25}, {0.75, 0.75}}};
  // A 2 x 2 grid: the format's player draws high quality edges with four samples a
  // pixel on two lines across it and two columns, its pictures moving in half steps
  // along nearly level and nearly upright edges. Its lines lie 1/16 and 9/16 down the
  // pixel (measured on its stroked and scaled shapes; the centres of the two halves,
  // 1/4 and 3/4, put their edges off by a fraction of a pixel more often).
  static const SamplePattern kHigh = {4, 2, {{0.25, 0.0625}, {0.75, 0.0625}, {0.25, 0.5625}, {0.75, 0.5625}}};
  static const SamplePattern kArea = {};
  switch (quality) {
    case Quality::Low:
      return kLow;
    case Quality::Medium:
      return kMedium;
    case Quality::High:
      return kHigh;
    case Quality::Best:
      break;
  }
  return kArea;
}

void Rasterizer::Reset(int width, int height, Quality quality) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  samples_ = PatternOf(quality);
  for (int i = 0; i < samples_.count; ++i) {
    sample_x_[i] = samples_.points[i].x;
    sample_y_[i] = samples_.points[i].y;
  }
  paired_ = samples_.count == 4 && sample_y_[0] == sample_y_[1] && sample_y_[2] == sample_y_[3];
  stride_ = width_ + 2;
  size_t need = size_t(stride_) * size_t(height_);
  // Area mode keeps a buffer the size of the canvas, all zero between paths.
  crossing_count_ = 0;
  row_count_.assign(samples_.count ? height_ : 0, 0);
  if (samples_.count) {
    std::vector<float>().swap(accumulation_);
  } else if (accumulation_.size() != need) {
    accumulation_.assign(need, 0.0f);
  }
  if (coverage_.size() < size_t(stride_) + 16) coverage_.resize(size_t(stride_) + 16);
  row_min_.assign(height_, INT32_MAX);
  row_max_.assign(height_, -1);
  min_y_ = 0;
  max_y_ = -1;
  SetClip(0, 0, width_, height_);
}

void Rasterizer::SetClip(const PixelRect* rects, size_t count) {
  clip_in_.clear();
  for (size_t i = 0; i < count; ++i) {
    const PixelRect r = rects[i].ClippedTo(width_, height_);
    if (!r.empty()) clip_in_.push_back(r);
  }
  const std::vector<PixelRect>& in = clip_in_;
  whole_ = in.size() == 1 && in[0].x0 == 0 && in[0].y0 == 0 && in[0].x1 == width_ && in[0].y1 == height_;
  clip_y0_ = clip_y1_ = 0;
  if (whole_) {
    clip_y1_ = height_;
    return;
  }
  spans_.clear();
  if (in.empty()) return;
  clip_y0_ = height_;
  for (const PixelRect& r : in) clip_y0_ = std::min(clip_y0_, r.y0), clip_y1_ = std::max(clip_y1_, r.y1);
  // Only the rows between the first and the last drawn are ever asked for.
  const size_t rows = size_t(clip_y1_ - clip_y0_);
  row_lo_.assign(rows, 0);
  row_hi_.assign(rows, 0);
  span_first_.assign(rows + 1, 0);
  for (int y = clip_y0_; y < clip_y1_; ++y) {
    const size_t i = size_t(y - clip_y0_);
    const uint32_t first = uint32_t(spans_.size());
    span_first_[i] = first;
    for (const PixelRect& r : in)
      if (y >= r.y0 && y < r.y1) spans_.push_back({r.x0, r.x1});
    if (spans_.size() - first > 1) {
      std::sort(spans_.begin() + first, spans_.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
      size_t out = first;
      for (size_t k = first + 1; k < spans_.size(); ++k) {
        if (spans_[k].x0 <= spans_[out].x1)
          spans_[out].x1 = std::max(spans_[out].x1, spans_[k].x1);
        else
          spans_[++out] = spans_[k];
      }
      spans_.resize(out + 1);
    }
    if (spans_.size() > first) {
      row_lo_[i] = spans_[first].x0;
      row_hi_[i] = spans_.back().x1;
    }
  }
  span_first_[rows] = uint32_t(spans_.size());
}

void Rasterizer::Touch(int y, int x0, int x1) {
  if (empty()) {
    min_y_ = max_y_ = y;
  } else {
    min_y_ = std::min(min_y_, y);
    max_y_ = std::max(max_y_, y);
  }
  row_min_[y] = std::min(row_min_[y], x0);
  row_max_[y] = std::max(row_max_[y], x1);
}

void Rasterizer::AddLine(Point a, Point b) {
  if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y))) return;
  poll_.Tick(1 + unsigned(std::min(std::fabs(b.y - a.y), double(height_))));  // the rows it crosses, at most
  if (a.y == b.y || height_ == 0) return;
  // An edge reaching far above or below is cut to the rows first, so that the
  // arithmetic below works on moderate numbers.
  const double kFar = 1e9;
  if (std::fabs(a.y) > kFar || std::fabs(b.y) > kFar) {
    double y0 = std::clamp(a.y, -1.0, height_ + 1.0), y1 = std::clamp(b.y, -1.0, height_ + 1.0);
    if (y0 == y1) return;
    Point p = Lerp(a, b, (y0 - a.y) / (b.y - a.y)), q = Lerp(a, b, (y1 - a.y) / (b.y - a.y));
    if (!(std::isfinite(p.x) && std::isfinite(q.x))) return;
    a = {p.x, y0};
    b = {q.x, y1};
  }
  if (samples_.count) {
    AddSampledLine(a, b);
    return;
  }
  // Split where the edge crosses the left and right sides, so that each piece lies
  // wholly inside or wholly outside; pieces outside are clamped onto the side.
  double xs[2] = {0.0, double(width_)};
  Point pieces[4] = {a};
  int n = 1;
  double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
  double ts[2];
  int nt = 0;
  for (double x : xs)
    if (x > lo && x < hi) ts[nt++] = (x - a.x) / (b.x - a.x);
  if (nt == 2 && ts[0] > ts[1]) std::swap(ts[0], ts[1]);
  for (int i = 0; i < nt; ++i) pieces[n++] = Lerp(a, b, ts[i]);
  pieces[n++] = b;
  for (int i = 0; i + 1 < n; ++i) AddClippedLine(pieces[i], pieces[i + 1]);
}

void Rasterizer::AddClippedLine(Point a, Point b) {
  double dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  if (b.y <= clip_y0_ || a.y >= clip_y1_ || a.y == b.y) return;
  a.x = std::clamp(a.x, 0.0, double(width_));
  b.x = std::clamp(b.x, 0.0, double(width_));
  double dxdy = (b.x - a.x) / (b.y - a.y);
  double top = std::max(a.y, double(clip_y0_)), bottom = std::min(b.y, double(clip_y1_));
  int y_end = int(std::ceil(bottom));
  for (int y = int(std::floor(top)); y < y_end; ++y) {
    if (RowClipped(y)) continue;  // rows are independent: one not drawn is not needed
    double ya = std::max(double(y), top), yb = std::min(double(y + 1), bottom);
    double height = (yb - ya) * dir;
    double xa = a.x + (ya - a.y) * dxdy, xb = a.x + (yb - a.y) * dxdy;
    double lo = std::clamp(std::min(xa, xb), 0.0, double(width_));
    double hi = std::clamp(std::max(xa, xb), 0.0, double(width_));
    float* acc = Row(y);
    // Coverage of pixel i by this piece is height * A(i), A rising from 0 left of
    // the piece to 1 right of it; the row stores the differences A(i) - A(i-1).
    int i0 = int(std::floor(lo)), last = std::min(int(std::floor(hi)), width_);
    double width = hi - lo;
    if (last == i0 || width < 1e-9) {  // within one pixel
      double cover = std::clamp(i0 + 1 - (lo + hi) / 2, 0.0, 1.0);
      acc[i0] += float(cover * height);
      acc[i0 + 1] += float((1 - cover) * height);
      Touch(y, i0, i0 + 1);
      continue;
    }
    auto area = [lo, hi, width](int i) { return (RampIntegral(i + 1 - lo) - RampIntegral(i + 1 - hi)) / width; };
    double first = area(i0), before_last = area(last - 1), at_last = area(last);
    acc[i0] += float(first * height);
    if (last > i0 + 1) {
      acc[i0 + 1] += float((area(i0 + 1) - first) * height);
      float step = float(height / width);  // A grows by 1/width per pixel in between
      for (int i = i0 + 2; i < last; ++i) acc[i] += step;
    }
    acc[last] += float((at_last - before_last) * height);
    acc[last + 1] += float((1 - at_last) * height);
    Touch(y, i0, last + 1);
  }
}

void Rasterizer::AddSampledLine(Point a, Point b) {
  // Ends snap to a 1/256 pixel grid, as hardware rasterizers place vertices; an
  // edge through a sample point then falls to one side the way it does there.
  auto snap = [](double v) {
    // std::round(v * 256) / 256 without the library call. Within the range of an int
    // (every coordinate near a canvas) the conversions are 32-bit ones, which a 32-bit
    // build has as SSE2 instructions; a 64-bit conversion there goes through the x87
    // unit and its control word, several times slower. Past 2^52 every double is whole
    // already.
    const double x = v * 256;
    double t;
    if (x > -2147483647.0 && x < 2147483647.0) {
      t = double(int(x));
    } else if (x > -4503599627370496.0 && x < 4503599627370496.0) {
      t = double(int64_t(x));
    } else {
      return v;  // also a coordinate that is not a number
    }
    const double d = x - t;
    if (d >= 0.5 || d <= -0.5) t += x < 0 ? -1 : 1;
    return t / 256;
  };
  int16_t dir = 1;
#if defined(__SSE2__)
  // The same sums for the four coordinates at once, when all lie within an int.
  {
    const __m128d scale = _mm_set1_pd(256), limit = _mm_set1_pd(2147483647.0);
    const __m128d one = _mm_set1_pd(1), half = _mm_set1_pd(0.5), minus_half = _mm_set1_pd(-0.5);
    const __m128d xa = _mm_mul_pd(_mm_set_pd(a.y, a.x), scale), xb = _mm_mul_pd(_mm_set_pd(b.y, b.x), scale);
    const __m128d neg_limit = _mm_sub_pd(_mm_setzero_pd(), limit);
    const __m128d within = _mm_and_pd(_mm_and_pd(_mm_cmplt_pd(xa, limit), _mm_cmpgt_pd(xa, neg_limit)),
                                      _mm_and_pd(_mm_cmplt_pd(xb, limit), _mm_cmpgt_pd(xb, neg_limit)));
    if (_mm_movemask_pd(within) == 3) {  // none past an int, none not a number
      auto round = [&](__m128d x) {
        __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
        const __m128d d = _mm_sub_pd(x, t);
        t = _mm_add_pd(t, _mm_and_pd(_mm_cmpge_pd(d, half), one));
        t = _mm_sub_pd(t, _mm_and_pd(_mm_cmple_pd(d, minus_half), one));
        return _mm_div_pd(t, scale);
      };
      // The upper end first, by masks: which end is the upper one goes either way
      // at random from one line to the next.
      const __m128d ra = round(xa), rb = round(xb);
      const __m128d down = _mm_cmpgt_pd(_mm_unpackhi_pd(ra, ra), _mm_unpackhi_pd(rb, rb));  // a below b
      double pa[2], pb[2];
      _mm_storeu_pd(pa, _mm_or_pd(_mm_and_pd(down, rb), _mm_andnot_pd(down, ra)));
      _mm_storeu_pd(pb, _mm_or_pd(_mm_and_pd(down, ra), _mm_andnot_pd(down, rb)));
      a = {pa[0], pa[1]};
      b = {pb[0], pb[1]};
      dir = int16_t(1 - 2 * (_mm_movemask_pd(down) & 1));
    } else {
      a = {snap(a.x), snap(a.y)};
      b = {snap(b.x), snap(b.y)};
    }
  }
#else
  a = {snap(a.x), snap(a.y)};
  b = {snap(b.x), snap(b.y)};
#endif
  if (a.y == b.y) return;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  const double dxdy = (b.x - a.x) / (b.y - a.y);
  const int n = samples_.count;
  // Sample lines j = y * n + k, through the pattern's point k of row y, for every row
  // the edge spans; a line counts the edge when its sample lies on or below a.y and
  // above b.y, at the first sample on or right of where the edge crosses it.
  const double top = std::max(a.y, double(clip_y0_)), bottom = std::min(b.y, double(clip_y1_));
  if (top >= bottom) return;
  // top from 0 and bottom up to the canvas height, both finite: int conversions do
  // (see snap), and the ceiling needs no library call.
  const int top_row = int(top), bottom_row = int(bottom) + (double(int(bottom)) < bottom);
  const int64_t j0 = int64_t(top_row) * n, j1 = int64_t(bottom_row) * n;
  const uint64_t up = dir > 0 ? 0 : 1;
  int64_t j = std::max<int64_t>(j0, 0);
  if (j >= j1) return;
  // A path past this many crossings (far more than a canvas-filling drawing makes)
  // loses its further edges rather than growing without bound.
  const size_t need = crossing_count_ + size_t(j1 - j);
  if (need > kMaxCrossings) return;
  // Four spare: the paired rows write a row's four before they know how many count.
  if (crossings_.size() < need + 4) crossings_.resize(std::max(need + 4, 2 * crossings_.size()));
  uint64_t* out = crossings_.data() + crossing_count_;
  const int shift = samples_.shift;  // n = 1 << shift
  int y = int(j >> shift), k = int(j & (n - 1));
  const int y_last = int((j1 - 1) >> shift);
  if (min_y_ > max_y_) min_y_ = y, max_y_ = y_last;
  min_y_ = std::min(min_y_, y);
  max_y_ = std::max(max_y_, y_last);
  // A crossing left of a row's pixels drawn counts at the first of them, one right
  // of them at their end: the windings over the pixels drawn stay what they are.
  SampledEdge edge{a.x, a.y, b.y, dxdy, up, 0, double(width_)};
#if defined(__SSE2__)
  if (paired_) {
    out = AddPairedRows(edge, y, y_last + 1, out);
    crossing_count_ = size_t(out - crossings_.data());
    return;
  }
#endif
  int bounds_of = -1;  // the row edge.left and edge.right are for, when not all is drawn
  RowCursor row{y, double(y), uint64_t(y) << 32, out};
  auto one_line = [&] {
    if (!whole_ && row.y != bounds_of) {
      bounds_of = row.y;
      edge.left = row_lo_[size_t(row.y - clip_y0_)];
      edge.right = row_hi_[size_t(row.y - clip_y0_)];
    }
    const double sy = row.top + sample_y_[k];
    if (edge.left < edge.right && sy >= a.y && sy < b.y) {  // a row drawn; not past either end by rounding
      double x = a.x + (sy - a.y) * dxdy;
      // The first sample on or right of x: ceil(x - s.x), within 0 .. width.
      double v = x - sample_x_[k];
      v = v > edge.left ? (v < edge.right ? v : edge.right) : edge.left;  // NaN (from edges of extreme slope) to the left
      int cell = int(v);
      cell += cell < v;
      *out++ = row.bits | uint64_t(cell) << 8 | uint64_t(k) << 1 | up;
    }
    if (++k == n) {
      row.Next(out, row_count_);
      k = 0;
    }
    ++j;
  };
  while (j < j1) one_line();
  if (out != row.begin) row_count_[size_t(row.y)] += uint32_t(out - row.begin);
  crossing_count_ = size_t(out - crossings_.data());
}

#if defined(__SSE2__)
inline uint64_t* Rasterizer::AddPairedRows(const SampledEdge& edge, int y, int y_end, uint64_t* out) {
  // The same sums as AddSampledLine's one line at a time: a row's two sample lines in
  // the lanes of one register, then each line's two samples in another. A line counts
  // the edge when its sample lies on or below the edge's top and above its bottom;
  // all four crossings are stored, and the end moves past those that count.
  const __m128d sx01 = _mm_loadu_pd(sample_x_), sx23 = _mm_loadu_pd(sample_x_ + 2);
  const __m128d sy02 = _mm_set_pd(sample_y_[2], sample_y_[0]);
  const __m128d ay = _mm_set1_pd(edge.ay), by = _mm_set1_pd(edge.by), ax = _mm_set1_pd(edge.ax),
                slope = _mm_set1_pd(edge.dxdy);
  __m128d lo = _mm_set1_pd(edge.left), hi = _mm_set1_pd(edge.right);
  const uint64_t up = edge.up;
  const __m128i bits01 = _mm_set_epi64x(int64_t(uint64_t(1) << 1 | up), int64_t(up));
  const __m128i bits23 = _mm_set_epi64x(int64_t(uint64_t(3) << 1 | up), int64_t(uint64_t(2) << 1 | up));
  auto cells = [&](__m128d v) {  // ceil of the clamped v, as 64-bit lanes
    v = _mm_min_pd(_mm_max_pd(v, lo), hi);  // maxpd keeps lo where v is not a number
    __m128i cell = _mm_cvttpd_epi32(v);
    const __m128i below = _mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(cell), v));  // 64-bit masks
    cell = _mm_sub_epi32(cell, _mm_shuffle_epi32(below, _MM_SHUFFLE(3, 3, 2, 0)));
    return _mm_slli_epi64(_mm_unpacklo_epi32(cell, _mm_setzero_si128()), 8);
  };
  double top = double(y);
  for (; y < y_end; ++y, top += 1) {
    if (!whole_) {  // this row's bounds, or none of it drawn
      const double l = row_lo_[size_t(y - clip_y0_)], h = row_hi_[size_t(y - clip_y0_)];
      if (!(l < h)) continue;
      lo = _mm_set1_pd(l);
      hi = _mm_set1_pd(h);
    }
    const __m128d sy = _mm_add_pd(_mm_set1_pd(top), sy02);
    const int counted = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(sy, ay), _mm_cmplt_pd(sy, by)));
    const __m128d x = _mm_add_pd(ax, _mm_mul_pd(_mm_sub_pd(sy, ay), slope));
    const __m128i rb = _mm_set1_epi64x(int64_t(uint64_t(y) << 32));
    uint64_t* const begin = out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_or_si128(cells(_mm_sub_pd(_mm_unpacklo_pd(x, x), sx01)), bits01), rb));
    out += (counted & 1) * 2;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_or_si128(cells(_mm_sub_pd(_mm_unpackhi_pd(x, x), sx23)), bits23), rb));
    out += (counted >> 1) * 2;
    row_count_[size_t(y)] += uint32_t(out - begin);
  }
  return out;
}
#endif

}  // namespace swf
