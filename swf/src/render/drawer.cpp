#include "render/drawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "render/cancel.h"
#include "render/frame_changes.h"
#include "render/renderer.h"
#include "render/shape_cache.h"

namespace swf {
namespace {

// Guards against movies built to exhaust the player (and display_list.h's).
constexpr int kMaxCanvasSide = 16384;
constexpr size_t kMaxCanvasPixels = size_t(1) << 26;  // the rasterizer keeps a float per pixel
// Clip layers open at once: each holds a canvas-sized mask. Past this, a clip layer
// shows nothing of what it clips (real movies nest a few at most).
constexpr size_t kMaxMaskDepth = 16;

}  // namespace

struct Drawer::State {
  State(const DisplayListPlayer& stage, const DrawControl& control)
      : stage(stage), control(control), noted_hold(Hold()), raster_hold(Hold()), mask_hold(Hold()) {
    shapes.Bind(control);
    renderer.SetCancel(control.cancel);
  }

  const DisplayListPlayer& stage;
  DrawControl control;
  MemoryHold noted_hold;  // what the two noted frames take of the pool

  // Drawing state, kept between frames.
  ShapeRenderer renderer;
  ShapeCache shapes;
  std::deque<Mask> masks;  // a stack, reused; growing keeps earlier masks in place
  size_t mask_depth = 0;

  // How the canvas was drawn last by RenderChanges, and what it holds.
  struct DrawnCanvas {
    const uint32_t* pixels = nullptr;  // null: nothing known
    int width = 0, height = 0;
    double scale = 0, offset_x = 0, offset_y = 0;
    Quality quality = Quality::Best;
    bool transparent = false;
    DrawnFrame frame;
  };
  DrawnCanvas drawn;
  DrawnFrame noting;  // the frame being drawn; becomes `drawn.frame`
  // The traversal: collecting notes items instead of drawing; a region limits drawing.
  bool collecting = false;
  const std::vector<PixelRect>* region = nullptr;
  std::vector<uint16_t> path_now, clips_now;

  // What drawing holds of control.pool: the rasterizer's rows and the masks (the
  // shape cache holds what its shapes take, the noted frames above theirs).
  MemoryHold raster_hold, mask_hold;
  CancelPoll Poll() const { return CancelPoll(control.cancel, 1); }

  MemoryHold Hold() const { return MemoryHold(control.pool, control.wait_ms, control.cancel); }

  // Drawing.

