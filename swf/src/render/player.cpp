/*
 * Steps a movie's timeline and hands the resulting display list on, either to the drawer for
 * pixels or shape by shape to a visitor. The constructor reserves memory for the timelines and
 * then starts the stage, whose current frame the navigation methods move and the visits read. Free
 * functions beside the player estimate memory, translate quality names and fit a stage into a
 * pixel area.
 */
#include <algorithm>
#include <cmath>

#include "render/display_list.h"
#include "render/drawer.h"
#include "render/paint.h"
#include "render/shape_builder.h"
#include "swf/render.h"

namespace swf {

struct MoviePlayer::Impl {
  std::shared_ptr<const Movie> movie;
  DrawControl control;
  DisplayListPlayer stage;
  MemoryHold timeline_hold;  // what the timelines take of control.pool
  std::unique_ptr<Drawer> drawer;

  // Shapes in drawing order, for VisitShapes.
  void Visit(const DisplayList& l, const Affine& m, const ColorMatrix& cx, bool mask, int nesting,
             const std::function<void(const ShapeInstance&)>& visit) const {
    for (const auto& [depth, o] : l) {
      Affine t = m * Affine::From(o.matrix);
      // The placement's own transform runs first, then the enclosing one, which also scales the
      // inner add term: inner add 40 under mul 0.5, add 10 gives 40 * 0.5 + 10 = 30.
      ColorMatrix c = cx.Then(ColorMatrix::From(o.color_transform));
      // Inherited downwards: everything nested in a clipping placement counts as mask too.
      bool is_mask = mask || o.clip_depth != 0;
      if (o.children) {
        // Bounds the recursion; children nested deeper are left out without an error.
        if (nesting < kMaxNesting) Visit(*o.children, t, c, is_mask, nesting + 1, visit);
        continue;
      }
      ShapeInstance s;
      s.a = t.a, s.b = t.b, s.c = t.c, s.d = t.d, s.tx = t.tx, s.ty = t.ty;
      std::copy(c.mul, c.mul + 4, s.color_mul);
      std::copy(c.add, c.add + 4, s.color_add);
      s.is_mask = is_mask;
      if (const DefineShape* shape = stage.shape(o.character_id)) {
        s.shape = &shape->shape;
        s.non_zero = shape->version >= 4 && shape->uses_fill_winding;
        visit(s);
      } else if (const DefineMorphShape* morph = stage.morph(o.character_id)) {
        // The ratio's 0..65535 becomes 0..1. The interpolated shape is a local that s.shape points
        // to, so a visitor must not keep that pointer after it returns.
        Shape shape = InterpolateMorph(*morph, o.ratio / 65535.0);
        s.shape = &shape;
        s.is_morph = true;
        visit(s);
      }
    }
  }
};

MoviePlayer::MoviePlayer(std::shared_ptr<const Movie> movie) : MoviePlayer(std::move(movie), DrawControl{}) {}

MoviePlayer::MoviePlayer(std::shared_ptr<const Movie> movie, const DrawControl& control)
    : impl_(std::make_unique<Impl>()) {
  // A null movie becomes an empty one, so movie() always has something to dereference.
  if (!movie) movie = std::make_shared<const Movie>();
  impl_->movie = movie;
  impl_->control = control;
  impl_->timeline_hold = MemoryHold(control.pool, control.wait_ms, control.cancel);
  impl_->drawer = std::make_unique<Drawer>(impl_->stage, control);
  if (control.pool) {
    size_t timelines = 0, largest = 0;
    CountDrawing(movie->tags, timelines, largest);
    // Taken before Start, so that the timelines are accounted for before the stage begins on them.
    impl_->timeline_hold.Resize(timelines, LimitError::Kind::Drawing, "the movie's timelines");
  }
  impl_->stage.Start(*movie);
}

MoviePlayer::~MoviePlayer() = default;

int MoviePlayer::frame_count() const { return impl_->stage.frame_count(); }
int MoviePlayer::current_frame() const { return impl_->stage.frame(); }
void MoviePlayer::Rewind() { impl_->stage.Rewind(); }
void MoviePlayer::NextFrame() { impl_->stage.Next(); }

void MoviePlayer::Seek(int frame) {
  frame = std::clamp(frame, 0, frame_count() - 1);
  DisplayListPlayer& stage = impl_->stage;
  // The stage is only stepped forwards, so an earlier frame means replaying from the start.
  if (frame < stage.frame()) stage.Rewind();
  while (stage.frame() < frame) stage.Next();
}

const Movie& MoviePlayer::movie() const { return *impl_->movie; }
Rgba MoviePlayer::background() const { return impl_->stage.background(); }

bool MoviePlayer::Render(Canvas& canvas, const View& view, bool transparent) const {
  return impl_->drawer->Render(canvas, view, transparent);
}

bool MoviePlayer::RenderChanges(Canvas& canvas, const View& view, bool transparent,
                                std::vector<PixelRect>& changed) const {
  return impl_->drawer->RenderChanges(canvas, view, transparent, changed);
}

size_t DrawingBytes(const Movie& movie) {
  size_t timelines = 0, largest = 0;
  CountDrawing(movie.tags, timelines, largest);
  return timelines + largest;
}

// Mirrors the buffers Rasterizer::Reset sizes for area mode, negative sizes counting as 0. With
// 4-byte floats and ints, 100 x 50 gives 102 * 50 * 4 + 50 * 2 * 4 + 102 + 16 = 20918.
size_t RasterBytes(int width, int height) {
  const size_t w = size_t(std::max(width, 0)) + 2, h = size_t(std::max(height, 0));
  return w * h * sizeof(float) + h * 2 * sizeof(int) + w + 16;  // a row's coverage has 16 bytes of slack
}

void MoviePlayer::VisitShapes(const View& view, const std::function<void(const ShapeInstance&)>& visit) const {
  Affine m{view.scale, 0, 0, view.scale, view.offset_x, view.offset_y};
  impl_->Visit(impl_->stage.list(), m, ColorMatrix{}, false, 0, visit);
}

// Ignores ASCII case; an unknown name returns false and leaves `quality` untouched.
bool ParseQuality(const std::string& name, Quality& quality) {
  std::string n;
  for (char c : name) n += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static const struct {
    const char* name;
    Quality quality;
  } kNames[] = {{"low", Quality::Low},         {"medium", Quality::Medium},   {"high", Quality::High},
                {"best", Quality::Best},       {"autolow", Quality::Low},     {"autohigh", Quality::High}};
  for (const auto& k : kNames)
    if (n == k.name) {
      quality = k.quality;
      return true;
    }
  return false;
}

const char* QualityName(Quality quality) {
  switch (quality) {
    case Quality::Low:
      return "low";
    case Quality::Medium:
      return "medium";
    case Quality::High:
      return "high";
    case Quality::Best:
      break;
  }
  return "best";
}

// Takes the smaller scale so the whole stage fits, and centres it: 550 x 400 in 1100 x 1000 gives
// scale 2 and, with ymin 0, offset_y (1000 - 800) / 2 = 100. An empty stage or area yields the
// default View.
View FitView(const Rect& stage, int width, int height) {
  View v;
  double w = stage.width(), h = stage.height();
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return v;
  v.scale = std::min(width / w, height / h);
  v.offset_x = (width - w * v.scale) / 2 - stage.xmin * v.scale;
  v.offset_y = (height - h * v.scale) / 2 - stage.ymin * v.scale;
  return v;
}

}  // namespace swf
