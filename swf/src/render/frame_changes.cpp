/*
 * Compares two noted frames and reduces the differences to a short list of rectangles to redraw.
 * FrameChanges walks both item lists in step, as in merging sorted lists, and collects the boxes
 * of items that came, went or differ by SameItem; MergeRects then joins those boxes. Nothing here
 * reads DrawnFrame::complete, so a caller has to check it itself.
 */
#include "render/frame_changes.h"

#include <algorithm>

namespace swf {

bool SameItem(const DrawnFrame& fa, const DrawnItem& a, const DrawnFrame& fb, const DrawnItem& b) {
  // Offsets differ between frames, so the keys themselves are compared; testing the sizes first
  // keeps std::equal within fb's range.
  auto same_keys = [&](uint32_t ia, uint32_t na, uint32_t ib, uint32_t nb) {
    return na == nb && std::equal(fa.keys.begin() + ia, fa.keys.begin() + ia + na, fb.keys.begin() + ib);
  };
  auto same_affine = [](const Affine& x, const Affine& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
  };
  auto same_color = [](const ColorMatrix& x, const ColorMatrix& y) {
    return std::equal(x.mul, x.mul + 4, y.mul) && std::equal(x.add, x.add + 4, y.add);
  };
  return a.character_id == b.character_id && a.ratio == b.ratio && a.is_mask == b.is_mask &&
         same_affine(a.t, b.t) && same_affine(a.parent, b.parent) && same_color(a.c, b.c) &&
         same_keys(a.clips, a.clips_size, b.clips, b.clips_size);
}

std::vector<PixelRect> FrameChanges(const DrawnFrame& was, const DrawnFrame& now, int width, int height) {
  std::vector<PixelRect> boxes;
  // A path sorts before its extensions: {3} comes before {3, 1}, and that before {4}.
  auto path_less = [](const DrawnFrame& fa, const DrawnItem& a, const DrawnFrame& fb, const DrawnItem& b) {
    return std::lexicographical_compare(fa.keys.begin() + a.path, fa.keys.begin() + a.path + a.path_size,
                                        fb.keys.begin() + b.path, fb.keys.begin() + b.path + b.path_size);
  };
  size_t i = 0, j = 0;
  while (i < was.items.size() || j < now.items.size()) {
    // `was` is behind: its item has no partner in `now`, so its old place needs redrawing.
    if (j == now.items.size() || (i < was.items.size() && path_less(was, was.items[i], now, now.items[j]))) {
      boxes.push_back(was.items[i++].box);
    } else if (i == was.items.size() || path_less(now, now.items[j], was, was.items[i])) {
      boxes.push_back(now.items[j++].box);
    } else {
      if (!SameItem(was, was.items[i], now, now.items[j])) {
        boxes.push_back(was.items[i].box);
        boxes.push_back(now.items[j].box);
      }
      ++i, ++j;
    }
  }
  return MergeRects(boxes, width, height);
}

std::vector<PixelRect> MergeRects(const std::vector<PixelRect>& boxes, int width, int height) {
  constexpr int64_t kRectCost = 32 * 32;
  constexpr size_t kMaxRects = 32;
  std::vector<PixelRect> rects;
  for (PixelRect box : boxes) {
    if (box.empty()) continue;
    for (;;) {
      // Two 10x10 boxes join if their union is 40x30 (1200 <= 200 + 1024), but not if 50x30.
      size_t k = 0;
      while (k < rects.size() && box.Union(rects[k]).area() > box.area() + rects[k].area() + kRectCost) ++k;
      if (k == rects.size() && rects.size() == kMaxRects) {
        k = 0;
        for (size_t q = 1; q < rects.size(); ++q)
          if (box.Union(rects[q]).area() - rects[q].area() < box.Union(rects[k]).area() - rects[k].area()) k = q;
      }
      if (k == rects.size()) break;
      // The grown box may now reach rectangles it passed before, so the search starts again.
      box = box.Union(rects[k]);
      rects.erase(rects.begin() + std::ptrdiff_t(k));
    }
    rects.push_back(box);
  }
  int64_t total = 0;
  for (const PixelRect& r : rects) total += r.area();
  // Past 60% of the canvas, overlaps counted twice, one full rectangle replaces the list.
  if (total * 10 > int64_t(width) * height * 6) rects.assign(1, PixelRect{0, 0, width, height});
  return rects;
}

}  // namespace swf
