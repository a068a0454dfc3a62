// Timelines and movies: symbols placed at depths frame by frame, with poses that
// carry a transform, a fade and a morph ratio; easing curves and a seeded random
// source so that every movie comes out the same on every build.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "draw.h"
#include "swf/types.h"

namespace mm {

// How a symbol stands in a frame.
struct Pose {
  Affine transform;
  double alpha = 1;                 // 0..1, multiplies the symbol's own alpha
  double tint[3] = {1, 1, 1};       // colour multipliers
  double brighten = 0;              // -1..1, added to each colour channel
  double ratio = -1;                // morph ratio 0..1; negative: not a morph
  swf::PlaceObject ToPlace(uint16_t depth) const;  // matrix, colour transform, ratio
};

// One timeline: the movie's own, or a sprite's. Depths run from 1 up; frames from 0.
class Timeline {
 public:
  explicit Timeline(int frames) : frames_(frames) {}
  int frames() const { return frames_; }

  void Place(int frame, int depth, uint16_t symbol, const Pose& pose = {});
  void Move(int frame, int depth, const Pose& pose);
  void Remove(int frame, int depth);

  // Shows `symbol` at `depth` from frame `first` to `last` (inclusive), posed by
  // `pose(frame)` each frame; moves are written only when the pose changes.
  void Show(int depth, uint16_t symbol, int first, int last, const std::function<Pose(int frame)>& pose);

  // The control tags, one ShowFrame per frame.
  std::vector<swf::Tag> Build() const;

 private:
  int frames_;
  std::map<int, std::vector<swf::Tag>> tags_;  // by frame
};

// A glint that twinkles by itself: over one cycle of `frames` frames it turns by
// `turn` degrees while its scale and alpha swell from their base by their swell
// (along half a sine) and fall back.
struct Twinkling {
  double turn, scale, scale_swell, alpha, alpha_swell;
};
Timeline Twinkle(uint16_t glint, int frames, const Twinkling& how);

// A movie under construction: symbols first, then the main timeline.
class MovieMaker {
 public:
  // Stage in pixels; SWF version 8, 24 frames per second unless told otherwise.
  MovieMaker(int width, int height, int frames, double fps = 24, uint8_t version = 8);

  uint16_t Add(const Drawing& drawing);
  uint16_t Add(const Morph& morph);
  uint16_t AddSprite(const Timeline& sprite);
  void Background(swf::Rgba color) { background_ = color; }
  Timeline& timeline() { return main_; }
  int frames() const { return main_.frames(); }

  swf::Movie Finish(swf::Compression compression = swf::Compression::Zlib) const;

 private:
  swf::MovieInfo info_;
  swf::Rgba background_{255, 255, 255, 255};
  std::vector<swf::Tag> symbols_;
  Timeline main_;
  uint16_t next_id_ = 1;
};

// Easing: each maps 0..1 onto 0..1 (OutBack overshoots a little).
namespace ease {
double InQuad(double t);
double OutQuad(double t);
double InOutSine(double t);
double OutCubic(double t);
double InOutCubic(double t);
double OutBack(double t);
double OutBounce(double t);
}  // namespace ease

double Clamp01(double t);
double Lerp(double a, double b, double t);
// Where `frame` lies between `first` and `last`, clamped to 0..1.
double Progress(int frame, int first, int last);
// An envelope for a movie of `frames` frames: 0 at the first frame, rising to 1 at
// frame `in`; falling back to 0 over the last `out` frames, 0 at the last.
double FadeInOut(int frame, int frames, int in, int out);
double Sin(double degrees);
double Cos(double degrees);

// A small seeded generator (SplitMix64) with the same results on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform(double lo, double hi);  // [lo, hi)
  int Int(int lo, int hi);               // [lo, hi]

 private:
  uint64_t state_;
};

}  // namespace mm
