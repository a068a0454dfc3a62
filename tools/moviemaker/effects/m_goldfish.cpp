// M: goldfish roaming. A few goldfish with long translucent fins and flowing tails
// swim across the sheet, one turning back on itself, while bubbles wobble upwards.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 216;
constexpr int kFadeIn = 16, kFadeOut = 24;
constexpr double kPi = 3.14159265358979;
constexpr int kStrayBubbles = 10;
constexpr int kBubbleDepth = 10;  // above the fishes' shadows
constexpr int kFishDepth = 500;   // fish above every bubble
const Point kShadowOffset{30, 90};  // for a fish of size 1

struct FishStyle {
  swf::Rgba light, body, deep;  // the body from its lit back to its shaded edge
  swf::Rgba fin, fin_edge;      // fins and tail, see-through
  swf::Rgba patch;              // markings on the body; alpha 0 for none
  int cycle;                    // frames per tail beat
};

const FishStyle kOrange{Rgb(0xFFC060), Rgb(0xF47420), Rgb(0xB8400C), Rgb(0xFF8A30), Rgb(0xD85A18), Rgb(0, 0), 18};
const FishStyle kRedWhite{Rgb(0xFFFFFF), Rgb(0xFBEFE4), Rgb(0xD8B8A8), Rgb(0xFFB090), Rgb(0xE06040), Rgb(0xE4381C), 16};
const FishStyle kGolden{Rgb(0xFFF0A0), Rgb(0xFFC030), Rgb(0xD08010), Rgb(0xFFD060), Rgb(0xD09020), Rgb(0, 0), 20};

// Rebuilds `p` with every point moved by `f`.
Path Warp(const Path& p, const std::function<Point(Point)>& f) {
  Path out;
  for (const Path::Segment& s : p.segments()) {
    switch (s.kind) {
      case Path::Segment::Move: out.MoveTo(f(s.to)); break;
      case Path::Segment::Line: out.LineTo(f(s.to)); break;
      case Path::Segment::Quad: out.QuadTo(f(s.control), f(s.to)); break;
    }
  }
  return out;
}

// The fish faces +x, body centred on the origin, nose at x = 72, tail tip near
// x = -190. Swimming sends a wave down the tail: nothing ahead of the tail root,
// growing towards its tip, with the tail stretching a little as it beats.
constexpr double kTailRoot = -40;
Point Swim(Point p, double phase) {
  double behind = std::max(0.0, kTailRoot - p.x);
  double sway = 0.0075 * std::pow(behind, 1.5) * Sin(phase - behind * 1.9);
  return {p.x - 0.06 * behind * (1 + Cos(phase)), p.y + sway};
}

Paint FinPaint(const FishStyle& s, Point base, Point tip) {
  return Paint::Linear(base, tip, {{0, WithAlpha(s.fin, 0.85)}, {0.45, WithAlpha(s.fin, 0.55)},
                                   {1, WithAlpha(Mix(s.fin, Rgb(0xFFFFFF), 0.4), 0.25)}});
}

Pen FinEdge(const FishStyle& s) { return Pen{0.8, WithAlpha(s.fin_edge, 0.45)}; }

// One lobe of the fan tail: `side` -1 the upper lobe, +1 the lower.
Path TailLobe(double side, double phase) {
  auto at = [side](double x, double y) { return Point{x, y * side}; };
  Path p;
  p.MoveTo(at(-56, 4));
  p.QuadTo(at(-96, -40), at(-150, -62));
  p.QuadTo(at(-180, -74), at(-196, -66));
  // A soft, ruffled trailing edge back to the fork; the ruffles ripple as it beats.
  double ruffle = 5 * Sin(phase * 2);
  p.QuadTo(at(-178, -52 + ruffle), at(-186, -40));
  p.QuadTo(at(-168, -26 - ruffle), at(-178, -14));
  p.QuadTo(at(-150, -8), at(-140, 0));
  p.QuadTo(at(-100, -2), at(-56, 12));
  return p.Close();
}

