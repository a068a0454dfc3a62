#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "render/cancel.h"
#include "render/frame_changes.h"
#include "render/renderer.h"
#include "render/shape_builder.h"
#include "swf/render.h"

namespace swf {
namespace {

// Guards against movies built to exhaust the player.
constexpr int kMaxNesting = 16;               // sprites inside sprites
constexpr size_t kMaxDisplayObjects = 20000;  // across all display lists
constexpr int kMaxCanvasSide = 16384;
constexpr size_t kMaxCanvasPixels = size_t(1) << 26;  // the rasterizer keeps a float per pixel
constexpr size_t kMaxShapeCacheEdges = 4u << 20;
// Clip layers open at once: each holds a canvas-sized mask. Past this, a clip layer
// shows nothing of what it clips (real movies nest a few at most).
constexpr size_t kMaxMaskDepth = 16;

// A timeline's control tags, frame by frame.
struct Timeline {
  std::vector<std::vector<const Tag*>> frames;
};

// What a timeline of `frames` frames and `controls` control tags keeps.
size_t TimelineBytes(size_t frames, size_t controls) {
  return sizeof(Timeline) + frames * sizeof(std::vector<const Tag*>) + controls * sizeof(const Tag*);
}

// What the timelines of `tags` and of the sprites among them keep, and the largest
// shape among them once built.
void CountDrawing(const std::vector<Tag>& tags, size_t& timelines, size_t& largest) {
  size_t frames = 1, controls = 0;
  for (const Tag& tag : tags) {
    if (std::holds_alternative<ShowFrame>(tag)) ++frames;
    if (std::holds_alternative<PlaceObject>(tag) || std::holds_alternative<RemoveObject>(tag)) ++controls;
    if (auto* s = std::get_if<DefineShape>(&tag)) largest = std::max(largest, BuiltShapeBytes(s->shape));
    if (auto* m = std::get_if<DefineMorphShape>(&tag)) largest = std::max(largest, BuiltShapeBytes(*m));
    if (auto* sp = std::get_if<DefineSprite>(&tag)) CountDrawing(sp->tags, timelines, largest);
  }
  // Besides the frames: an entry in the character maps for each tag at most.
  timelines += TimelineBytes(frames, controls) + tags.size() * 32;
}

Timeline BuildTimeline(const std::vector<Tag>& tags) {
  Timeline t;
  t.frames.emplace_back();
  for (const Tag& tag : tags) {
    if (std::holds_alternative<ShowFrame>(tag))
      t.frames.emplace_back();
    else if (std::holds_alternative<PlaceObject>(tag) || std::holds_alternative<RemoveObject>(tag))
      t.frames.back().push_back(&tag);
  }
  // Tags after the last ShowFrame are never shown; a timeline without any keeps one frame.
  if (t.frames.size() > 1) t.frames.pop_back();
  return t;
}

struct DisplayObject;
using DisplayList = std::map<uint16_t, DisplayObject>;  // by depth

struct DisplayObject {
  uint16_t character_id = 0;
  Matrix matrix;
  ColorTransform color_transform;
  uint16_t ratio = 0;
  uint16_t clip_depth = 0;
  // A sprite's own timeline state.
  const Timeline* timeline = nullptr;
  int frame = 0;
  std::unique_ptr<DisplayList> children;
};

}  // namespace

struct MoviePlayer::Impl {
  std::shared_ptr<const Movie> movie;
  DrawControl control;
  Timeline root;
  std::unordered_map<uint16_t, const DefineShape*> shapes;
  std::unordered_map<uint16_t, const DefineMorphShape*> morphs;
  std::unordered_map<uint16_t, Timeline> sprites;
  std::unordered_set<uint16_t> defined;
  std::vector<uint16_t> running;  // sprites whose frames are being run, outermost first
  Rgba background{255, 255, 255, 255};

  DisplayList list;
  int frame = 0;
  size_t object_count = 0;

  // Drawing state, kept between frames.
  mutable ShapeRenderer renderer;
  mutable std::unordered_map<const DefineShape*, BuiltShape> built;
  mutable size_t built_edges = 0;
  struct MorphCache {
    uint16_t ratio;
    BuiltShape shape;
  };
  mutable std::unordered_map<const DefineMorphShape*, MorphCache> built_morphs;
  mutable std::deque<Mask> masks;  // a stack, reused; growing keeps earlier masks in place
  mutable size_t mask_depth = 0;

