// The display list of a script-free movie, frame by frame: its characters by id, its
// timelines' control tags, and the list of what stands at each depth that they build,
// sprites running their own timelines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "swf/types.h"

namespace swf {

// Guards against movies built to exhaust the player.
constexpr int kMaxNesting = 16;               // sprites inside sprites
constexpr size_t kMaxDisplayObjects = 20000;  // across all display lists

// A timeline's control tags, frame by frame.
struct Timeline {
  std::vector<std::vector<const Tag*>> frames;
};

// What the timelines of `tags` and of the sprites among them keep, and the largest
// shape among them once built.
void CountDrawing(const std::vector<Tag>& tags, size_t& timelines, size_t& largest);

Timeline BuildTimeline(const std::vector<Tag>& tags);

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

// Runs a movie's timeline: the display list of its current frame.
class DisplayListPlayer {
 public:
  DisplayListPlayer() = default;
  DisplayListPlayer(const DisplayListPlayer&) = delete;  // its objects point into its timelines
  DisplayListPlayer& operator=(const DisplayListPlayer&) = delete;

  // Takes `movie`'s characters and timeline (kept while this plays) and runs frame 0.
  void Start(const Movie& movie);

  int frame_count() const { return int(root_.frames.size()); }  // at least 1 once started
  int frame() const { return frame_; }                         // 0-based
  void Rewind();  // back to frame 0
  void Next();    // after the last frame: back to frame 0

  const DisplayList& list() const { return list_; }
  Rgba background() const { return background_; }  // from SetBackgroundColor, white when absent
  // The shape or morph shape of id `id`, null when it is none.
  const DefineShape* shape(uint16_t id) const {
    auto it = shapes_.find(id);
    return it == shapes_.end() ? nullptr : it->second;
  }
  const DefineMorphShape* morph(uint16_t id) const {
    auto it = morphs_.find(id);
    return it == morphs_.end() ? nullptr : it->second;
  }

 private:
  void Index(const std::vector<Tag>& tags);
  static size_t CountObjects(const DisplayList& l);
  void Erase(DisplayList& l, DisplayList::iterator it);
  void SetCharacter(DisplayObject& o, uint16_t id, int nesting);
  void Place(DisplayList& l, const PlaceObject& p, int nesting);
  void RunFrame(DisplayList& l, const Timeline& t, int frame, int nesting);
  void AdvanceSprites(DisplayList& l, int nesting);

  Timeline root_;
  std::unordered_map<uint16_t, const DefineShape*> shapes_;
  std::unordered_map<uint16_t, const DefineMorphShape*> morphs_;
  std::unordered_map<uint16_t, Timeline> sprites_;
  std::unordered_set<uint16_t> defined_;
  std::vector<uint16_t> running_;  // sprites whose frames are being run, outermost first
  Rgba background_{255, 255, 255, 255};
  DisplayList list_;
  int frame_ = 0;
  size_t object_count_ = 0;
};

}  // namespace swf
