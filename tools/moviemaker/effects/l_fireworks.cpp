// L: fireworks. Rockets climb from below the sheet, trailing sparks, and burst into
// showers of coloured stars that streak outwards, droop under their own weight,
// crackle and fade; one burst after another across the sky.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 240;
constexpr int kFadeIn = 8, kFadeOut = 20;
constexpr int kRise = 26;        // frames from launch to burst
constexpr int kBurstLife = 58;   // frames from burst until the last spark is out
constexpr double kLaunchY = 650;  // rockets start just below the bottom edge
constexpr double kGlow = 3.2;     // a star's glow, in head radii
constexpr int kEmbers = 9;        // sparks a rocket sheds on its way up
constexpr int kGlints = 9;        // glints crackling among a burst's falling stars
constexpr int kTwinkle = 10;      // frames of one twinkle
constexpr double kPi = 3.14159265358979;

// Moments in a burst's life (0..1) between which one morph shape carries the sparks.
// Denser early on, where they fly fastest.
const double kKeys[] = {0, 0.06, 0.16, 0.32, 0.55, 0.8, 1};
constexpr int kPhases = int(sizeof kKeys / sizeof kKeys[0]) - 1;

struct Colours {
  swf::Rgba hot, main, deep;  // the head's bright core, the star, its dying ember
};

const Colours kRed{Rgb(0xFFB0A0), Rgb(0xF0283A), Rgb(0xA0101E)};
const Colours kGold{Rgb(0xFFE890), Rgb(0xF5A800), Rgb(0xB86A00)};
const Colours kGreen{Rgb(0xC8FFB0), Rgb(0x28B840), Rgb(0x107020)};
const Colours kBlue{Rgb(0xB8DCFF), Rgb(0x2870F0), Rgb(0x1838A0)};
const Colours kViolet{Rgb(0xF0C8FF), Rgb(0xA040E0), Rgb(0x602090)};
const Colours kPink{Rgb(0xFFC8E8), Rgb(0xF03CA0), Rgb(0xA01868)};

// One kind of shell: how its stars fly and look.
struct Shell {
  int sparks;
  double radius;  // how far the stars get before they stall
  double droop;   // how far they have sunk by the end
  double tail;    // length of each streak at the burst, as a share of the life behind its head
  double head;    // head radius in pixels
  double jitter;  // spread of speeds, 0 for a perfect sphere
  bool glows;     // false for an inner shell, lit by the outer one's glow
};

const Shell kPeony{36, 190, 80, 0.1, 4, 0.08, true};
const Shell kChrysanthemum{44, 200, 90, 0.16, 3.4, 0.05, true};
const Shell kInnerCore{22, 100, 60, 0.12, 3.2, 0.1, false};
const Shell kWillow{30, 170, 260, 0.3, 3.2, 0.12, true};

// One burst in the show.
struct Burst {
  int launch;     // frame the rocket leaves
  double from_x;  // where it leaves the bottom edge
  Point at;         // where it bursts
  const Shell* shell;
  const Colours* colours;
  const Shell* inner = nullptr;  // a second, smaller shell of another colour
  const Colours* inner_colours = nullptr;
  double squash = 1;  // < 1 flattens the burst into a tilted ring
  double tilt = 0;
};

const Burst kShow[] = {
    {2, 300, {250, 230}, &kPeony, &kRed},
    {22, 560, {560, 230}, &kChrysanthemum, &kBlue, &kInnerCore, &kGold},
    {44, 420, {410, 250}, &kWillow, &kGold},
    {64, 180, {170, 170}, &kPeony, &kGreen, nullptr, nullptr, 0.5, -14},
    {80, 650, {630, 220}, &kPeony, &kViolet, &kInnerCore, &kPink},
    {92, 380, {380, 210}, &kChrysanthemum, &kPink},
    {114, 240, {230, 260}, &kWillow, &kGold},
    {132, 600, {580, 240}, &kChrysanthemum, &kGreen, &kInnerCore, &kRed},
    // The finale: three at once.
    {150, 130, {150, 210}, &kPeony, &kBlue, &kInnerCore, &kViolet},
    {152, 420, {400, 170}, &kChrysanthemum, &kGold, &kInnerCore, &kRed},
    {154, 690, {660, 220}, &kPeony, &kPink, nullptr, nullptr, 0.55, 12},
};

