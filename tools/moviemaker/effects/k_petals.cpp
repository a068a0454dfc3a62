// K: cherry petals in several pinks ride a breeze across the sheet from left to
// right, curling into loops where gusts pass and tumbling over as they fly, while a
// whirl of them spins its way across the middle.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 168;
constexpr int kFadeIn = 14, kFadeOut = 22;
constexpr int kPetalCount = 70;
constexpr double kMinSize = 0.7, kMaxSize = 1.8;  // far to near
constexpr int kStreakCount = 5;
constexpr int kWhirlCount = 16;
constexpr int kWhirlFirst = 4, kWhirlLast = 167;  // while the whirl crosses
constexpr double kPi = 3.14159265358979;

struct PetalStyle {
  swf::Rgba base, body, tip, edge;
};

// From a deep blush at the base to almost white at the tips.
const PetalStyle kStyles[] = {
    {Rgb(0xE0487A), Rgb(0xF48AAE), Rgb(0xFFE2EC), Rgb(0xC8386A)},  // rose
    {Rgb(0xF06C98), Rgb(0xFBB0C8), Rgb(0xFFF0F4), Rgb(0xD85A86)},  // cherry
    {Rgb(0xC8286A), Rgb(0xE86C9C), Rgb(0xFAC8DA), Rgb(0xA8205A)},  // deep pink
    {Rgb(0xF49AB4), Rgb(0xFCC8D6), Rgb(0xFFF6F8), Rgb(0xE07C9C)},  // pale blossom
};

// A cherry petal, base at the bottom, the notched tip up; about 30 tall.
Path CherryPetal() {
  Path p;
  p.MoveTo({0, 15});
  p.QuadTo({-13, 6}, {-11, -6});
  p.QuadTo({-9, -15}, {-3, -15});
  p.QuadTo({-1, -13}, {0, -10});  // the notch
  p.QuadTo({1, -13}, {3, -15});
  p.QuadTo({9, -15}, {11, -6});
  p.QuadTo({13, 6}, {0, 15});
  return p;
}

// A rounder petal without a notch, as of plum blossom.
Path RoundPetal() {
  Path p;
  p.MoveTo({0, 13});
  p.QuadTo({-14, 4}, {-10, -8});
  p.QuadTo({-6, -15}, {0, -14});
  p.QuadTo({6, -15}, {10, -8});
  p.QuadTo({14, 4}, {0, 13});
  return p;
}

