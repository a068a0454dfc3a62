/*
 * Turns poses into SWF tags and assembles them into a movie. A Timeline collects place, move and
 * remove tags by frame, and its Build flattens them into one list with a ShowFrame closing each
 * frame. MovieMaker numbers symbols as they are added, and the returned ids are what timelines
 * place, so a symbol has to be added before it can be used. Finish then joins header, symbols and
 * main timeline. The easing curves, envelopes and seeded generator further down supply the numbers
 * that poses are made of.
 */
#include "timeline.h"

#include <algorithm>
#include <cmath>

namespace mm {
namespace {

// 8.8 fixed point: 1.0 becomes 256 and 0.5 becomes 128. Clamping before the cast keeps large
// values from wrapping to the other sign.
int16_t Fixed88(double v) { return int16_t(std::clamp(std::lround(v * 256), -32767L, 32767L)); }

}  // namespace

// Leaves the symbol id and the move flag unset; Place and Move each fill in their own.
swf::PlaceObject Pose::ToPlace(uint16_t depth) const {
  swf::PlaceObject p;
  p.depth = depth;
  p.matrix = ToMatrix(transform);
  swf::ColorTransform c;
  for (int i = 0; i < 3; ++i) {
    c.mul[i] = Fixed88(tint[i]);
    c.add[i] = int16_t(std::lround(std::clamp(brighten, -1.0, 1.0) * 255));
  }
  // Alpha is held to 0..1, whereas a tint may go above 1.
  c.mul[3] = Fixed88(Clamp01(alpha));
  if (c.has_mul() || c.has_add()) p.color_transform = c;
  // The 16-bit ratio runs from 0 to 65535, so 0.5 becomes 32768. A negative ratio writes none.
  if (ratio >= 0) p.ratio = uint16_t(std::lround(Clamp01(ratio) * 65535));
  return p;
}

void Timeline::Place(int frame, int depth, uint16_t symbol, const Pose& pose) {
  swf::PlaceObject p = pose.ToPlace(uint16_t(depth));
  p.character_id = symbol;
  tags_[frame].push_back(p);
}

// No symbol id is set: the tag changes what already stands at the depth, so a Place must come
// before it.
void Timeline::Move(int frame, int depth, const Pose& pose) {
  swf::PlaceObject p = pose.ToPlace(uint16_t(depth));
  p.move = true;
  // A move without a colour transform or ratio keeps the old ones: state them.
  if (!p.color_transform) p.color_transform = swf::ColorTransform{};
  tags_[frame].push_back(p);
}

void Timeline::Remove(int frame, int depth) { tags_[frame].push_back(swf::RemoveObject{2, 0, uint16_t(depth)}); }

void Timeline::Show(int depth, uint16_t symbol, int first, int last, const std::function<Pose(int)>& pose) {
  first = std::max(first, 0);
  last = std::min(last, frames_ - 1);
  if (first > last) return;
  swf::PlaceObject shown;
  for (int f = first; f <= last; ++f) {
    Pose now = pose(f);
    swf::PlaceObject p = now.ToPlace(uint16_t(depth));
    // Compares the encoded tags, not the poses, so a change too small for the file format writes
    // nothing: alpha 0.500 and 0.501 both become 128.
    if (f == first) Place(f, depth, symbol, now);
    else if (!(p == shown)) Move(f, depth, now);
    shown = p;
  }
  // The symbol stays visible in `last` and goes in the frame after it. A range that reaches the
  // timeline's end needs no removal.
  if (last + 1 < frames_) Remove(last + 1, depth);
}

std::vector<swf::Tag> Timeline::Build() const {
  std::vector<swf::Tag> out;
  // A frame without tags still gets its ShowFrame, so the number of ShowFrames equals `frames_`.
  // Tags filed under a frame outside this range are not written.
  for (int f = 0; f < frames_; ++f) {
    auto it = tags_.find(f);
    if (it != tags_.end()) {
      // Removals first, so that a depth can be freed and filled in the same frame.
      for (const swf::Tag& t : it->second)
        if (std::holds_alternative<swf::RemoveObject>(t)) out.push_back(t);
      for (const swf::Tag& t : it->second)
        if (!std::holds_alternative<swf::RemoveObject>(t)) out.push_back(t);
    }
    out.push_back(swf::ShowFrame{});
  }
  return out;
}

MovieMaker::MovieMaker(int width, int height, int frames, double fps, uint8_t version) : main_(frames) {
  info_.version = version;
  // Twips: 800 pixels become 16000.
  info_.frame = swf::Rect{0, width * 20, 0, height * 20};
  info_.frame_rate = uint16_t(std::lround(fps * 256));
  info_.frame_count = uint16_t(frames);
}

uint16_t MovieMaker::Add(const Drawing& drawing) {
  symbols_.push_back(drawing.Build(next_id_));
  return next_id_++;
}

uint16_t MovieMaker::Add(const Morph& morph) {
  symbols_.push_back(morph.Build(next_id_));
  return next_id_++;
}

// The sprite's tags are built here, so changes made to the timeline afterwards do not reach the
// movie.
uint16_t MovieMaker::AddSprite(const Timeline& sprite) {
  swf::DefineSprite s;
  s.id = next_id_;
  s.frame_count = uint16_t(sprite.frames());
  s.tags = sprite.Build();
  symbols_.push_back(s);
  return next_id_++;
}

swf::Movie MovieMaker::Finish(swf::Compression compression) const {
  swf::Movie movie;
  movie.info = info_;
  movie.info.compression = compression;
  // From SWF 8 on, FileAttributes has to be the first tag.
  if (info_.version >= 8) movie.tags.push_back(swf::FileAttributes{0});
  movie.tags.push_back(swf::SetBackgroundColor{background_});
  // Definitions go before the frames, since a symbol must be defined before a tag places it.
  movie.tags.insert(movie.tags.end(), symbols_.begin(), symbols_.end());
  std::vector<swf::Tag> frames = main_.Build();
  movie.tags.insert(movie.tags.end(), frames.begin(), frames.end());
  return movie;
}

namespace ease {
constexpr double kPi = 3.14159265358979323846;
double InQuad(double t) { return t * t; }
double OutQuad(double t) { return 1 - (1 - t) * (1 - t); }
double InOutSine(double t) { return 0.5 - 0.5 * std::cos(kPi * t); }
double OutCubic(double t) { return 1 - std::pow(1 - t, 3); }
double InOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
// Rises past 1 and settles back: t = 0.5 gives about 1.09, t = 1 exactly 1.
double OutBack(double t) {
  const double c1 = 1.70158, c3 = c1 + 1;
  return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}
// Four parabolas that meet at 1, with ever shallower dips between them: down to 0.75, 0.9375 and
// 0.984375.
double OutBounce(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
  if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
  return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
}
}  // namespace ease

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double Lerp(double a, double b, double t) { return a + (b - a) * t; }

double Progress(int frame, int first, int last) {
  // An empty or reversed range becomes a step at `last`, which also avoids dividing by zero.
  if (last <= first) return frame >= last ? 1 : 0;
  return Clamp01(double(frame - first) / (last - first));
}

// With 100 frames and `out` 20, frame 79 is still at 1, frame 89 at 0.5 and frame 99 at 0. A
// length of 0 leaves that side without a fade; where the fades overlap the lower one wins.
double FadeInOut(int frame, int frames, int in, int out) {
  double a = in > 0 ? Clamp01(double(frame) / in) : 1;
  double b = out > 0 ? Clamp01(double(frames - 1 - frame) / out) : 1;
  return std::min(a, b);
}

double Sin(double degrees) { return std::sin(degrees * ease::kPi / 180); }
double Cos(double degrees) { return std::cos(degrees * ease::kPi / 180); }

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly, so the quotient stays below 1.
double Rng::Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) / double(1ull << 53); }

// Needs lo <= hi, as the span is the divisor. For 3 to 7 the remainder 0..4 is added to 3.
int Rng::Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }

Timeline Twinkle(uint16_t glint, int frames, const Twinkling& how) {
  Timeline t(frames);
  t.Show(1, glint, 0, frames - 1, [frames, how](int f) {
    // Dividing by `frames`, not `frames - 1`, makes the last frame stop one step short of the
    // cycle's end, so frame 0 follows smoothly when the sprite loops.
    double phase = Sin(180.0 * f / frames);
    Pose p;
    double scale = how.scale + how.scale_swell * phase;
    p.transform = Place({0, 0}, how.turn * f / frames, scale, scale);
    p.alpha = how.alpha + how.alpha_swell * phase;
    return p;
  });
  return t;
}

}  // namespace mm