// Where a star flying out along `dir` is at moment `t` of the burst's life: fast at
// first, slowed by the air, and sinking ever faster.
Point StarAt(const Shell& s, Point dir, double speed, double t) {
  constexpr double kDrag = 4;
  double out = s.radius * speed * (1 - std::exp(-kDrag * t)) / (1 - std::exp(-kDrag));
  return dir * out + Point{0, s.droop * t * t};
}

struct Star {
  Point dir;
  double speed;
};

std::vector<Star> Stars(const Shell& s, Rng& rng) {
  std::vector<Star> stars;
  double turn = rng.Uniform(0, 360);
  for (int i = 0; i < s.sparks; ++i) {
    double angle = turn + 360.0 * i / s.sparks + rng.Uniform(-3, 3);
    stars.push_back({Polar(1, angle), 1 - s.jitter + rng.Uniform(0, s.jitter)});
  }
  return stars;
}

// How far back in the burst's life a star's trail reaches: further as it slows, so
// that the trail stays long.
double TrailStart(const Shell& s, double t) { return std::max(0.0, t - s.tail * (1 + 2 * t)); }

// A streak from the star's position a little earlier to its round head now. The
// tail bends through the middle of its path, so drooping stars leave curved trails.
Path Streak(const Shell& s, const Star& star, double t) {
  double back = TrailStart(s, t), mid = (back + t) / 2;
  Point head = StarAt(s, star.dir, star.speed, t), tail = StarAt(s, star.dir, star.speed, back);
  Point middle = StarAt(s, star.dir, star.speed, mid);
  Point control = middle * 2 - (head + tail) * 0.5;
  Point along = head - middle;
  double len = std::max(std::hypot(along.x, along.y), 1e-3);
  Point unit = along * (1 / len), side{-unit.y, unit.x};
  double r = s.head * (0.4 + 0.6 * Clamp01(t / 0.1)) * (1 - 0.55 * t);  // fine while bunched
  Path p;
  p.MoveTo(tail);
  p.QuadTo(control + side * (r * 0.6), head + side * r);
  p.QuadTo(head + side * r + unit * r, head + unit * r);
  p.QuadTo(head - side * r + unit * r, head - side * r);
  p.QuadTo(control - side * (r * 0.6), tail);
  return p;
}

// Bright at the head, fading along the trail: a radial gradient around the head, so
// that blending between two moments never passes through a flat gradient, however
// far the streak turns as the star falls.
Paint StreakPaint(const Shell& s, const Star& star, double t, const Colours& c) {
  constexpr double kShortest = 6;  // pixels of fade, even for a streak that is all head
  Point head = StarAt(s, star.dir, star.speed, t), tail = StarAt(s, star.dir, star.speed, TrailStart(s, t));
  Point along = head - tail;
  double reach = std::max(std::hypot(along.x, along.y), kShortest);
  double age = Clamp01(t / 0.7);  // hot at first, an ember at the end
  swf::Rgba core = Mix(c.hot, c.main, age * 0.8), body = Mix(c.main, c.deep, age);
  return Paint::Radial(head, reach, {{0, core}, {0.08, body}, {0.45, WithAlpha(body, 0.75)}, {1, WithAlpha(body, 0)}});
}

// The light around a star's head.
Path Glow(const Shell& s, const Star& star, double t) {
  Path p;
  return p.Circle(StarAt(s, star.dir, star.speed, t), s.head * kGlow);
}

// Dark while the stars are still bunched together, brightest as they spread, gone
// before they die.
constexpr double kGlowGone = 0.8;
double GlowAlpha(double t) { return 0.5 * Clamp01(t / 0.14) * (1 - Clamp01(t / kGlowGone)); }

Paint GlowPaint(const Shell& s, const Star& star, double t, const Colours& c) {
  double bright = GlowAlpha(t);
  return Paint::Radial(StarAt(s, star.dir, star.speed, t), s.head * kGlow,
                       {{0, WithAlpha(c.main, bright)}, {1, WithAlpha(c.main, 0)}});
}

// The stars of one shell between two moments of its life.
void AddShell(Morph& m, const Shell& s, const std::vector<Star>& stars, const Colours& c, double t0, double t1) {
  bool glowing = s.glows && t0 < kGlowGone;
  for (const Star& star : stars) {
    if (glowing) m.Fill(Glow(s, star, t0), Glow(s, star, t1), GlowPaint(s, star, t0, c), GlowPaint(s, star, t1, c));
    m.Fill(Streak(s, star, t0), Streak(s, star, t1), StreakPaint(s, star, t0, c), StreakPaint(s, star, t1, c));
  }
}