Drawing Petal(const PetalStyle& s, bool notched) {
  Drawing d;
  Path outline = notched ? CherryPetal() : RoundPetal();
  Paint paint = Paint::RadialEllipse({0, 15}, 17, 30, 0,
                                     {{0, s.base}, {0.35, s.body}, {0.8, s.tip}, {1, Mix(s.tip, s.body, 0.3)}});
  d.FillStroke(outline, paint, Pen{0.7, WithAlpha(s.edge, 0.55)});
  Path crease;  // the fold down the middle and two faint veins beside it
  crease.MoveTo({0, 13}).QuadTo({-0.5, 2}, {0, -8});
  crease.MoveTo({0, 11}).QuadTo({-5, 2}, {-6, -7});
  crease.MoveTo({0, 11}).QuadTo({5, 2}, {6, -7});
  d.Stroke(crease, Pen{0.6, WithAlpha(s.edge, 0.3)});
  Path sheen;  // light catching one side of the cupped petal
  sheen.Ellipse({-4.5, -3}, 3.2, 7);
  d.Fill(sheen, Paint::RadialEllipse({-4.5, -3}, 3.2, 7, 0, {{0, Rgb(0xFFFFFF, 170)}, {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

// A faint swoosh of wind, left to right, tapering at both ends; about 420 long.
Drawing Streak() {
  Drawing d;
  Path p;
  p.MoveTo({-210, 0});
  p.QuadTo({-60, -26}, {90, -14});
  p.QuadTo({170, -8}, {210, -22});
  p.QuadTo({170, -2}, {90, -6});
  p.QuadTo({-60, -16}, {-210, 0});
  const swf::Rgba kRose = Rgb(0xF7A8C4), kBlush = Rgb(0xFBD0DE);
  d.Fill(p, Paint::Linear({-210, 0}, {210, 0},
                          {{0, WithAlpha(kRose, 0)}, {0.45, WithAlpha(kRose, 0.27)}, {0.8, WithAlpha(kBlush, 0.2)},
                           {1, WithAlpha(kBlush, 0)}}));
  return d;
}

// Gusts sweep across from left to right; a petal in one curls into wider loops.
double Gust(double x, int frame) {
  double g = 0;
  for (double start : {-10.0, 60.0, 120.0}) {
    double centre = (frame - start) * 9 - 200;  // the gust front moves 9 px a frame
    double d = (x - centre) / 220;
    g += std::exp(-d * d);
  }
  return std::min(g, 1.0);
}

// 0 for the smallest, furthest petals, 1 for the biggest, nearest.
double Nearness(double size) { return (size - kMinSize) / (kMaxSize - kMinSize); }

struct Flier {
  uint16_t symbol;
  int start;
  double y, size, speed, loop, loop_rate, phase, wave, spin, tumble_rate;
};

// A petal's flight, from just off the left edge to just off the right: the loops
// reach out `loop` either side of it, so it starts and ends that much further out.
constexpr double kEnter = -40, kLeave = 840;
double Crossing(const Flier& f) { return (kLeave - kEnter + 2 * f.loop) / f.speed; }

Point FlierAt(const Flier& f, double age, int frame) {
  double x = kEnter - f.loop + f.speed * age;
  double r = f.loop * (0.25 + 0.75 * Gust(x, frame));
  double turn = f.phase + f.loop_rate * age;
  return {x + r * Cos(turn), f.y + 40 * Sin(f.phase + age * f.wave) - r * Sin(turn) - 0.35 * age};
}

// How a petal stands: `tumble` (-1..1) is how far it has turned over, `far` (0..1)
// how far away it is.
Pose PetalPose(Point at, double degrees, double size, double tumble, double far, double fade) {
  Pose p;
  double across = (0.15 + 0.85 * std::fabs(tumble)) * (tumble < 0 ? -1 : 1);
  p.transform = Place(at, degrees, 1) * Affine::Scale(size * across, size);
  p.alpha = fade * (1 - 0.3 * far);
  if (tumble < 0) {  // the underside, in shade: a deeper pink
    p.tint[1] = 0.86;
    p.tint[2] = 0.92;
  }
  p.brighten = 0.08 * far;  // far ones hazy
  return p;
}

// The centre of the whirl, drifting up across the sheet.
Point WhirlCentre(int frame) {
  double t = Progress(frame, kWhirlFirst, kWhirlLast);
  return {Lerp(-260, 1060, t), 420 - 170 * t + 30 * Sin(t * 360)};  // from well off one side to the other
}

}  // namespace

swf::Movie MakePetals() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  auto fade = [](int f) { return FadeInOut(f, kFrames, kFadeIn, kFadeOut); };

  uint16_t streak = movie.Add(Streak());
  std::vector<uint16_t> petals;
  for (const PetalStyle& s : kStyles)
    for (bool notched : {true, false}) petals.push_back(movie.Add(Petal(s, notched)));

  Rng rng(0x5A4C0A);
  auto pick_petal = [&] { return petals[size_t(rng.Int(0, int(petals.size()) - 1))]; };
  int depth = 1;
  for (int i = 0; i < kStreakCount; ++i) {
    int start = i * 34 - 20, life = 70;
    double y = rng.Uniform(120, 480), tilt = rng.Uniform(-10, 4), len = rng.Uniform(0.9, 1.5);
    tl.Show(depth++, streak, std::max(start, 0), std::min(start + life, kFrames - 1), [=](int f) {
      double t = Progress(f, start, start + life);
      Pose p;
      p.transform = Place({Lerp(-150, 950, t), y - 60 * t}, tilt, len, 1 + 0.4 * Sin(t * 180));
      p.alpha = fade(f) * Sin(t * 180);
      return p;
    });
  }

  std::vector<Flier> fliers;
  for (int i = 0; i < kPetalCount; ++i) {
    Flier f;
    f.symbol = pick_petal();
    f.size = rng.Uniform(kMinSize, kMaxSize);
    f.speed = Lerp(4.2, 8.5, Nearness(f.size)) * rng.Uniform(0.85, 1.15);  // near ones fly faster
    f.y = rng.Uniform(90, 660);  // the breeze lifts them as they go
    f.loop = rng.Uniform(25, 70) * f.size;
    // Spread over the whole movie; those starting before frame 0 are already in view.
    f.start = rng.Int(-int(Crossing(f)) + 20, kFrames - 50);
    f.loop_rate = rng.Uniform(5, 9) * (rng.Int(0, 3) == 0 ? -1 : 1);
    f.phase = rng.Uniform(0, 360);
    f.wave = rng.Uniform(1.5, 3);
    f.spin = rng.Uniform(-6, 6);
    f.tumble_rate = rng.Uniform(5, 12);
    fliers.push_back(f);
  }
  // Small, far petals behind the big, near ones.
  std::stable_sort(fliers.begin(), fliers.end(), [](const Flier& a, const Flier& b) { return a.size < b.size; });

  for (const Flier& f : fliers) {
    int first = std::max(f.start, 0), last = std::min(f.start + int(Crossing(f)), kFrames - 1);
    tl.Show(depth++, f.symbol, first, last, [f, fade](int frame) {
      double age = frame - f.start;
      Point at = FlierAt(f, age, frame);
      Point ahead = FlierAt(f, age + 1, frame) - at;
      double heading = std::atan2(ahead.y, ahead.x) * 180 / kPi;
      double tumble = Cos(f.phase + age * f.tumble_rate);
      return PetalPose(at, heading + 90 + f.spin * age, f.size, tumble, 1 - Nearness(f.size), fade(frame));
    });
  }

  // The whirl: a funnel of petals spinning round a centre that drifts across.
  for (int i = 0; i < kWhirlCount; ++i) {
    uint16_t symbol = pick_petal();
    double height = rng.Uniform(-100, 100), angle = rng.Uniform(0, 360), rate = rng.Uniform(7, 10);
    double radius = rng.Uniform(70, 120) * (1 - height / 260);  // wider at the top
    double size = rng.Uniform(0.8, 1.35), spin = rng.Uniform(-5, 5), tumble_rate = rng.Uniform(6, 11);
    tl.Show(depth++, symbol, kWhirlFirst, kWhirlLast, [=](int frame) {
      double turn = angle + rate * frame, r = radius * (0.85 + 0.2 * Sin(angle + frame * 3));
      double near = Sin(turn);  // the front of the funnel is nearer, bigger and brighter
      Point at = WhirlCentre(frame) + Point{r * Cos(turn), 0.35 * r * near + height};
      return PetalPose(at, turn + spin * frame, size * (1 + 0.2 * near), Cos(angle + frame * tumble_rate),
                       0.3 * (1 - near), fade(frame));
    });
  }
  return movie.Finish();
}

}  // namespace mm
