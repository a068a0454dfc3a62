// Where the stage goes for each scale mode, within the canvas limit, and how each
// quality draws.
#include <cmath>

#include "moviecontrol/layout.h"
#include "testkit.h"

using namespace moviecontrol;

namespace {

// Rectangles are given as xmin, xmax, ymin, ymax in twentieths of a pixel, hence the factor 20.
const swf::Rect kStage{0, 550 * 20, 0, 400 * 20};  // 550 x 400 pixels
// 320 x 240 pixels with its corner at (10, -5), so a layout that ignores the stage's origin
// misplaces it and fails.
const swf::Rect kShifted{200, 200 + 320 * 20, -100, -100 + 240 * 20};

// The stage's corners in canvas pixels under `l`.
struct Box {
  double left, top, right, bottom;
};
// Scales first, then adds the offset. For kShifted at scale 1/20, an offset_x of 30 gives left =
// 200 / 20 + 30 = 40.
Box StageIn(const Layout& l, const swf::Rect& stage) {
  return {stage.xmin * l.view.scale + l.view.offset_x, stage.ymin * l.view.scale + l.view.offset_y,
          stage.xmax * l.view.scale + l.view.offset_x, stage.ymax * l.view.scale + l.view.offset_y};
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

}  // namespace

// The three areas are close to the stage's shape, much taller and much wider, so that both width
// and height get to be the limiting side.
TEST_CASE("show all fits the whole stage in the area, centred, as the renderer's own fit") {
  for (const swf::Rect& stage : {kStage, kShifted})
    for (auto [w, h] : {std::pair{533, 400}, std::pair{200, 600}, std::pair{1000, 100}}) {
      const Layout l = LayOut(stage, w, h, ScaleMode::ShowAll, Quality::High);
      const swf::View fit = swf::FitView(stage, w, h);
      CHECK_EQ(l.canvas_width, w);
      CHECK_EQ(l.canvas_height, h);
      CHECK(Near(l.view.scale, fit.scale) && Near(l.view.offset_x, fit.offset_x) && Near(l.view.offset_y, fit.offset_y));
      CHECK(l.x == 0 && l.y == 0 && l.width == w && l.height == h);
    }
}

TEST_CASE("no border covers the area with the stage's aspect kept, centred") {
  for (auto [w, h] : {std::pair{533, 400}, std::pair{200, 600}, std::pair{1000, 100}}) {
    const Layout l = LayOut(kShifted, w, h, ScaleMode::NoBorder, Quality::High);
    // For 200 x 600 the height decides: a scale of 600 / 4800 = 0.125 makes the stage 800 wide, so
    // it runs from -300 to 500 and loses 300 pixels at each side.
    const Box b = StageIn(l, kShifted);
    CHECK(b.left <= 1e-6 && b.top <= 1e-6 && b.right >= w - 1e-6 && b.bottom >= h - 1e-6);
    CHECK(Near(b.left, -(b.right - w)) && Near(b.top, -(b.bottom - h)));  // centred
    CHECK(Near(b.left, 0) || Near(b.top, 0));                            // no more than needed
  }
}

TEST_CASE("no scale draws one stage pixel to one pixel, centred") {
  const Layout l = LayOut(kShifted, 400, 100, ScaleMode::NoScale, Quality::High);
  CHECK(Near(l.view.scale, 1.0 / 20));
  const Box b = StageIn(l, kShifted);
  // The area is wider but lower than the stage: left is 40, while top is -70, so 70 pixels are cut
  // off above and as many below.
  CHECK(Near(b.right - b.left, 320) && Near(b.left, (400 - 320) / 2.0) && Near(b.top, (100 - 240) / 2.0));
}

TEST_CASE("exact fit draws the stage at its own shape and stretches it onto the whole area") {
  for (auto [w, h] : {std::pair{533, 400}, std::pair{200, 600}, std::pair{1000, 100}}) {
    const Layout l = LayOut(kShifted, w, h, ScaleMode::ExactFit, Quality::High);
    const Box b = StageIn(l, kShifted);
    CHECK(Near(b.left, 0) && Near(b.top, 0));
    // The view has a single scale, so a stage that fills both sides of the canvas means that the
    // canvas has the stage's shape, to within a pixel of rounding.
    CHECK(std::fabs(b.right - l.canvas_width) < 1 && std::fabs(b.bottom - l.canvas_height) < 1);
    CHECK(l.canvas_width >= w || l.canvas_height >= h);  // never drawn smaller than it is shown
    CHECK((l.canvas_width >= w - 1 && l.canvas_height >= h - 1));
    CHECK(l.x == 0 && l.y == 0 && l.width == w && l.height == h);
  }
}

TEST_CASE("large areas are drawn within the canvas limit and stretched; empty ones not at all") {
  for (ScaleMode m : {ScaleMode::ShowAll, ScaleMode::NoBorder, ScaleMode::ExactFit, ScaleMode::NoScale}) {
    const Layout l = LayOut(kStage, 20000, 300, m, Quality::High);
    // Only the canvas is capped; width and height keep the area's full size, and stretching makes
    // up the difference.
    CHECK(l.canvas_width <= kMaxCanvasSide && l.canvas_height <= kMaxCanvasSide && !l.empty());
    CHECK(l.width == 20000 && l.height == 300);
    CHECK(LayOut(kStage, 0, 300, m, Quality::High).empty());
    CHECK(LayOut(kStage, 300, -1, m, Quality::High).empty());
    CHECK(LayOut(swf::Rect{}, 300, 300, m, Quality::High).empty());
  }
  // A 20000 x 300 area at a fifth of its size keeps its shape (4096 x 62 or so).
  const Layout l = LayOut(kStage, 20000, 300, ScaleMode::ShowAll, Quality::High);
  CHECK_EQ(l.canvas_width, kMaxCanvasSide);
  // 300 * 4096 / 20000 = 61.44, so rounding either way passes.
  CHECK(std::abs(l.canvas_height - 62) <= 1);
}

TEST_CASE("each quality draws at the renderer's level of that name; the automatic ones at their start") {
  const struct {
    Quality q;
    swf::Quality drawn;
  } table[] = {{Quality::Low, swf::Quality::Low},       {Quality::AutoLow, swf::Quality::Low},
               {Quality::High, swf::Quality::High},     {Quality::AutoHigh, swf::Quality::High},
               {Quality::Medium, swf::Quality::Medium}, {Quality::Best, swf::Quality::Best}};
  // Exact fit sizes its canvas differently from show all, and the quality must not depend on that.
  for (const auto& row : table)
    for (ScaleMode m : {ScaleMode::ShowAll, ScaleMode::ExactFit})
      CHECK(LayOut(kStage, 100, 100, m, row.q).view.quality == row.drawn);
}
