// The shapes a player has built (BuildShape) and may draw again, kept between frames
// within a bound and within what its memory pool gives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "render/display_list.h"
#include "render/shape_builder.h"
#include "swf/render.h"

namespace swf {

class ShapeCache {
 public:
  // Takes what it keeps from `control`'s pool, within its cache bound.
  void Bind(const DrawControl& control);
  // The built shape of character `id` (a morph at `ratio`), built now when it is not
  // kept; null for a character that is no shape. Throws LimitError when the pool has
  // no room for it, DrawCancelled when cancelled.
  const BuiltShape* Get(const DisplayListPlayer& stage, uint16_t id, uint16_t ratio);

 private:
  struct MorphCache {
    uint16_t ratio;
    BuiltShape shape;
  };
  // Forgets every shape and gives back what they took.
  void Clear();
  // Builds a shape for which CacheRoom made room for `bytes`, giving the room back
  // when building fails or is cancelled.
  template <class Build>
  BuiltShape Building(size_t bytes, Build&& build) {
    try {
      return build();
    } catch (...) {
      cache_hold_.TryResize(cache_hold_.bytes() - std::min(bytes, cache_hold_.bytes()));
      throw;
    }
  }
  void CacheRoom(size_t bytes);
  void Cached(const void* key, size_t bytes);

  DrawControl control_;
  std::unordered_map<const DefineShape*, BuiltShape> built_;
  std::unordered_map<const DefineMorphShape*, MorphCache> built_morphs_;
  size_t built_edges_ = 0;
  MemoryHold cache_hold_;  // what the kept shapes take, in all
  std::unordered_map<const void*, size_t> cached_bytes_;  // and by shape, to give back what goes
};

}  // namespace swf
