// Draws a player's frames: its display list through the shape cache, the renderer
// and the clip masks, whole (Render) or by what changed since the frame it drew last
// (RenderChanges; frame_changes.h). It owns what drawing keeps between frames: the
// built shapes, the gradient ramps, the masks, the rasterizer's rows, the frame noted.
#pragma once

#include <memory>
#include <vector>

#include "render/display_list.h"
#include "swf/render.h"

namespace swf {

class Drawer {
 public:
  // Draws what `stage` shows (which outlives it), taking its memory from
  // `control`'s pool.
  Drawer(const DisplayListPlayer& stage, const DrawControl& control);
  ~Drawer();
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  // As MoviePlayer::Render and MoviePlayer::RenderChanges.
  bool Render(Canvas& canvas, const View& view, bool transparent);
  bool RenderChanges(Canvas& canvas, const View& view, bool transparent, std::vector<PixelRect>& changed);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace swf