// The rocket, heading up: a bright head and a flickering tail of sparks below it.
Drawing Rocket(const Colours& c) {
  Drawing d;
  Path haze;  // a soft wide wake
  haze.MoveTo({0, 96}).QuadTo({-9, 30}, {-6, 0}).QuadTo({0, -6}, {6, 0}).QuadTo({9, 30}, {0, 96});
  d.Fill(haze, Paint::Linear({0, 96}, {0, 0}, {{0, WithAlpha(c.main, 0)}, {1, WithAlpha(c.main, 0.35)}}));
  Path tail;
  tail.MoveTo({0, 80}).QuadTo({-4.5, 22}, {-3, 0}).QuadTo({0, -3.5}, {3, 0}).QuadTo({4.5, 22}, {0, 80});
  d.Fill(tail, Paint::Linear({0, 80}, {0, 0}, {{0, WithAlpha(c.deep, 0)}, {0.6, WithAlpha(c.main, 0.7)}, {1, c.hot}}));
  d.Glow({0, 0}, 12, {{0, WithAlpha(c.main, 0.75)}, {1, WithAlpha(c.main, 0)}});
  Path head;
  head.Circle({0, 0}, 3.6);
  d.Fill(head, Paint::Radial({-0.8, -0.8}, 3.6, {{0, c.hot}, {1, c.main}}));
  return d;
}

// The flash of the bursting charge.
Drawing Flash(const Colours& c) {
  Drawing d;
  d.Glow({0, 0}, 60,
         {{0, c.hot}, {0.12, WithAlpha(c.hot, 0.9)}, {0.35, WithAlpha(c.main, 0.22)}, {1, WithAlpha(c.main, 0)}});
  Path flare;
  flare.Star({0, 0}, 4, 46, 4, 0);
  d.Fill(flare, Paint::Radial({0, 0}, 46, {{0, c.hot}, {0.5, WithAlpha(c.main, 0.7)}, {1, WithAlpha(c.main, 0)}}));
  return d;
}

// A four-pointed glint in the burst's colours.
Drawing Glint(const Colours& c) {
  Drawing d;
  d.Glow({0, 0}, 7, {{0, WithAlpha(c.main, 0.6)}, {1, WithAlpha(c.main, 0)}});
  Path star;
  star.Star({0, 0}, 4, 9, 1.6, 0);
  d.Fill(star, Paint::Radial({0, 0}, 9, {{0, c.hot}, {0.4, c.main}, {1, c.deep}}));
  return d;
}

// The rocket's climb: quick off the ground, slowing as it nears the top.
Point RocketAt(const Burst& b, double t) {
  double up = ease::OutQuad(t);
  return {Lerp(b.from_x, b.at.x, ease::InOutSine(t)), Lerp(kLaunchY, b.at.y, up)};
}

// How bright the stars are at moment `t` of the burst: full, then dimming with a crackle.
double StarAlpha(double t, int frame) {
  double dim = 1 - Clamp01((t - 0.55) / 0.45);
  double crackle = t > 0.5 ? 0.8 + 0.2 * Sin(frame * 97.0) : 1;
  return dim * crackle;
}

double Fade(int frame) { return FadeInOut(frame, kFrames, kFadeIn, kFadeOut); }
int Clip(int frame) { return std::min(frame, kFrames - 1); }  // the last frame shown

// What the parts of one burst are put on: the movie, and the next free depth.
struct Stage {
  MovieMaker& movie;
  Rng& rng;
  int depth = 1;
};