Path TailRays(double side) {
  Path p;
  for (int i = 0; i < 5; ++i) {
    double end_y = Lerp(-64, -8, i / 4.0) * side, end_x = Lerp(-188, -142, i / 4.0 * i / 4.0);
    p.MoveTo({-60, 6 * side}).QuadTo({(-60 + end_x) / 2, end_y * 0.55}, {end_x, end_y});
  }
  return p;
}

// The dorsal fin along the back, its edge rippling from front to back.
Path Dorsal(double phase) {
  Path p;
  p.MoveTo({22, -40});
  p.QuadTo({6, -86 + 3 * Sin(phase)}, {-26, -84 + 5 * Sin(phase - 60)});
  p.QuadTo({-50, -80 + 6 * Sin(phase - 120)}, {-70, -56 + 7 * Sin(phase - 180)});
  p.QuadTo({-66, -40}, {-54, -22});
  p.QuadTo({-20, -40}, {22, -40});
  return p;
}

// A hanging fin from `root`, swept back by `angle`, `length` long.
Path HangingFin(Point root, double angle, double length, double width) {
  Path p;
  Point tip = root + Polar(length, angle), side = Polar(width, angle - 90);
  p.MoveTo(root + side * 0.4);
  p.QuadTo(Lerp(root, tip, 0.6) + side, tip);
  p.QuadTo(Lerp(root, tip, 0.5) - side * 0.4, root - side * 0.3);
  return p.Close();
}

Path Body() {
  Path p;
  p.MoveTo({72, 4});
  p.QuadTo({68, -32}, {20, -42});
  p.QuadTo({-28, -48}, {-62, -12});
  p.QuadTo({-66, 0}, {-62, 12});
  p.QuadTo({-30, 46}, {15, 42});
  p.QuadTo({64, 36}, {72, 4});
  return p;
}

// The fins behind the body: the far pectoral, the tail lobes, the anal and dorsal fins.
void AddBackFins(Drawing& d, const FishStyle& s, double phase) {
  auto swim = [phase](Point p) { return Swim(p, phase); };
  Pen edge = FinEdge(s), rays{0.7, WithAlpha(s.fin_edge, 0.35)};
  d.Fill(HangingFin({24, 22}, 62 + 10 * Sin(phase * 2 + 90), 40, 13), FinPaint(s, {24, 22}, {40, 58}));
  for (double side : {-1.0, 1.0}) {
    d.FillStroke(Warp(TailLobe(side, phase), swim), FinPaint(s, {-56, 0}, {-190, 66 * side}), edge);
    d.Stroke(Warp(TailRays(side), swim), rays);
  }
  d.FillStroke(Warp(HangingFin({-46, 24}, 118, 52, 14), swim), FinPaint(s, {-46, 24}, {-70, 70}), edge);
  d.FillStroke(Dorsal(phase), FinPaint(s, {-10, -40}, {-30, -86}), edge);
  Path dorsal_rays;
  for (int i = 0; i < 4; ++i) {
    double x = Lerp(10, -50, i / 3.0);
    Point base{x, -38 + 0.25 * (10 - x)}, tip{x - 16, -78 + 6 * i + 3 * Sin(phase - 60 * i)};
    dorsal_rays.MoveTo(base).LineTo(Lerp(base, tip, 0.88));  // stopping short of the edge
  }
  d.Stroke(dorsal_rays, rays);
}

