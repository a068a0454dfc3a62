#include "render/shape_cache.h"

namespace swf {
namespace {

constexpr size_t kMaxShapeCacheEdges = 4u << 20;

}  // namespace

void ShapeCache::Bind(const DrawControl& control) {
  control_ = control;
  cache_hold_ = MemoryHold(control.pool, control.wait_ms, control.cancel);
}

void ShapeCache::Clear() {
  built_.clear();
  built_morphs_.clear();
  built_edges_ = 0;
  cached_bytes_.clear();
  cache_hold_.Release();
}

// Makes room in the shape cache for `bytes` more, emptying it first when they
// would take it past its bound; throws LimitError when the pool has no room.
void ShapeCache::CacheRoom(size_t bytes) {
  const size_t bound = control_.cache_bytes ? control_.cache_bytes : SIZE_MAX;
  if (cache_hold_.bytes() + bytes > bound || !cache_hold_.TryResize(cache_hold_.bytes() + bytes)) {
    Clear();
    cache_hold_.Resize(bytes, LimitError::Kind::Drawing, "drawing a shape");
  }
}

void ShapeCache::Cached(const void* key, size_t bytes) {
  size_t& kept = cached_bytes_[key];
  if (kept != 0) cache_hold_.TryResize(cache_hold_.bytes() - kept);  // giving back never fails
  kept = bytes;
}

const BuiltShape* ShapeCache::Get(const DisplayListPlayer& stage, uint16_t id, uint16_t ratio) {
  if (const DefineShape* s = stage.shape(id)) {
    auto b = built_.find(s);
    if (b != built_.end()) return &b->second;
    if (built_edges_ > kMaxShapeCacheEdges) Clear();  // keep the cache bounded
    const size_t bytes = control_.pool || control_.cache_bytes ? BuiltShapeBytes(s->shape) : 0;
    CacheRoom(bytes);
    BuiltShape shape = Building(
        bytes, [&] { return BuildShape(s->shape, s->version >= 4 && s->uses_fill_winding, control_.cancel); });
    built_edges_ += shape.edge_count;
    Cached(s, bytes);
    return &built_.emplace(s, std::move(shape)).first->second;
  }
  if (const DefineMorphShape* morph = stage.morph(id)) {
    auto b = built_morphs_.find(morph);
    if (b != built_morphs_.end() && b->second.ratio == ratio) return &b->second.shape;
    if (b != built_morphs_.end()) {  // the in-between of another ratio goes first
      Cached(morph, 0);
      built_morphs_.erase(b);
    }
    const size_t bytes = control_.pool || control_.cache_bytes ? BuiltShapeBytes(*morph) : 0;
    CacheRoom(bytes);
    BuiltShape shape = Building(bytes, [&] {
      return BuildShape(InterpolateMorph(*morph, ratio / 65535.0, control_.cancel), false, control_.cancel);
    });
    Cached(morph, bytes);
    MorphCache& c = built_morphs_[morph];
    c.ratio = ratio;
    c.shape = std::move(shape);
    return &c.shape;
  }
  return nullptr;
}

}  // namespace swf
