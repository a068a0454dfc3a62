#include "moviecontrol/layout.h"

#include <algorithm>
#include <cmath>

namespace moviecontrol {
namespace {

// The part of a `width` x `height` area that is drawn at full resolution: all of
// it, or the largest part of its shape within kMaxCanvasSide.
double Reduction(int width, int height) {
  const int side = std::max(width, height);
  return side > kMaxCanvasSide ? double(kMaxCanvasSide) / side : 1.0;
}

int Pixels(double v) { return std::clamp(int(std::ceil(v - 1e-6)), 1, kMaxCanvasSide); }

}  // namespace

void ApplyQuality(Quality quality, swf::View& view) {
  // The automatic modes start at their level and stay there: the control has no
  // frame-rate feedback to step down on.
  switch (quality) {
    case Quality::Low:
    case Quality::AutoLow: view.quality = swf::Quality::Low; return;
    case Quality::Medium: view.quality = swf::Quality::Medium; return;
    case Quality::Best: view.quality = swf::Quality::Best; return;
    case Quality::High:
    case Quality::AutoHigh: break;
  }
  view.quality = swf::Quality::High;
}

Layout LayOut(const swf::Rect& stage, int width, int height, ScaleMode mode, Quality quality) {
  Layout l;
  const double sw = stage.width(), sh = stage.height();
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return l;

  const double f = Reduction(width, height);
  const int cw = Pixels(width * f), ch = Pixels(height * f);
  double scale = 0;  // canvas pixels per twip
  switch (mode) {
    case ScaleMode::ShowAll: scale = std::min(cw / sw, ch / sh); break;
    case ScaleMode::NoBorder: scale = std::max(cw / sw, ch / sh); break;
    case ScaleMode::NoScale: scale = f / 20.0; break;
    case ScaleMode::ExactFit: {
      // Drawn at the stage's own shape, as large as the area's larger scale asks,
      // then stretched onto the whole area.
      double s = std::max(width / sw, height / sh);
      const double larger = std::max(sw, sh) * s;
      if (larger > kMaxCanvasSide) s *= kMaxCanvasSide / larger;
      l.canvas_width = Pixels(sw * s);
      l.canvas_height = Pixels(sh * s);
      l.view.scale = s;
      l.view.offset_x = -stage.xmin * s;
      l.view.offset_y = -stage.ymin * s;
      l.width = width;
      l.height = height;
      ApplyQuality(quality, l.view);
      return l;
    }
  }
  l.canvas_width = cw;
  l.canvas_height = ch;
  l.view.scale = scale;
  l.view.offset_x = (cw - sw * scale) / 2 - stage.xmin * scale;
  l.view.offset_y = (ch - sh * scale) / 2 - stage.ymin * scale;
  l.width = width;
  l.height = height;
  ApplyQuality(quality, l.view);
  return l;
}

}  // namespace moviecontrol