  // How the canvas was drawn last by RenderChanges, and what it holds.
  struct DrawnCanvas {
    const uint32_t* pixels = nullptr;  // null: nothing known
    int width = 0, height = 0;
    double scale = 0, offset_x = 0, offset_y = 0;
    Quality quality = Quality::Best;
    bool transparent = false;
    DrawnFrame frame;
  };
  mutable DrawnCanvas drawn;
  mutable DrawnFrame noting;  // the frame being drawn; becomes `drawn.frame`
  mutable MemoryHold noted_hold;  // what the two noted frames take of the pool
  // The traversal: collecting notes items instead of drawing; a region limits drawing.
  mutable bool collecting = false;
  mutable const std::vector<PixelRect>* region = nullptr;
  mutable std::vector<uint16_t> path_now, clips_now;

  // What drawing holds of control.pool: the timelines, the rasterizer's rows, the
  // masks and the built shapes (the last by shape, to give back what goes).
  MemoryHold timeline_hold;
  mutable MemoryHold raster_hold, mask_hold, cache_hold;
  mutable std::unordered_map<const void*, size_t> cached_bytes;
  CancelPoll Poll() const { return CancelPoll(control.cancel, 1); }

  MemoryHold Hold() const { return MemoryHold(control.pool, control.wait_ms, control.cancel); }

  // Makes room in the shape cache for `bytes` more, emptying it first when they
  // would take it past its bound; throws LimitError when the pool has no room.
  void CacheRoom(size_t bytes) const {
    const size_t bound = control.cache_bytes ? control.cache_bytes : SIZE_MAX;
    if (cache_hold.bytes() + bytes > bound || !cache_hold.TryResize(cache_hold.bytes() + bytes)) {
      built.clear();
      built_morphs.clear();
      built_edges = 0;
      cached_bytes.clear();
      cache_hold.Release();
      cache_hold.Resize(bytes, LimitError::Kind::Drawing, "drawing a shape");
    }
  }
  // Builds a shape for which CacheRoom made room for `bytes`, giving the room back
  // when building fails or is cancelled.
  template <class Build>
  BuiltShape Building(size_t bytes, Build&& build) const {
    try {
      return build();
    } catch (...) {
      cache_hold.TryResize(cache_hold.bytes() - std::min(bytes, cache_hold.bytes()));
      throw;
    }
  }
  void Cached(const void* key, size_t bytes) const {
    size_t& kept = cached_bytes[key];
    if (kept != 0) cache_hold.TryResize(cache_hold.bytes() - kept);  // giving back never fails
    kept = bytes;
  }

  // One dictionary for every kind of character: the first definition of an id wins.
  void Index(const std::vector<Tag>& tags) {
    for (const Tag& tag : tags) {
      if (auto* b = std::get_if<SetBackgroundColor>(&tag)) background = {b->color.r, b->color.g, b->color.b, 255};
      if (auto* s = std::get_if<DefineShape>(&tag); s && defined.insert(s->id).second) shapes.emplace(s->id, s);
      if (auto* m = std::get_if<DefineMorphShape>(&tag); m && defined.insert(m->id).second) morphs.emplace(m->id, m);
      if (auto* sp = std::get_if<DefineSprite>(&tag)) {
        if (defined.insert(sp->id).second) sprites.emplace(sp->id, BuildTimeline(sp->tags));
        Index(sp->tags);
      }
    }
  }

  static size_t CountObjects(const DisplayList& l) {
    size_t n = l.size();
    for (const auto& [depth, o] : l)
      if (o.children) n += CountObjects(*o.children);
    return n;
  }

  void Erase(DisplayList& l, DisplayList::iterator it) {
    object_count -= 1 + (it->second.children ? CountObjects(*it->second.children) : 0);
    l.erase(it);
  }

  // Gives `o` the character `id`: a sprite starts its own timeline at frame 0.
  void SetCharacter(DisplayObject& o, uint16_t id, int nesting) {
    if (o.children) object_count -= CountObjects(*o.children);
    o.character_id = id;
    o.timeline = nullptr;
    o.frame = 0;
    o.children.reset();
    auto it = sprites.find(id);
    if (it == sprites.end() || nesting >= kMaxNesting) return;
    // A sprite that holds itself, directly or further down, stays empty there.
    if (std::find(running.begin(), running.end(), id) != running.end()) return;
    o.timeline = &it->second;
    o.children = std::make_unique<DisplayList>();
    running.push_back(id);
    RunFrame(*o.children, *o.timeline, 0, nesting + 1);
    running.pop_back();
  }

