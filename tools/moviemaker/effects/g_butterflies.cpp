// G: two butterflies, one blue and one rose-gold, flutter round each other as they
// drift across the sheet, each fading away for a moment and coming back, leaving a
// faint trail of sparkles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 192;
constexpr int kFadeIn = 20, kFadeOut = 22;
constexpr double kPi = 3.14159265358979;
constexpr int kSparkleEvery = 2, kSparkleLife = 24;
constexpr double kButterflySize = 1.2;

// One butterfly's colouring: wing gradients from the body outwards, the dark margin,
// the spots and the eye on the hind wing, a glow for its sparkles.
struct Colours {
  swf::Rgba root, body, bright, margin, spot, eye, glow;
};

const Colours kBlue{Rgb(0x0B1E6E), Rgb(0x1E6AE8), Rgb(0x6AE0FF), Rgb(0x0A1030), Rgb(0xFFFFFF), Rgb(0xFFC840),
                    Rgb(0x3AA8FF)};
const Colours kRose{Rgb(0x8A1A3A), Rgb(0xF0507A), Rgb(0xFFC070), Rgb(0x3A0A14), Rgb(0xFFF4D0), Rgb(0x3A70E0),
                    Rgb(0xFF9A30)};

// The wings on the right of the body (head towards -y), hind wing under fore wing.
Drawing Wings(const Colours& c) {
  Drawing d;
  Path hind;
  hind.Blob({{1, 2}, {24, -2}, {44, 8}, {48, 28}, {36, 44}, {20, 50}, {8, 34}, {2, 14}});
  d.FillStroke(hind,
               Paint::Radial({2, 4}, 52, {{0, c.root}, {0.35, c.body}, {0.72, c.bright}, {0.88, c.body}, {1, c.margin}}),
               Pen{2, c.margin});
  Path eye_outer, eye_ring, eye_dot;
  eye_outer.Circle({30, 30}, 6.5);
  d.Fill(eye_outer, c.margin);
  eye_ring.Circle({30, 30}, 4.5);
  d.Fill(eye_ring, Paint::Radial({29, 29}, 5, {{0, c.eye}, {1, Mix(c.eye, c.margin, 0.4)}}));
  eye_dot.Circle({31, 29}, 1.8);
  d.Fill(eye_dot, Rgb(0xFFFFFF));
  Path fore;
  fore.Blob({{1, -8}, {12, -30}, {34, -50}, {60, -58}, {72, -50}, {68, -28}, {58, -10}, {36, -2}, {12, 2}});
  d.FillStroke(fore,
               Paint::Radial({3, -4}, 74, {{0, c.root}, {0.3, c.body}, {0.66, c.bright}, {0.84, c.body}, {1, c.margin}}),
               Pen{2.2, c.margin});
  Path veins;
  for (Point tip : {Point{60, -52}, Point{64, -34}, Point{50, -12}}) veins.MoveTo({4, -5}).QuadTo(tip * 0.55 + Point{0, -4}, tip);
  for (Point tip : {Point{40, 14}, Point{38, 36}, Point{18, 42}}) veins.MoveTo({4, 5}).QuadTo(tip * 0.55, tip);
  d.Stroke(veins, Pen{0.7, WithAlpha(c.margin, 0.45)});
  Path spots;
  spots.Circle({62, -49}, 2.4).Circle({67, -41}, 2).Circle({55, -53}, 1.8).Circle({65, -32}, 1.6);
  d.Fill(spots, c.spot);
  // A soft sheen across the fore wing.
  Path sheen;
  sheen.Ellipse({30, -26}, 20, 7);
  d.Fill(sheen.Transformed(Place({30, -26}, -38) * Affine::Translate(-30, 26)),
         Paint::RadialEllipse({30, -26}, 20, 7, -38, {{0, Rgb(0xFFFFFF, 110)}, {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

Drawing Body() {
  Drawing d;
  const swf::Rgba dark = Rgb(0x1A1410), fur = Rgb(0x5A4A3A);
  Path antennae;
  antennae.MoveTo({-1, -18}).QuadTo({-4, -30}, {-12, -36});
  antennae.MoveTo({1, -18}).QuadTo({4, -30}, {12, -36});
  d.Stroke(antennae, Pen{1, dark});
  d.Fill(Path().Circle({-12, -36}, 1.8).Circle({12, -36}, 1.8), dark);
  d.Fill(Path().Ellipse({0, 12}, 3.4, 15), Paint::Linear({-3.4, 0}, {3.4, 0}, {{0, dark}, {0.45, fur}, {1, dark}}));
  d.Fill(Path().Ellipse({0, -6}, 4.4, 8), Paint::Radial({-1, -8}, 8, {{0, Rgb(0x8A7A66)}, {1, dark}}));
  d.Fill(Path().Circle({0, -16}, 3.6), Paint::Radial({-1, -17}, 4, {{0, fur}, {1, dark}}));
  return d;
}

// A four-pointed sparkle with a coloured glow.
Drawing Sparkle(swf::Rgba glow) {
  Drawing d;
  d.Fill(Path().Circle({0, 0}, 14), Paint::Radial({0, 0}, 14, {{0, WithAlpha(glow, 0.6)}, {1, WithAlpha(glow, 0)}}));
  d.Fill(Path().Star({0, 0}, 4, 13, 2.2), Paint::Radial({0, 0}, 13, {{0, Rgb(0xFFFFFF)}, {0.2, Mix(glow, Rgb(0xFFFFFF), 0.5)}, {1, glow}}));
  d.Fill(Path().Circle({0, 0}, 2.2), Rgb(0xFFFFFF));
  return d;
}

// The dance: both circle a point that meanders across the sheet, on opposite sides
// of it, their orbits breathing in and out.
Point DanceCentre(double t) {
  return {Lerp(150, 650, t) + 40 * Sin(t * 300), Lerp(410, 210, t) + 60 * Sin(t * 420 + 30)};
}

constexpr double kOrbitRate = 4.2;               // degrees per frame round the centre
constexpr double kOrbitRadius = 70, kOrbitBreath = 22;
constexpr double kOrbitFlatten = 0.65;           // orbits are wider than high

Point Flight(int index, double f) {
  double t = f / (kFrames - 1);
  double angle = 180.0 * index + f * kOrbitRate + 30 * Sin(f * 2.5);
  double radius = kOrbitRadius + kOrbitBreath * Sin(f * 3.1 + 90 * index);
  Point bob{0, 8 * Sin(f * 13 + index * 70)};
  return DanceCentre(t) + Point{radius * Cos(angle), kOrbitFlatten * radius * Sin(angle)} + bob;
}

// Faces the way it flies, looking a little ahead so that it turns smoothly.
double Heading(int index, int f) {
  Point ahead = Flight(index, f + 3) - Flight(index, f - 3);
  return std::atan2(ahead.y, ahead.x) * 180 / kPi + 90;  // the body's head is at -y
}

// Each butterfly fades nearly away once and comes back, at its own time.
constexpr int kDips[] = {46, 118};
constexpr int kGoing = 14, kBack = 22, kReturned = 36;  // frames after the dip starts

double Presence(int index, int f) {
  int dip = kDips[index];
  double away = std::min(Progress(f, dip, dip + kGoing), 1 - Progress(f, dip + kBack, dip + kReturned));
  return FadeInOut(f, kFrames, kFadeIn, kFadeOut) * (1 - 0.88 * ease::InOutSine(away));
}

}  // namespace

swf::Movie MakeTwoButterflies() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();

  const Colours* colours[] = {&kBlue, &kRose};
  uint16_t wings[2], sparkles[2];
  for (int i = 0; i < 2; ++i) {
    wings[i] = movie.Add(Wings(*colours[i]));
    sparkles[i] = movie.Add(Sparkle(colours[i]->glow));
  }
  uint16_t body = movie.Add(Body());

  // Sparkles first, so that they trail under the butterflies.
  Rng rng(0xB077E5F1);
  int depth = 1;
  for (int start = kFadeIn / 2; start < kFrames - kSparkleLife; start += kSparkleEvery)
    for (int i = 0; i < 2; ++i) {
      int born = start + rng.Int(0, 1);
      Point from = Flight(i, born) + Point{rng.Uniform(-10, 10), rng.Uniform(-6, 12)};
      double size = rng.Uniform(0.6, 1.2), spin = rng.Uniform(-8, 8), drift = rng.Uniform(0.3, 0.8);
      double strength = Presence(i, born);
      if (strength < 0.2) continue;
      tl.Show(depth++, sparkles[i], born, born + kSparkleLife, [=](int f) {
        double age = f - born, life = age / kSparkleLife;
        double twinkle = 0.75 + 0.25 * Sin(age * 50 + spin * 20);
        Pose p;
        p.transform = Place(from + Point{0, drift * age}, spin * age, size * twinkle * (1 - 0.5 * life),
                            size * twinkle * (1 - 0.5 * life));
        p.alpha = strength * std::min(1.0, life / 0.15) * (1 - life);
        return p;
      });
    }

  // A puff of sparkles where each butterfly comes back.
  constexpr int kPuff = 10;
  for (int i = 0; i < 2; ++i) {
    int born = kDips[i] + kBack;
    for (int k = 0; k < kPuff; ++k) {
      Point from = Flight(i, born);
      Point velocity = Polar(rng.Uniform(1.5, 3.2), k * 360.0 / kPuff + rng.Uniform(-15, 15));
      double size = rng.Uniform(0.7, 1.3);
      tl.Show(depth++, sparkles[i], born, born + kSparkleLife, [=](int f) {
        double age = f - born, life = age / kSparkleLife;
        Pose p;
        p.transform = Place(from + velocity * (age * (1 - 0.4 * life)), age * 9, size * (1 - 0.6 * life),
                            size * (1 - 0.6 * life));
        p.alpha = std::min(1.0, life / 0.1) * (1 - life);
        return p;
      });
    }
  }

  for (int i = 0; i < 2; ++i) {
    double beat = i ? 7.0 : 6.0;  // frames per wing beat
    // `side` -1 and 1 for the wings, 0 for the body.
    auto pose = [=](int f, double side) {
      double flap = 0.5 + 0.5 * Cos(360 * f / beat + 60 * i);
      Point at = Flight(i, f) + Point{0, -3 * flap};  // lifted on each downstroke
      Pose p;
      p.transform = Place(at, Heading(i, f), kButterflySize);
      p.alpha = Presence(i, f);
      if (side != 0) {
        p.transform = p.transform * Affine::Scale(side * Lerp(0.12, 1, flap), 1);
        p.brighten = 0.12 * (1 - flap);  // wings catch the light as they rise
      }
      return p;
    };
    for (double side : {-1.0, 1.0, 0.0})
      tl.Show(depth++, side != 0 ? wings[i] : body, 0, kFrames - 1, [=](int f) { return pose(f, side); });
  }
  return movie.Finish();
}

}  // namespace mm
