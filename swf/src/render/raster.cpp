#include "render/raster.h"

#include <algorithm>
#include <cmath>

namespace swf {
namespace {

// Area of clamp(s, 0, 1) integrated from -infinity to t.
inline double RampIntegral(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return t - 0.5;
  return 0.5 * t * t;
}

}  // namespace

void Rasterizer::Reset(int width, int height, bool antialias) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  antialias_ = antialias;
  stride_ = width_ + 2;
  size_t need = size_t(stride_) * size_t(height_);
  if (accumulation_.size() != need) accumulation_.assign(need, 0.0f);
  if (coverage_.size() < size_t(stride_)) coverage_.resize(stride_);
  row_min_.assign(height_, INT32_MAX);
  row_max_.assign(height_, -1);
  min_y_ = 0;
  max_y_ = -1;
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
  if (!antialias_) {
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
  if (b.y <= 0 || a.y >= height_ || a.y == b.y) return;
  a.x = std::clamp(a.x, 0.0, double(width_));
  b.x = std::clamp(b.x, 0.0, double(width_));
  double dxdy = (b.x - a.x) / (b.y - a.y);
  double top = std::max(a.y, 0.0), bottom = std::min(b.y, double(height_));
  int y_end = int(std::ceil(bottom));
  for (int y = int(std::floor(top)); y < y_end; ++y) {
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
  // edge through a pixel centre then falls to one side the way it does there.
  auto snap = [](double v) { return std::round(v * 256) / 256; };
  a = {snap(a.x), snap(a.y)};
  b = {snap(b.x), snap(b.y)};
  if (a.y == b.y) return;
  float dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  // Rows whose centre y + 0.5 lies in [a.y, b.y).
  int y0 = std::max(int(std::ceil(a.y - 0.5)), 0);
  int y1 = std::min(int(std::ceil(b.y - 0.5)), height_);
  double dxdy = (b.x - a.x) / (b.y - a.y);
  for (int y = y0; y < y1; ++y) {
    double x = a.x + (y + 0.5 - a.y) * dxdy;
    int cell = int(std::clamp(std::ceil(x - 0.5), 0.0, double(width_)));
    Row(y)[cell] += dir;
    Touch(y, cell, cell);
  }
}

}  // namespace swf