  void Place(DisplayList& l, const PlaceObject& p, int nesting) {
    auto it = l.find(p.depth);
    bool exists = it != l.end();
    if (p.move && !exists && !p.character_id) return;  // nothing to modify
    if (!exists) {
      if (!p.character_id || object_count >= kMaxDisplayObjects) return;
      it = l.emplace(p.depth, DisplayObject{}).first;
      ++object_count;
    } else if (!p.move) {
      // A new placement over an existing one replaces it wholesale.
      if (!p.character_id) return;
      object_count -= it->second.children ? CountObjects(*it->second.children) : 0;
      it->second = DisplayObject{};
    }
    DisplayObject& o = it->second;
    if (p.character_id && (*p.character_id != o.character_id || !p.move || !exists))
      SetCharacter(o, *p.character_id, nesting);
    if (p.matrix) o.matrix = *p.matrix;
    if (p.color_transform) o.color_transform = *p.color_transform;
    if (p.ratio) o.ratio = *p.ratio;
    if (p.clip_depth) o.clip_depth = *p.clip_depth;
  }

  void RunFrame(DisplayList& l, const Timeline& t, int frame, int nesting) {
    for (const Tag* tag : t.frames[size_t(frame)]) {
      if (auto* p = std::get_if<PlaceObject>(tag)) {
        Place(l, *p, nesting);
      } else if (auto* r = std::get_if<RemoveObject>(tag)) {
        auto it = l.find(r->depth);
        if (it != l.end()) Erase(l, it);
      }
    }
  }

  // Moves every sprite in `l` on by one frame, looping at the end of its timeline.
  void AdvanceSprites(DisplayList& l, int nesting) {
    for (auto& [depth, o] : l) {
      if (!o.children) continue;
      running.push_back(o.character_id);
      AdvanceSprites(*o.children, nesting + 1);
      if (o.timeline->frames.size() > 1) {  // a still sprite stays as it is
        int next = o.frame + 1;
        if (next >= int(o.timeline->frames.size())) {
          object_count -= CountObjects(*o.children);
          o.children->clear();
          next = 0;
        }
        o.frame = next;
        RunFrame(*o.children, *o.timeline, next, nesting + 1);
      }
      running.pop_back();
    }
  }

  void Rewind() {
    list.clear();
    object_count = 0;
    frame = 0;
    RunFrame(list, root, 0, 0);
  }

  void Next() {
    if (frame + 1 >= int(root.frames.size())) {
      Rewind();
      return;
    }
    AdvanceSprites(list, 0);
    ++frame;
    RunFrame(list, root, frame, 0);
  }

  // Drawing.

  const BuiltShape* Built(uint16_t id, uint16_t ratio) const {
    if (auto it = shapes.find(id); it != shapes.end()) {
      auto b = built.find(it->second);
      if (b != built.end()) return &b->second;
      if (built_edges > kMaxShapeCacheEdges) {  // keep the cache bounded
        built.clear();
        built_morphs.clear();
        built_edges = 0;
        cached_bytes.clear();
        cache_hold.Release();
      }
      const DefineShape* s = it->second;
      const size_t bytes = control.pool || control.cache_bytes ? BuiltShapeBytes(s->shape) : 0;
      CacheRoom(bytes);
      BuiltShape shape = Building(
          bytes, [&] { return BuildShape(s->shape, s->version >= 4 && s->uses_fill_winding, control.cancel); });
      built_edges += shape.edge_count;
      Cached(s, bytes);
      return &built.emplace(s, std::move(shape)).first->second;
    }
    if (auto it = morphs.find(id); it != morphs.end()) {
      auto b = built_morphs.find(it->second);
      if (b != built_morphs.end() && b->second.ratio == ratio) return &b->second.shape;
      if (b != built_morphs.end()) {  // the in-between of another ratio goes first
        Cached(it->second, 0);
        built_morphs.erase(b);
      }
      const size_t bytes = control.pool || control.cache_bytes ? BuiltShapeBytes(*it->second) : 0;
      CacheRoom(bytes);
      BuiltShape shape = Building(bytes, [&] {
        return BuildShape(InterpolateMorph(*it->second, ratio / 65535.0, control.cancel), false, control.cancel);
      });
      Cached(it->second, bytes);
      MorphCache& c = built_morphs[it->second];
      c.ratio = ratio;
      c.shape = std::move(shape);
      return &c.shape;
    }
    return nullptr;
  }

