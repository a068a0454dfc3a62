/*
 * Gathers changed rectangles into a short list that do not overlap, then copies them while
 * narrowing each to the pixels that really differ. Add feeds new changes through AddRects, which
 * merges by way of Absorb; CopyRect then reads the canvas by a rectangle's index, so the list must
 * not change between choosing an index and copying.
 */
#include "wren/patch.h"

#include <algorithm>
#include <cstring>

namespace wren {
namespace {

// What merging two disjoint rectangles adds: pixels of their box that neither holds.
int64_t Waste(const swf::PixelRect& a, const swf::PixelRect& b) { return a.Union(b).area() - a.area() - b.area(); }

// Touching is tested first because Waste is meant for disjoint rectangles. Two 10 x 10 squares
// side by side with a gap of 2 waste 20 pixels and merge (160 <= 200); with a gap of 3 they stay
// apart (240 > 200).
bool WorthMerging(const swf::PixelRect& a, const swf::PixelRect& b) {
  return a.Touches(b) || Waste(a, b) * 8 <= a.area() + b.area();
}

// Merges `rects[i]` with every rectangle it should merge with, repeatedly, and puts
// the result at the end.
void Absorb(std::vector<swf::PixelRect>& rects, size_t i) {
  swf::PixelRect r = rects[i];
  rects.erase(rects.begin() + std::ptrdiff_t(i));
  // Starts over after each merge, since the grown box may now reach rectangles already passed
  // over. Every merge removes one rectangle, so the loop ends.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t j = 0; j < rects.size(); ++j)
      if (WorthMerging(r, rects[j])) {
        r = r.Union(rects[j]);
        rects.erase(rects.begin() + std::ptrdiff_t(j));
        merged = true;
        break;
      }
  }
  rects.push_back(r);
}

}  // namespace

void AddRects(std::vector<swf::PixelRect>& rects, const std::vector<swf::PixelRect>& more, int width, int height) {
  for (const swf::PixelRect& changed : more) {
    const swf::PixelRect r = changed.ClippedTo(width, height);
    if (r.empty()) continue;
    rects.push_back(r);
    // The rectangles already listed are apart from each other, so only the new one needs checking.
    Absorb(rects, rects.size() - 1);
  }
  while (rects.size() > kMaxPatchRects) {
    size_t best_i = 0, best_j = 1;
    int64_t best = Waste(rects[0], rects[1]);
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (int64_t w = Waste(rects[i], rects[j]); w < best) best = w, best_i = i, best_j = j;
    rects[best_i] = rects[best_i].Union(rects[best_j]);
    // best_j is greater than best_i, so erasing it leaves best_i pointing at the merged box.
    rects.erase(rects.begin() + std::ptrdiff_t(best_j));
    Absorb(rects, best_i);  // the larger box may now overlap others
  }
}

void FramePatch::Add(int canvas_width, int canvas_height, const std::vector<swf::PixelRect>& changed) {
  // A new patch is 0 x 0, so its first real canvas also lands here and is taken whole; older
  // rectangles are dropped, as they belong to another size.
  if (canvas_width != width || canvas_height != height) {
    width = canvas_width;
    height = canvas_height;
    rects.assign(1, swf::PixelRect{0, 0, width, height});
    return;
  }
  AddRects(rects, changed, width, height);
}

swf::PixelRect FramePatch::CopyRect(size_t index, const swf::Canvas& from, uint32_t* to) const {
  const swf::PixelRect& r = rects[index];
  const size_t row = size_t(r.x1 - r.x0);
  // Inverted on purpose, so that the first differing row sets all the sides through min and max.
  swf::PixelRect changed{r.x1, r.y1, r.x0, r.y0};  // empty until a pixel differs
  for (int y = r.y0; y < r.y1; ++y) {
    const uint32_t* source = from.pixels.data() + size_t(y) * size_t(width) + size_t(r.x0);
    uint32_t* line = to + size_t(y) * size_t(width) + size_t(r.x0);
    if (std::memcmp(line, source, row * sizeof(uint32_t)) == 0) continue;
    // The memcmp above found a difference, so both scans stop inside the row. If pixels 3 and 7
    // differ in a rectangle starting at x 10, five pixels are copied and the box spans 13 to 18.
    size_t left = 0, right = row - 1;
    while (line[left] == source[left]) ++left;
    while (line[right] == source[right]) --right;
    std::memcpy(line + left, source + left, (right - left + 1) * sizeof(uint32_t));
    changed.x0 = std::min(changed.x0, r.x0 + int(left));
    changed.x1 = std::max(changed.x1, r.x0 + int(right) + 1);
    changed.y0 = std::min(changed.y0, y);
    changed.y1 = y + 1;
  }
  return changed.empty() ? swf::PixelRect{} : changed;
}

// The size test keeps a 0 x 0 patch with one empty rectangle from counting as covered.
bool FramePatch::covers_all() const {
  return rects.size() == 1 && rects[0].x0 == 0 && rects[0].y0 == 0 && rects[0].x1 == width && rects[0].y1 == height &&
         width > 0 && height > 0;
}

}  // namespace wren