void ShowRocket(Stage& stage, const Burst& b, uint16_t twinkle) {
  int burst = b.launch + kRise;
  uint16_t rocket = stage.movie.Add(Rocket(*b.colours));
  stage.movie.timeline().Show(stage.depth++, rocket, b.launch, Clip(burst), [=](int f) {
    double t = Progress(f, b.launch, burst);
    Point at = RocketAt(b, t), ahead = RocketAt(b, std::min(t + 0.01, 1.0)) - RocketAt(b, std::max(t - 0.01, 0.0));
    double heading = std::atan2(ahead.x, -ahead.y) * 180 / kPi;
    Pose p;
    p.transform = Place(at, heading, 1, (1 - 0.45 * t) * (0.85 + 0.15 * Sin(f * 130.0)));  // a flickering wake
    p.alpha = Fade(f);
    return p;
  });
  // Embers shed on the way up drift down and go out.
  for (int i = 0; i < kEmbers; ++i) {
    int shed = b.launch + 3 + i * (kRise - 6) / kEmbers, life = stage.rng.Int(12, 18);
    Point from = RocketAt(b, Progress(shed, b.launch, burst)) + Point{0, 10};
    double drift = stage.rng.Uniform(-0.6, 0.6), size = stage.rng.Uniform(0.35, 0.6);
    stage.movie.timeline().Show(stage.depth++, twinkle, shed, Clip(shed + life), [=](int f) {
      double age = f - shed;
      Pose p;
      p.transform = Place(from + Point{drift * age, 0.05 * age * age}, 0, size, size);
      p.alpha = Fade(f) * (1 - Progress(f, shed, shed + life));
      return p;
    });
  }
}

void ShowFlash(Stage& stage, const Burst& b) {
  constexpr int kFlash = 12;  // frames
  int burst = b.launch + kRise;
  uint16_t flash = stage.movie.Add(Flash(*b.colours));
  stage.movie.timeline().Show(stage.depth++, flash, Clip(burst), Clip(burst + kFlash), [=](int f) {
    double t = Progress(f, burst, burst + kFlash), grow = 0.4 + 1.2 * ease::OutCubic(t);
    Pose p;
    p.transform = Place(b.at, 20 * t, grow, grow);
    p.alpha = Fade(f) * (1 - t * t);
    return p;
  });
}

// The stars: one morph per stretch of the burst's life, each at its own depth so
// that one hands over to the next within a frame. Glints crackle among them late on.
void ShowStars(Stage& stage, const Burst& b, uint16_t twinkle) {
  int burst = b.launch + kRise;
  Affine place = Place(b.at, b.tilt, 1, b.squash);
  std::vector<Star> outer = Stars(*b.shell, stage.rng), inner;
  if (b.inner) inner = Stars(*b.inner, stage.rng);
  for (int k = 0; k < kPhases; ++k) {
    int first = burst + int(std::lround(kKeys[k] * kBurstLife));
    int last = burst + int(std::lround(kKeys[k + 1] * kBurstLife)) - (k + 1 < kPhases ? 1 : 0);
    if (first >= kFrames) break;
    Morph m;
    AddShell(m, *b.shell, outer, *b.colours, kKeys[k], kKeys[k + 1]);
    if (b.inner) AddShell(m, *b.inner, inner, *b.inner_colours, kKeys[k], kKeys[k + 1]);
    stage.movie.timeline().Show(stage.depth++, stage.movie.Add(m), first, Clip(last), [=](int f) {
      double t = double(f - burst) / kBurstLife;
      Pose p;
      p.transform = place;
      p.ratio = Clamp01((t - kKeys[k]) / (kKeys[k + 1] - kKeys[k]));
      p.alpha = Fade(f) * StarAlpha(t, f);
      return p;
    });
  }
  for (int i = 0; i < kGlints; ++i) {
    const Star& star = outer[size_t(stage.rng.Int(0, int(outer.size()) - 1))];
    int first = burst + stage.rng.Int(int(kBurstLife * 0.35), int(kBurstLife * 0.6)), life = stage.rng.Int(16, 26);
    if (first >= kFrames) continue;
    const Shell* shell = b.shell;
    stage.movie.timeline().Show(stage.depth++, twinkle, first, Clip(first + life), [=](int f) {
      double t = double(f - burst) / kBurstLife;
      Pose p;  // just behind the star's head
      p.transform = Affine::Translate(place.Apply(StarAt(*shell, star.dir, star.speed * 0.92, t)));  // unsquashed
      p.alpha = Fade(f) * (1 - Progress(f, first + life - 8, first + life));
      return p;
    });
  }
}

}  // namespace

swf::Movie MakeFireworks() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Rng rng(0xF17E);
  Stage stage{movie, rng};
  for (const Burst& b : kShow) {
    uint16_t twinkle = movie.AddSprite(Twinkle(movie.Add(Glint(*b.colours)), kTwinkle, {45, 0.3, 0.9, 0.2, 0.8}));
    ShowRocket(stage, b, twinkle);
    ShowFlash(stage, b);
    ShowStars(stage, b, twinkle);
  }
  return movie.Finish();
}

}  // namespace mm