  // Whether the character's bounds, transformed, miss the canvas entirely (a
  // character without a shape misses it too).
  bool OffCanvas(uint16_t id, const Affine& m) const {
    Rect r;
    if (auto it = shapes.find(id); it != shapes.end()) {
      r = it->second->bounds;
    } else if (auto mt = morphs.find(id); mt != morphs.end()) {
      const Rect &a = mt->second->start_bounds, &b = mt->second->end_bounds;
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
  Mask* PushMask() const {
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
  PixelRect BoxOf(const BuiltShape& shape, const Affine& parent, const Affine& own) const {
    const Affine t = parent.Then(own);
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
  mutable double view_scale = 1.0 / 20.0;

  // Limits drawing to the parts of the region that `box` meets; false when it meets
  // none. Without a region, everything is drawn.
  bool ClipTo(const PixelRect& box) const {
    if (!region) return true;
    item_clip.clear();
    for (const PixelRect& b : *region)
      if (const PixelRect part = box.Intersection(b); !part.empty()) item_clip.push_back(part);
    if (item_clip.empty()) return false;
    renderer.SetClip(item_clip);
    return true;
  }
  mutable std::vector<PixelRect> item_clip;

  // Notes a shape of the frame being collected.
  void Note(const BuiltShape& shape, const DisplayObject& o, const Affine& parent, const Affine& t,
            const ColorMatrix& c, bool is_mask) const {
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

  void AddObjectToMask(const DisplayObject& o, const Affine& m, Mask* mask, int nesting) const {
    Affine t = m.Then(Affine::From(o.matrix));
    if (o.children) {
      if (nesting >= kMaxNesting) return;
      for (const auto& [depth, child] : *o.children) {
        path_now.push_back(depth);
        AddObjectToMask(child, t, mask, nesting + 1);
        path_now.pop_back();
      }
      return;
    }
    const BuiltShape* s = Built(o.character_id, o.ratio);
    if (!s) return;
    if (collecting) {
      Note(*s, o, m, t, ColorMatrix{}, true);
    } else if (ClipTo(BoxOf(*s, m, Affine::From(o.matrix)))) {
      renderer.AddToMask(*s, t, *mask);
    }
  }

  // Draws `l`, or when collecting notes what drawing it would draw. Both take the
  // same way through it, so that what is noted is what is drawn.
  void DrawList(const DisplayList& l, const Affine& m, const ColorMatrix& cx, const Mask* mask, int nesting) const {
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
      Affine t = m.Then(Affine::From(o.matrix));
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
        if (const BuiltShape* s = Built(o.character_id, o.ratio)) {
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
  bool DrawRegion(Canvas& canvas, const std::vector<PixelRect>& rects, uint32_t clear, const Affine& m) const {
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
      const Impl& p;
      int w, h;
      ~Done() {
        p.region = nullptr;
        p.renderer.SetClip({PixelRect{0, 0, w, h}});
      }
    } done{*this, canvas.width, canvas.height};
    try {
      DrawList(list, m, ColorMatrix{}, nullptr, 0);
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
  Affine BeginFrame(Canvas& canvas, const View& view) const {
    raster_hold.Resize(RasterBytes(canvas.width, canvas.height), LimitError::Kind::Drawing, "drawing a frame");
    renderer.Begin(canvas, view.quality, view.scale);
    view_scale = view.scale;
    return Affine{view.scale, 0, 0, view.scale, view.offset_x, view.offset_y};
  }

  // Notes what the current frame draws in `noting`; false when cancelled.
  bool Collect(const Affine& m) const {
    noting.items.clear();
    noting.keys.clear();
    noting.complete = true;
    collecting = true;
    mask_depth = 0;
    path_now.clear();
    clips_now.clear();
    struct Done {
      const Impl& p;
      ~Done() { p.collecting = false; }
    } done{*this};
    try {
      DrawList(list, m, ColorMatrix{}, nullptr, 0);
    } catch (const DrawCancelled&) {
      return false;
    }
    return true;
  }

  // Shapes in drawing order, for VisitShapes.
  void Visit(const DisplayList& l, const Affine& m, const ColorMatrix& cx, bool mask, int nesting,
             const std::function<void(const ShapeInstance&)>& visit) const {
    for (const auto& [depth, o] : l) {
      Affine t = m.Then(Affine::From(o.matrix));
      ColorMatrix c = cx.Then(ColorMatrix::From(o.color_transform));
      bool is_mask = mask || o.clip_depth != 0;
      if (o.children) {
        if (nesting < kMaxNesting) Visit(*o.children, t, c, is_mask, nesting + 1, visit);
        continue;
      }
      ShapeInstance s;
      s.a = t.a, s.b = t.b, s.c = t.c, s.d = t.d, s.tx = t.tx, s.ty = t.ty;
      std::copy(c.mul, c.mul + 4, s.color_mul);
      std::copy(c.add, c.add + 4, s.color_add);
      s.is_mask = is_mask;
      if (auto it = shapes.find(o.character_id); it != shapes.end()) {
        s.shape = &it->second->shape;
        s.non_zero = it->second->version >= 4 && it->second->uses_fill_winding;
        visit(s);
      } else if (auto mt = morphs.find(o.character_id); mt != morphs.end()) {
        Shape shape = InterpolateMorph(*mt->second, o.ratio / 65535.0);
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
  if (!movie) movie = std::make_shared<const Movie>();
  impl_->movie = movie;
  impl_->control = control;
  impl_->timeline_hold = impl_->Hold();
  impl_->raster_hold = impl_->Hold();
  impl_->mask_hold = impl_->Hold();
  impl_->cache_hold = impl_->Hold();
  impl_->noted_hold = impl_->Hold();
  if (control.pool) {
    size_t timelines = 0, largest = 0;
    CountDrawing(movie->tags, timelines, largest);
    impl_->timeline_hold.Resize(timelines, LimitError::Kind::Drawing, "the movie's timelines");
  }
  impl_->renderer.SetCancel(control.cancel);
  impl_->root = BuildTimeline(movie->tags);
  impl_->Index(movie->tags);
  impl_->Rewind();
}

MoviePlayer::~MoviePlayer() = default;

int MoviePlayer::frame_count() const { return int(impl_->root.frames.size()); }
int MoviePlayer::current_frame() const { return impl_->frame; }
void MoviePlayer::Rewind() { impl_->Rewind(); }
void MoviePlayer::NextFrame() { impl_->Next(); }

void MoviePlayer::Seek(int frame) {
  frame = std::clamp(frame, 0, frame_count() - 1);
  if (frame < impl_->frame) impl_->Rewind();
  while (impl_->frame < frame) impl_->Next();
}

const Movie& MoviePlayer::movie() const { return *impl_->movie; }
Rgba MoviePlayer::background() const { return impl_->background; }

bool MoviePlayer::Render(Canvas& canvas, const View& view, bool transparent) const {
  Impl& p = *impl_;
  if (!Impl::Drawable(canvas)) return true;
  p.drawn.pixels = nullptr;  // whatever RenderChanges knew of a canvas may be drawn over now
  const Affine m = p.BeginFrame(canvas, view);
  const uint32_t clear = transparent ? 0u : Premultiply(p.background);
  return p.DrawRegion(canvas, {PixelRect{0, 0, canvas.width, canvas.height}}, clear, m);
}

bool MoviePlayer::RenderChanges(Canvas& canvas, const View& view, bool transparent,
                                std::vector<PixelRect>& changed) const {
  Impl& p = *impl_;
  changed.clear();
  if (!Impl::Drawable(canvas)) return true;
  const Affine m = p.BeginFrame(canvas, view);
  const uint32_t clear = transparent ? 0u : Premultiply(p.background);
  Impl::DrawnCanvas& d = p.drawn;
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

size_t DrawingBytes(const Movie& movie) {
  size_t timelines = 0, largest = 0;
  CountDrawing(movie.tags, timelines, largest);
  return timelines + largest;
}

size_t RasterBytes(int width, int height) {
  const size_t w = size_t(std::max(width, 0)) + 2, h = size_t(std::max(height, 0));
  return w * h * sizeof(float) + h * 2 * sizeof(int) + w + 16;  // a row's coverage has 16 bytes of slack
}

void MoviePlayer::VisitShapes(const View& view, const std::function<void(const ShapeInstance&)>& visit) const {
  Affine m{view.scale, 0, 0, view.scale, view.offset_x, view.offset_y};
  impl_->Visit(impl_->list, m, ColorMatrix{}, false, 0, visit);
}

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
