// The sampled rasterizer against a reference that tests every sample of every pixel
// on its own: the ends snapped to 1/256 of a pixel, a sample line counting an edge
// when it lies on or below the edge's top and above its bottom, a sample right of
// the edge when it lies on or right of where the edge crosses its line. Seeded random
// paths of short and long edges, ends on sample lines and pixel corners, whole and
// clipped to a few rectangles, at each sampled quality and both fill rules.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../src/render/raster.h"
#include "testkit.h"

using namespace swf;

namespace {

constexpr int kWidth = 61, kHeight = 47;

using Path = std::vector<std::pair<Point, Point>>;

std::vector<uint8_t> Reference(const Path& path, Quality quality, FillRule rule) {
  const SamplePattern& s = PatternOf(quality);
  std::vector<uint8_t> out(size_t(kWidth) * kHeight, 0);
  auto snap = [](Point p) { return Point{std::round(p.x * 256) / 256, std::round(p.y * 256) / 256}; };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int inside = 0;
      for (int k = 0; k < s.count; ++k) {
        const double sy = y + s.points[k].y, sx = x + s.points[k].x;
        int winding = 0;
        for (const auto& [from, to] : path) {
          Point a = snap(from), b = snap(to);
          int dir = 1;
          if (a.y > b.y) std::swap(a, b), dir = -1;
          if (!(sy >= a.y && sy < b.y)) continue;
          const double cross = a.x + (sy - a.y) * ((b.x - a.x) / (b.y - a.y));
          if (sx >= cross) winding += dir;
        }
        inside += rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
      }
      out[size_t(y) * kWidth + x] = uint8_t((inside * 255 + s.count / 2) / s.count);
    }
  return out;
}

// Coverage as the rasterizer sweeps it; pixels it does not give are 0.
std::vector<uint8_t> Swept(Rasterizer& r, const Path& path, Quality quality, FillRule rule,
                           const std::vector<PixelRect>& clip, int& outside) {
  r.Reset(kWidth, kHeight, quality);
  if (!clip.empty()) r.SetClip(clip.data(), clip.size());
  for (const auto& [a, b] : path) r.AddLine(a, b);
  std::vector<uint8_t> out(size_t(kWidth) * kHeight, 0);
  r.Sweep(rule, [&](int y, int x0, int x1, const uint8_t* coverage) {
    for (int x = x0; x < x1; ++x) {
      bool drawn = clip.empty();
      for (const PixelRect& c : clip) drawn |= x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
      outside += !drawn;
      out[size_t(y) * kWidth + x] = coverage[x - x0];
    }
  });
  return out;
}

// A closed path of `n` points: each anywhere on (and a little past) the area, or a
// short step from the one before (edges of a row or two, as flattened curves give),
// at times exactly on a sample line or a pixel corner.
Path RandomPath(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> across(-5, kWidth + 5), down(-5, kHeight + 5), step(-2.5, 2.5);
  std::vector<Point> points;
  Point p{across(random), down(random)};
  for (int i = 0; i < n; ++i) {
    switch (random() % 4) {
      case 0:
        p = {across(random), down(random)};
        break;
      case 1:
        p = {std::floor(p.x + step(random)), std::floor(p.y + step(random)) + 0.0625 * double(random() % 2 * 9)};
        break;
      default:
        p = {p.x + step(random), p.y + step(random)};
        break;
    }
    points.push_back(p);
  }
  Path path;
  for (size_t i = 0; i < points.size(); ++i) path.push_back({points[i], points[(i + 1) % points.size()]});
  return path;
}

}  // namespace

TEST_CASE("sampled coverage matches every sample tested on its own, whole and clipped") {
  std::mt19937 random(2207);
  const std::vector<std::vector<PixelRect>> clips = {
      {},
      {{3, 2, 40, 30}},
      {{0, 0, 10, kHeight}, {20, 5, 50, 9}, {45, 7, 61, 40}},  // rows of one span, of two, and none
  };
  Rasterizer r;
  for (Quality quality : {Quality::Low, Quality::Medium, Quality::High}) {
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
      int wrong = 0, outside = 0;
      for (int trial = 0; trial < 60; ++trial) {
        const Path path = RandomPath(random, 3 + int(random() % 40));
        const std::vector<uint8_t> want = Reference(path, quality, rule);
        for (const std::vector<PixelRect>& clip : clips) {
          const std::vector<uint8_t> got = Swept(r, path, quality, rule, clip, outside);
          for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
              bool drawn = clip.empty();
              for (const PixelRect& c : clip) drawn |= x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
              const size_t i = size_t(y) * kWidth + x;
              wrong += drawn && got[i] != want[i];
            }
        }
      }
      const std::string what = std::string(QualityName(quality)) + (rule == FillRule::NonZero ? " non-zero" : " even-odd");
      CHECK_EQ(what + ": " + std::to_string(wrong) + " pixels off, " + std::to_string(outside) + " outside the clip",
               what + ": 0 pixels off, 0 outside the clip");
    }
  }
}
