#include "wren/patch.h"

#include <algorithm>
#include <cstring>

namespace wren {
namespace {

constexpr size_t kKeptPixels = 256 * 1024;  // a megabyte

swf::PixelRect Box(const swf::PixelRect& a, const swf::PixelRect& b) {
  return swf::PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Overlapping or sharing an edge.
bool Touch(const swf::PixelRect& a, const swf::PixelRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// What merging two disjoint rectangles adds: pixels of their box that neither holds.
int64_t Waste(const swf::PixelRect& a, const swf::PixelRect& b) { return Box(a, b).area() - a.area() - b.area(); }

bool WorthMerging(const swf::PixelRect& a, const swf::PixelRect& b) {
  return Touch(a, b) || Waste(a, b) * 8 <= a.area() + b.area();
}

// Merges `rects[i]` with every rectangle it should merge with, repeatedly, and puts
// the result at the end.
void Absorb(std::vector<swf::PixelRect>& rects, size_t i) {
  swf::PixelRect r = rects[i];
  rects.erase(rects.begin() + std::ptrdiff_t(i));
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t j = 0; j < rects.size(); ++j)
      if (WorthMerging(r, rects[j])) {
        r = Box(r, rects[j]);
        rects.erase(rects.begin() + std::ptrdiff_t(j));
        merged = true;
        break;
      }
  }
  rects.push_back(r);
}

}  // namespace

void AddRects(std::vector<swf::PixelRect>& rects, const std::vector<swf::PixelRect>& more, int width, int height) {
  for (swf::PixelRect r : more) {
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, width);
    r.y1 = std::min(r.y1, height);
    if (r.empty()) continue;
    rects.push_back(r);
    Absorb(rects, rects.size() - 1);
  }
  while (rects.size() > kMaxPatchRects) {
    size_t best_i = 0, best_j = 1;
    int64_t best = Waste(rects[0], rects[1]);
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (int64_t w = Waste(rects[i], rects[j]); w < best) best = w, best_i = i, best_j = j;
    rects[best_i] = Box(rects[best_i], rects[best_j]);
    rects.erase(rects.begin() + std::ptrdiff_t(best_j));
    Absorb(rects, best_i);  // the larger box may now overlap others
  }
}

void FramePatch::Update(const swf::Canvas& canvas, const std::vector<swf::PixelRect>& changed, bool pending) {
  if (canvas.width != width || canvas.height != height) {
    width = canvas.width;
    height = canvas.height;
    rects.assign(1, swf::PixelRect{0, 0, width, height});
  } else {
    if (!pending) rects.clear();
    AddRects(rects, changed, width, height);
  }
  Gather(canvas);
}

void FramePatch::Gather(const swf::Canvas& canvas) {
  size_t total = 0;
  for (const swf::PixelRect& r : rects) total += size_t(r.area());
  // A buffer grown for a frame that changed all over (the first one, say) is let go
  // once patches have needed much less for two seconds or so: what is not used is not
  // kept, and a movie whose changes come and go does not make and fault in a buffer
  // of megabytes frame after frame.
  constexpr int kLetGoAfter = 48;
  if (pixels.capacity() > 2 * total && pixels.capacity() > kKeptPixels) {
    if (++oversized >= kLetGoAfter) {
      std::vector<uint32_t>().swap(pixels);
      oversized = 0;
    }
  } else {
    oversized = 0;
  }
  try {
    pixels.resize(total);
  } catch (...) {
    rects.clear();
    pixels.clear();
    throw;
  }
  uint32_t* to = pixels.data();
  for (const swf::PixelRect& r : rects) {
    const size_t row = size_t(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y, to += row)
      std::memcpy(to, canvas.pixels.data() + size_t(y) * size_t(canvas.width) + size_t(r.x0), row * sizeof(uint32_t));
  }
}

swf::PixelRect FramePatch::CopyRect(size_t index, size_t& offset, uint32_t* to) const {
  const swf::PixelRect& r = rects[index];
  const size_t row = size_t(r.x1 - r.x0);
  const uint32_t* from = pixels.data() + offset;
  offset += row * size_t(r.y1 - r.y0);
  swf::PixelRect changed{r.x1, r.y1, r.x0, r.y0};  // empty until a pixel differs
  for (int y = r.y0; y < r.y1; ++y, from += row) {
    uint32_t* line = to + size_t(y) * size_t(width) + size_t(r.x0);
    if (std::memcmp(line, from, row * sizeof(uint32_t)) == 0) continue;
    size_t left = 0, right = row - 1;
    while (line[left] == from[left]) ++left;
    while (line[right] == from[right]) --right;
    std::memcpy(line + left, from + left, (right - left + 1) * sizeof(uint32_t));
    changed.x0 = std::min(changed.x0, r.x0 + int(left));
    changed.x1 = std::max(changed.x1, r.x0 + int(right) + 1);
    changed.y0 = std::min(changed.y0, y);
    changed.y1 = y + 1;
  }
  return changed.empty() ? swf::PixelRect{} : changed;
}

swf::PixelRect FramePatch::Bounds() const {
  if (rects.empty()) return swf::PixelRect{};
  swf::PixelRect box = rects.front();
  for (const swf::PixelRect& r : rects) box = Box(box, r);
  return box;
}

}  // namespace wren