  // Whether the character's bounds, transformed, miss the canvas entirely (a
  // character without a shape misses it too).
  bool OffCanvas(uint16_t id, const Affine& m) {
    Rect r;
    if (const DefineShape* shape = stage.shape(id)) {
      r = shape->bounds;
    } else if (const DefineMorphShape* morph = stage.morph(id)) {
      const Rect &a = morph->start_bounds, &b = morph->end_bounds;
      r = {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
    } else {
      return true;
    }
    if (r.width() <= 0 || r.height() <= 0) return false;  // no bounds given: draw it anyway
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point corner : {Point{double(r.xmin), double(r.ymin)}, Point{double(r.xmax), double(r.ymin)},
                         Point{double(r.xmin), double(r.ymax)}, Point{double(r.xmax), double(r.ymax)}}) {
      Point p = m.Apply(corner);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const double margin = 2;  // hairlines drawn a pixel wide may reach past the bounds
    return x1 < -margin || y1 < -margin || x0 > renderer.width() + margin || y0 > renderer.height() + margin;
  }

  // A cleared mask on top of the stack; null when the pool has no room for it.
  Mask* PushMask() {
    const size_t each = size_t(renderer.width()) * size_t(renderer.height());
    const size_t need = std::max(masks.size(), mask_depth + 1) * each;
    if (need > mask_hold.bytes() && !mask_hold.TryResize(need)) return nullptr;
    if (masks.size() <= mask_depth) masks.emplace_back();
    Mask& m = masks[mask_depth++];
    m.Clear(renderer.width(), renderer.height());
    return &m;
  }

  // The canvas pixels that `shape` drawn through `t` may touch, at most: its extent,
  // transformed, widened by its widest line as wide as the transform can make it
  // (none under a pixel), joins and caps included, and a pixel for the edges' own.
  PixelRect BoxOf(const BuiltShape& shape, const Affine& parent, const Affine& own) {
    const Affine t = parent * own;
    const ShapeExtent& e = shape.extent;
    const int w = renderer.width(), h = renderer.height();
    if (e.x1 < e.x0) return {};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point corner : {Point{e.x0, e.y0}, Point{e.x1, e.y0}, Point{e.x0, e.y1}, Point{e.x1, e.y1}}) {
      Point p = t.Apply(corner);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    double pad = 1;
    if (e.line_width > 0) {
      const double width = WidestLine(e.line_width, parent, own, view_scale) + 1;
      pad += width / 2 * e.line_reach + 0.5;
    }
    x0 -= pad, y0 -= pad, x1 += pad, y1 += pad;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return {0, 0, w, h};
    auto to_int = [](double v, int hi) { return int(std::clamp(v, -1.0, double(hi) + 1)); };
    PixelRect r{to_int(std::floor(x0), w), to_int(std::floor(y0), h), to_int(std::ceil(x1) + 1, w),
                to_int(std::ceil(y1) + 1, h)};
    if (e.open_fill) r.x1 = w;  // its winding runs on to the canvas's right side
    return r.ClippedTo(w, h);
  }
  double view_scale = 1.0 / 20.0;

  // Limits drawing to the parts of the region that `box` meets; false when it meets
  // none. Without a region, everything is drawn.
  bool ClipTo(const PixelRect& box) {
    if (!region) return true;
    item_clip.clear();
    for (const PixelRect& b : *region)
      if (const PixelRect part = box.Intersection(b); !part.empty()) item_clip.push_back(part);
    if (item_clip.empty()) return false;
    renderer.SetClip(item_clip);
    return true;
  }
  std::vector<PixelRect> item_clip;

  // Notes a shape of the frame being collected.
  void Note(const BuiltShape& shape, const DisplayObject& o, const Affine& parent, const Affine& t,
            const ColorMatrix& c, bool is_mask) {
    PixelRect box = BoxOf(shape, parent, Affine::From(o.matrix));
    if (box.empty()) return;  // draws nothing on the canvas
    // A frame of more than this is drawn whole: notes must not take what the pool
    // did not give (a frame holds at most kMaxDisplayObjects, each of a few dozen bytes).
    constexpr size_t kMaxNotedBytes = size_t(2) << 20;
    const size_t keys = path_now.size() + clips_now.size();
    if (!noting.complete ||
        (noting.items.size() + 1) * sizeof(DrawnItem) + (noting.keys.size() + keys) * sizeof(uint16_t) >
            kMaxNotedBytes) {
      noting.complete = false;
      return;
    }
    DrawnItem item;
    item.character_id = o.character_id;
    item.ratio = o.ratio;
    item.is_mask = is_mask;
    item.t = t;
    item.parent = parent;
    if (!is_mask) item.c = c;
    item.box = box;
    item.path = uint32_t(noting.keys.size());
    item.path_size = uint32_t(path_now.size());
    noting.keys.insert(noting.keys.end(), path_now.begin(), path_now.end());
    item.clips = uint32_t(noting.keys.size());
    item.clips_size = uint32_t(clips_now.size());
    noting.keys.insert(noting.keys.end(), clips_now.begin(), clips_now.end());
    noting.items.push_back(item);
  }

  void AddObjectToMask(const DisplayObject& o, const Affine& m, Mask* mask, int nesting) {
    Affine t = m * Affine::From(o.matrix);
    if (o.children) {
      if (nesting >= kMaxNesting) return;
      for (const auto& [depth, child] : *o.children) {
        path_now.push_back(depth);
        AddObjectToMask(child, t, mask, nesting + 1);
        path_now.pop_back();
      }
      return;
    }
    const BuiltShape* s = shapes.Get(stage, o.character_id, o.ratio);
    if (!s) return;
    if (collecting) {
      Note(*s, o, m, t, ColorMatrix{}, true);
    } else if (ClipTo(BoxOf(*s, m, Affine::From(o.matrix)))) {
      renderer.AddToMask(*s, t, *mask);
    }
  }

  // Draws `l`, or when collecting notes what drawing it would draw. Both take the
  // same way through it, so that what is noted is what is drawn.
  void DrawList(const DisplayList& l, const Affine& m, const ColorMatrix& cx, const Mask* mask, int nesting) {
    struct Clip {
      uint16_t until;
      const Mask* mask;  // null: clipped away (masks nested past kMaxMaskDepth)
      size_t keys;       // clips_now's size before it
    };
    std::vector<Clip> clips;
    size_t base_depth = mask_depth;
    const size_t base_keys = clips_now.size();
    const CancelPoll poll = Poll();
    // When collecting nothing is drawn: a clip layer's mask is only counted.
    static const Mask kNoted;
    for (const auto& [depth, o] : l) {
      poll.Check();  // between shapes
      while (!clips.empty() && depth > clips.back().until) {
        if (clips.back().mask) --mask_depth;
        clips_now.resize(clips.back().keys);
        clips.pop_back();
      }
      if (!clips.empty() && !clips.back().mask) {  // inside a layer that shows nothing
        if (o.clip_depth) clips.push_back({o.clip_depth, nullptr, clips_now.size()});
        continue;
      }
      const Mask* current = clips.empty() ? mask : clips.back().mask;
      path_now.push_back(depth);
      if (o.clip_depth) {
        Mask* pushed = nullptr;
        if (mask_depth < kMaxMaskDepth) {
          if (collecting) {
            ++mask_depth;
            pushed = const_cast<Mask*>(&kNoted);
          } else {
            pushed = PushMask();
            if (!pushed) noting.complete = false;  // the pool said no: drawn otherwise than noted
          }
        }
        if (!pushed) {
          clips.push_back({o.clip_depth, nullptr, clips_now.size()});
          path_now.pop_back();
          continue;
        }
        Mask& clip = *pushed;
        AddObjectToMask(o, m, &clip, nesting);
        if (current && !collecting) {  // only rows the new mask covers can stay non-zero
          const size_t w = size_t(clip.width);
          for (size_t i = size_t(clip.row_begin) * w; i < size_t(clip.row_end) * w; ++i)
            clip.coverage[i] = uint8_t((clip.coverage[i] * current->coverage[i] + 127) / 255);
        }
        clips.push_back({o.clip_depth, &clip, clips_now.size()});
        clips_now.push_back(uint16_t(path_now.size()));
        clips_now.insert(clips_now.end(), path_now.begin(), path_now.end());
        clips_now.push_back(o.clip_depth);
        path_now.pop_back();
        continue;
      }
      Affine t = m * Affine::From(o.matrix);
      ColorMatrix c = cx.Then(ColorMatrix::From(o.color_transform));
      if (c.Invisible()) {
        path_now.pop_back();
        continue;
      }
      if (o.children) {
        if (nesting < kMaxNesting) DrawList(*o.children, t, c, current, nesting + 1);
        path_now.pop_back();
        continue;
      }
      if (!OffCanvas(o.character_id, t)) {
        if (const BuiltShape* s = shapes.Get(stage, o.character_id, o.ratio)) {
          if (collecting)
            Note(*s, o, m, t, c, false);
          else if (ClipTo(BoxOf(*s, m, Affine::From(o.matrix))))
            renderer.Draw(*s, m, Affine::From(o.matrix), c, current);
        }
      }
      path_now.pop_back();
    }
    mask_depth = base_depth;
    clips_now.resize(base_keys);
  }

  // Whether a canvas can be drawn at all (see Render).
  static bool Drawable(const Canvas& canvas) {
    return canvas.width > 0 && canvas.height > 0 && canvas.width <= kMaxCanvasSide &&
           canvas.height <= kMaxCanvasSide &&
           canvas.pixels.size() == size_t(canvas.width) * size_t(canvas.height) &&
           canvas.pixels.size() <= kMaxCanvasPixels;
  }

  // Clears `rects` of the canvas and draws what falls in them, in one pass; false
  // when cancelled.
  bool DrawRegion(Canvas& canvas, const std::vector<PixelRect>& rects, uint32_t clear, const Affine& m) {
    for (const PixelRect& r : rects)
      for (int y = r.y0; y < r.y1; ++y) {
        uint32_t* row = canvas.pixels.data() + size_t(y) * size_t(canvas.width);
        if (clear == 0)
          std::memset(row + r.x0, 0, size_t(r.x1 - r.x0) * sizeof(uint32_t));
        else
          std::fill(row + r.x0, row + r.x1, clear);
      }
    const bool whole = rects.size() == 1 && rects[0].x0 == 0 && rects[0].y0 == 0 &&
                       rects[0].x1 == canvas.width && rects[0].y1 == canvas.height;
    region = whole ? nullptr : &rects;
    renderer.SetClip(rects);
    mask_depth = 0;
    path_now.clear();
    clips_now.clear();
    struct Done {  // the region goes whichever way drawing ends
      State& p;
      int w, h;
      ~Done() {
        p.region = nullptr;
        p.renderer.SetClip({PixelRect{0, 0, w, h}});
      }
    } done{*this, canvas.width, canvas.height};
    try {
      DrawList(stage.list(), m, ColorMatrix{}, nullptr, 0);
    } catch (const DrawCancelled&) {
      renderer.Abandon();
      return false;
    } catch (...) {
      renderer.Abandon();
      throw;
    }
    return true;
  }

  // Readies drawing a frame into `canvas` through `view`: the rasterizer's rows, the
  // renderer, and the transform from stage twips to canvas pixels.
  Affine BeginFrame(Canvas& canvas, const View& view) {
    raster_hold.Resize(RasterBytes(canvas.width, canvas.height), LimitError::Kind::Drawing, "drawing a frame");
    renderer.Begin(canvas, view.quality, view.scale);
    view_scale = view.scale;
    return Affine{view.scale, 0, 0, view.scale, view.offset_x, view.offset_y};
  }

  // Notes what the current frame draws in `noting`; false when cancelled.
  bool Collect(const Affine& m) {
    noting.items.clear();
    noting.keys.clear();
    noting.complete = true;
    collecting = true;
    mask_depth = 0;
    path_now.clear();
    clips_now.clear();
    struct Done {
      State& p;
      ~Done() { p.collecting = false; }
    } done{*this};
    try {
      DrawList(stage.list(), m, ColorMatrix{}, nullptr, 0);
    } catch (const DrawCancelled&) {
      return false;
    }
    return true;
  }
};

Drawer::Drawer(const DisplayListPlayer& stage, const DrawControl& control)
    : state_(std::make_unique<State>(stage, control)) {}

Drawer::~Drawer() = default;

bool Drawer::Render(Canvas& canvas, const View& view, bool transparent) {
  State& p = *state_;
  if (!State::Drawable(canvas)) return true;
  p.drawn.pixels = nullptr;  // whatever RenderChanges knew of a canvas may be drawn over now
  const Affine m = p.BeginFrame(canvas, view);
  const uint32_t clear = transparent ? 0u : Premultiply(p.stage.background());
  return p.DrawRegion(canvas, {PixelRect{0, 0, canvas.width, canvas.height}}, clear, m);
}

bool Drawer::RenderChanges(Canvas& canvas, const View& view, bool transparent, std::vector<PixelRect>& changed) {
  State& p = *state_;
  changed.clear();
  if (!State::Drawable(canvas)) return true;
  const Affine m = p.BeginFrame(canvas, view);
  const uint32_t clear = transparent ? 0u : Premultiply(p.stage.background());
  State::DrawnCanvas& d = p.drawn;
  const bool known = d.pixels == canvas.pixels.data() && d.width == canvas.width && d.height == canvas.height &&
                     d.scale == view.scale && d.offset_x == view.offset_x && d.offset_y == view.offset_y &&
                     d.quality == view.quality && d.transparent == transparent && d.frame.complete;
  d.pixels = nullptr;  // known again once drawn
  if (!p.Collect(m)) return false;
  const PixelRect whole{0, 0, canvas.width, canvas.height};
  std::vector<PixelRect> rects = known && p.noting.complete
                                     ? FrameChanges(d.frame, p.noting, canvas.width, canvas.height)
                                     : std::vector<PixelRect>{whole};
  if (!rects.empty() && !p.DrawRegion(canvas, rects, clear, m)) return false;
  changed = std::move(rects);
  // What was noted is kept for the next frame, if the pool has room for it.
  std::swap(d.frame, p.noting);
  auto bytes = [](const DrawnFrame& f) {
    return f.items.capacity() * sizeof(DrawnItem) + f.keys.capacity() * sizeof(uint16_t);
  };
  if (p.control.pool && !p.noted_hold.TryResize(bytes(d.frame) + bytes(p.noting))) {
    d.frame = DrawnFrame{};
    p.noting = DrawnFrame{};
    p.noted_hold.Release();
    return true;
  }
  d.pixels = canvas.pixels.data();
  d.width = canvas.width;
  d.height = canvas.height;
  d.scale = view.scale;
  d.offset_x = view.offset_x;
  d.offset_y = view.offset_y;
  d.quality = view.quality;
  d.transparent = transparent;
  return true;
}

}  // namespace swf