// The body with its markings, scales, light and shade.
void AddBody(Drawing& d, const FishStyle& s, double phase) {
  auto swim = [phase](Point p) { return Swim(p, phase); };
  Paint flesh = Paint::RadialEllipse({14, -14}, 86, 58, 0, {{0, s.light}, {0.5, s.body}, {1, s.deep}});
  d.FillStroke(Warp(Body(), swim), flesh, Pen{1, WithAlpha(s.deep, 0.7)});
  if (s.patch.a) {
    Path patches;
    patches.Blob({{-4, -40}, {30, -38}, {44, -20}, {20, -8}, {0, 4}, {-16, -20}});
    patches.Blob({{-40, -18}, {-20, -26}, {-14, 6}, {-34, 14}, {-54, 4}});
    d.Fill(Warp(patches, swim),
           Paint::RadialEllipse({0, -14}, 70, 40, 0, {{0, Mix(s.patch, Rgb(0xFFFFFF), 0.15)}, {1, s.patch}}));
  }
  Path scales;  // rows of scallops, their rims catching the light
  for (int row = -1; row <= 1; ++row)
    for (int col = 0; col < 6; ++col) {
      double x = 18 - col * 13 + (row == 0 ? 6 : 0), y = row * 16.0;
      if ((x / 62) * (x / 62) + (y / 40) * (y / 40) > 0.72) continue;
      scales.MoveTo({x, y - 8}).QuadTo({x - 8, y}, {x, y + 8});
    }
  d.Stroke(Warp(scales, swim), Pen{1, WithAlpha(Mix(s.light, Rgb(0xFFFFFF), 0.5), 0.55)});
  d.Glow({8, 26}, 40, 12, {{0, Rgb(0xFFF4D0, 150)}, {1, Rgb(0xFFF4D0, 0)}});
  Path sheen;
  sheen.Ellipse({8, -30}, 36, 6);
  d.Fill(sheen, Paint::RadialEllipse({8, -30}, 36, 6, -4, {{0, Rgb(0xFFFFFF, 150)}, {1, Rgb(0xFFFFFF, 0)}}));
}

void AddHead(Drawing& d, const FishStyle& s) {
  Path gill;
  gill.MoveTo({34, -26}).QuadTo({22, 0}, {32, 26});
  d.Stroke(gill, Pen{1.4, WithAlpha(s.deep, 0.55)});
  Path mouth;
  mouth.MoveTo({72, 4}).QuadTo({66, 8}, {62, 7});
  d.Stroke(mouth, Pen{1.2, WithAlpha(s.deep, 0.8)});
  Path eye;
  eye.Circle({50, -10}, 8);
  d.FillStroke(eye, Paint::Radial({50, -10}, 8, {{0, Rgb(0xFFF0C0)}, {0.7, Rgb(0xE0A040)}, {1, Rgb(0x906020)}}),
               Pen{0.8, WithAlpha(s.deep, 0.8)});
  Path pupil;
  pupil.Circle({52, -10}, 4.6);
  d.Fill(pupil, Rgb(0x181010));
  Path glint;
  glint.Circle({50, -12.5}, 1.8);
  d.Fill(glint, Rgb(0xFFFFFF, 230));
}

// The near pelvic and pectoral fins, paddling twice a beat.
void AddFrontFins(Drawing& d, const FishStyle& s, double phase) {
  Pen edge = FinEdge(s);
  d.FillStroke(HangingFin({6, 38}, 105 + 6 * Sin(phase * 2), 34, 10), FinPaint(s, {6, 38}, {0, 70}), edge);
  d.FillStroke(HangingFin({28, 18}, 70 + 14 * Sin(phase * 2), 42, 14), FinPaint(s, {28, 18}, {42, 56}), edge);
}

Drawing Fish(const FishStyle& s, double phase) {
  Drawing d;
  AddBackFins(d, s, phase);
  AddBody(d, s, phase);
  AddHead(d, s);
  AddFrontFins(d, s, phase);
  return d;
}

// A fish's shadow: a soft blur for the body and a fainter one for the tail.
Drawing Shadow() {
  const swf::Rgba kDark = Rgb(0x302010, 46), kMid = Rgb(0x302010, 28), kFaint = Rgb(0x302010, 20);
  const swf::Rgba kNone = Rgb(0x302010, 0);
  Drawing d;
  d.Glow({-130, 0}, 70, 44, {{0, kFaint}, {1, kNone}});
  d.Glow({4, 4}, 84, 44, {{0, kDark}, {0.6, kMid}, {1, kNone}});
  return d;
}

