#include "render/display_list.h"

#include <algorithm>

#include "render/shape_builder.h"

namespace swf {
namespace {

// What a timeline of `frames` frames and `controls` control tags keeps.
size_t TimelineBytes(size_t frames, size_t controls) {
  return sizeof(Timeline) + frames * sizeof(std::vector<const Tag*>) + controls * sizeof(const Tag*);
}

}  // namespace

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

void DisplayListPlayer::Start(const Movie& movie) {
  root_ = BuildTimeline(movie.tags);
  Index(movie.tags);
  Rewind();
}

// One dictionary for every kind of character: the first definition of an id wins.
void DisplayListPlayer::Index(const std::vector<Tag>& tags) {
  for (const Tag& tag : tags) {
    if (auto* b = std::get_if<SetBackgroundColor>(&tag)) background_ = {b->color.r, b->color.g, b->color.b, 255};
    if (auto* s = std::get_if<DefineShape>(&tag); s && defined_.insert(s->id).second) shapes_.emplace(s->id, s);
    if (auto* m = std::get_if<DefineMorphShape>(&tag); m && defined_.insert(m->id).second) morphs_.emplace(m->id, m);
    if (auto* sp = std::get_if<DefineSprite>(&tag)) {
      if (defined_.insert(sp->id).second) sprites_.emplace(sp->id, BuildTimeline(sp->tags));
      Index(sp->tags);
    }
  }
}

size_t DisplayListPlayer::CountObjects(const DisplayList& l) {
  size_t n = l.size();
  for (const auto& [depth, o] : l)
    if (o.children) n += CountObjects(*o.children);
  return n;
}

void DisplayListPlayer::Erase(DisplayList& l, DisplayList::iterator it) {
  object_count_ -= 1 + (it->second.children ? CountObjects(*it->second.children) : 0);
  l.erase(it);
}

// Gives `o` the character `id`: a sprite starts its own timeline at frame 0.
void DisplayListPlayer::SetCharacter(DisplayObject& o, uint16_t id, int nesting) {
  if (o.children) object_count_ -= CountObjects(*o.children);
  o.character_id = id;
  o.timeline = nullptr;
  o.frame = 0;
  o.children.reset();
  auto it = sprites_.find(id);
  if (it == sprites_.end() || nesting >= kMaxNesting) return;
  // A sprite that holds itself, directly or further down, stays empty there.
  if (std::find(running_.begin(), running_.end(), id) != running_.end()) return;
  o.timeline = &it->second;
  o.children = std::make_unique<DisplayList>();
  running_.push_back(id);
  RunFrame(*o.children, *o.timeline, 0, nesting + 1);
  running_.pop_back();
}

void DisplayListPlayer::Place(DisplayList& l, const PlaceObject& p, int nesting) {
  auto it = l.find(p.depth);
  bool exists = it != l.end();
  if (p.move && !exists && !p.character_id) return;  // nothing to modify
  if (!exists) {
    if (!p.character_id || object_count_ >= kMaxDisplayObjects) return;
    it = l.emplace(p.depth, DisplayObject{}).first;
    ++object_count_;
  } else if (!p.move) {
    // A new placement over an existing one replaces it wholesale.
    if (!p.character_id) return;
    object_count_ -= it->second.children ? CountObjects(*it->second.children) : 0;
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

void DisplayListPlayer::RunFrame(DisplayList& l, const Timeline& t, int frame, int nesting) {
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
void DisplayListPlayer::AdvanceSprites(DisplayList& l, int nesting) {
  for (auto& [depth, o] : l) {
    if (!o.children) continue;
    running_.push_back(o.character_id);
    AdvanceSprites(*o.children, nesting + 1);
    if (o.timeline->frames.size() > 1) {  // a still sprite stays as it is
      int next = o.frame + 1;
      if (next >= int(o.timeline->frames.size())) {
        object_count_ -= CountObjects(*o.children);
        o.children->clear();
        next = 0;
      }
      o.frame = next;
      RunFrame(*o.children, *o.timeline, next, nesting + 1);
    }
    running_.pop_back();
  }
}

void DisplayListPlayer::Rewind() {
  list_.clear();
  object_count_ = 0;
  frame_ = 0;
  RunFrame(list_, root_, 0, 0);
}

void DisplayListPlayer::Next() {
  if (frame_ + 1 >= int(root_.frames.size())) {
    Rewind();
    return;
  }
  AdvanceSprites(list_, 0);
  ++frame_;
  RunFrame(list_, root_, frame_, 0);
}

}  // namespace swf