// The fish's beat as a looping sprite: one drawing per frame of the cycle.
Timeline FishSprite(MovieMaker& movie, const FishStyle& s) {
  Timeline t(s.cycle);
  for (int f = 0; f < s.cycle; ++f) {
    uint16_t id = movie.Add(Fish(s, 360.0 * f / s.cycle));
    t.Show(1, id, f, f, [](int) { return Pose{}; });
  }
  return t;
}

Drawing Bubble() {
  Drawing d;
  Path ball;
  ball.Circle({0, 0}, 8);
  Paint film = Paint::Radial({0, 0}, 8, {{0, Rgb(0xE8F6FF, 30)}, {0.75, Rgb(0xC8E8FF, 70)}, {1, Rgb(0x88C0E8, 160)}});
  d.FillStroke(ball, film, Pen{0.8, Rgb(0x70A8D8, 170)});
  Path shine;
  shine.Ellipse({-3, -3.5}, 2.6, 1.6);
  d.Fill(shine, Rgb(0xFFFFFF, 230));
  Path rim;  // light on the far side
  rim.MoveTo({5.5, 2}).QuadTo({5, 5}, {2, 6});
  d.Stroke(rim, Pen{1, Rgb(0xFFFFFF, 200)});
  return d;
}

// Courses over t = 0..1 of a fish's time on stage.
// A small golden one far behind, crossing slowly near the top.
Point HighCrossing(double t) { return {Lerp(-120, 900, t), 120 + 25 * Sin(t * 300)}; }
// In from the right, slowing to a turn, and back out the way it came, rising.
Point TurnBack(double t) {
  double x = t < 0.5 ? Lerp(960, 330, ease::OutQuad(t / 0.5)) : Lerp(330, 980, ease::InQuad((t - 0.5) / 0.5));
  return {x, 365 - 190 * t + 20 * Sin(t * 540)};
}
// A long sweep from left to right, low down and near.
Point LowSweep(double t) { return {Lerp(-220, 1000, t), 420 + 45 * Sin(t * 300)}; }

// Which way a fish faces: 1 right, -1 left, 0 head on in the middle of a turn.
double FacingRight(double) { return 1; }
double TurningAround(double t) { return ease::InOutSine(Clamp01((t - 0.4) / 0.2)) * 2 - 1; }

struct Swimmer {
  const FishStyle* style;
  Point (*at)(double t);
  double (*facing)(double t);
  double size;
  int first;     // frame it comes on; it stays to the end
  double alpha;  // below 1 for the far ones, hazy in the water
};

// Far to near.
const Swimmer kSwimmers[] = {
    {&kGolden, HighCrossing, FacingRight, 0.55, 0, 0.8},
    {&kRedWhite, TurnBack, TurningAround, 0.95, 0, 1},
    {&kOrange, LowSweep, FacingRight, 1.1, 20, 1},
};
constexpr int kLast = kFrames - 1;

// How far the fish tilts nose up or down along its course; level while it hardly moves.
double Heading(Point velocity, double facing) {
  constexpr double kSteady = 12;  // pixels per step of the course at which the tilt is full
  double speed = std::hypot(velocity.x, velocity.y);
  double deg = std::atan2(velocity.y, std::fabs(velocity.x) + 1e-6) * 180 / kPi;
  return std::clamp(deg, -22.0, 22.0) * std::min(speed / kSteady, 1.0) * (facing < 0 ? -1 : 1);
}

Pose FishPose(const Swimmer& s, int frame) {
  constexpr double kStep = 0.004;  // of t, to find which way the course goes
  double t = Progress(frame, s.first, kLast);
  Point at = s.at(t), velocity = s.at(std::min(t + kStep, 1.0)) - s.at(std::max(t - kStep, 0.0));
  double facing = s.facing(t);
  double across = std::max(std::fabs(facing), 0.25) * (facing < 0 ? -1 : 1);
  // Each beat of the tail pushes the fish on a little and lifts it a touch.
  double beat = 360.0 * (frame - s.first) / s.style->cycle;
  at = at + Point{3 * s.size * facing * Sin(beat + 90), 2 * s.size * Sin(beat)};
  Pose p;
  p.transform = Place(at, Heading(velocity, facing), s.size * across, s.size);
  p.alpha = s.alpha;
  return p;
}

Point Mouth(const Swimmer& s, int frame) {
  double t = Progress(frame, s.first, kLast);
  return s.at(t) + Point{72 * s.size * s.facing(t), 4 * s.size};
}

// A bubble rising from `from`, swaying from side to side, and going at the end.
struct Rise {
  Point from;
  int start, life;
  double size, speed, sway, sway_rate, phase;
};

Pose BubblePose(const Rise& r, int frame) {
  constexpr double kEmerging = 5;  // frames a new bubble takes to swell to its size
  double age = frame - r.start;
  double grow = r.size * (0.3 + 0.7 * Clamp01(age / kEmerging)) * (1 + age / 120);  // and on as it nears the top
  Pose p;
  p.transform = Place(r.from + Point{r.sway * Sin(r.phase + age * r.sway_rate), -r.speed * age}, 0, grow,
                      grow * (1 + 0.06 * Sin(age * 30)));
  p.alpha = 1 - Progress(frame, r.start + r.life - 10, r.start + r.life);
  return p;
}

}  // namespace

swf::Movie MakeGoldfish() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  auto fade = [](int f) { return FadeInOut(f, kFrames, kFadeIn, kFadeOut); };
  uint16_t bubble = movie.Add(Bubble()), shadow = movie.Add(Shadow());
  Rng rng(0x60F15);

  std::vector<Rise> rises;
  int fish_depth = kFishDepth, shadow_depth = 1;
  for (const Swimmer& s : kSwimmers) {
    uint16_t sprite = movie.AddSprite(FishSprite(movie, *s.style));
    tl.Show(fish_depth++, sprite, s.first, kLast, [&s, fade](int f) {
      Pose p = FishPose(s, f);
      p.alpha *= fade(f);
      return p;
    });
    // Its soft shadow on the sheet below, further off the nearer the fish is.
    tl.Show(shadow_depth++, shadow, s.first, kLast, [&s, fade](int f) {
      Pose p = FishPose(s, f);
      p.transform = Affine::Translate(kShadowOffset * s.size) * p.transform;
      p.alpha *= fade(f);
      return p;
    });
    // Now and then the fish lets go of a few bubbles.
    for (int puff = s.first + rng.Int(20, 40); puff < kLast - 30; puff += rng.Int(50, 80))
      for (int i = 0; i < 3; ++i) {
        int start = puff + i * 5;
        rises.push_back({Mouth(s, start), start, rng.Int(50, 70), s.size * rng.Uniform(0.45, 0.9), 2.2, 6, 12,
                         rng.Uniform(0, 360)});
      }
  }
  // And a few stray ones rise from below.
  for (int i = 0; i < kStrayBubbles; ++i) {
    int start = rng.Int(0, kFrames - 60);
    rises.push_back({{rng.Uniform(40, 760), 620}, start, rng.Int(70, 110), rng.Uniform(0.5, 1.2), 3, 8, 8,
                     rng.Uniform(0, 360)});
  }
  // Bubbles above the shadows, behind the fish that swim on past them.
  int depth = kBubbleDepth;
  for (const Rise& r : rises)
    tl.Show(depth++, bubble, r.start, std::min(r.start + r.life, kLast), [r, fade](int f) {
      Pose p = BubblePose(r, f);
      p.alpha *= fade(f);
      return p;
    });
  return movie.Finish();
}

}  // namespace mm
