// B: a Christmas present drops in, shivers, throws off its lid and lets out a burst
// of stars and sparkles.
#include <cmath>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 132;
constexpr int kLand = 22, kPop = 46, kFadeOut = 18;
const Point kFloor{400, 500};  // the box stands here, bottom centre

const swf::Rgba kRed = Rgb(0xD42A2A), kRedLight = Rgb(0xF05A4A), kRedDark = Rgb(0x861414);
const swf::Rgba kGold = Rgb(0xF6C845), kGoldLight = Rgb(0xFFF0A8), kGoldDark = Rgb(0xB8860B);

Paint RibbonPaint(double x0, double x1) {
  return Paint::Linear({x0, 0}, {x1, 0}, {{0, kGoldDark}, {0.35, kGoldLight}, {0.6, kGold}, {1, kGoldDark}});
}

// The box, bottom centre at the origin: 220 x 170.
Drawing Box() {
  Drawing d;
  Path front;
  front.RoundRect(-110, -170, 220, 170, 6);
  d.Fill(front, Paint::Linear({0, -170}, {0, 0}, {{0, kRedLight}, {0.45, kRed}, {1, kRedDark}}));
  Path shade;  // the shadow the lid casts on the box's top
  shade.Rect(-110, -170, 220, 16);
  d.Fill(shade, Paint::Linear({0, -170}, {0, -154}, {{0, Rgb(0x000000, 90)}, {1, Rgb(0x000000, 0)}}));
  Path band;  // the ribbon round the sides, then the one over the top
  band.Rect(-110, -98, 220, 30);
  d.Fill(band, Paint::Linear({0, -98}, {0, -68}, {{0, kGoldDark}, {0.35, kGoldLight}, {0.6, kGold}, {1, kGoldDark}}));
  Path ribbon;
  ribbon.Rect(-18, -170, 36, 170);
  d.Fill(ribbon, RibbonPaint(-18, 18));
  Path dots;  // a pattern of small golden dots on the paper
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      double x = -90 + col * 36 + (row % 2) * 18, y = -148 + row * 40;
      if (std::fabs(x) > 28 && std::fabs(x) < 104 && std::fabs(y + 83) > 22) dots.Circle({x, y}, 3.5);
    }
  d.Fill(dots, Rgb(0xFFE08A, 170));
  return d;
}

Path Loop(double degrees) {
  Path p;
  p.MoveTo({0, 0}).QuadTo(Polar(70, degrees - 28), Polar(58, degrees)).QuadTo(Polar(66, degrees + 30), {0, 0});
  return p;
}

// The lid with its bow, centre of the lid at the origin: 244 x 42.
Drawing Lid() {
  Drawing d;
  Path tails;
  tails.Polygon({{-6, -20}, {-46, 30}, {-34, 34}, {-28, 26}, {-20, 36}, {4, -18}});
  tails.Polygon({{6, -20}, {46, 30}, {34, 34}, {28, 26}, {20, 36}, {-4, -18}});
  d.Fill(tails, Paint::Linear({0, -20}, {0, 36}, {{0, kGold}, {1, kGoldDark}}));
  Path lid;
  lid.RoundRect(-122, -21, 244, 42, 7);
  d.Fill(lid, Paint::Linear({0, -21}, {0, 21}, {{0, kRedLight}, {0.5, kRed}, {1, kRedDark}}));
  Path band;
  band.Rect(-18, -21, 36, 42);
  d.Fill(band, RibbonPaint(-18, 18));
  for (double angle : {-155.0, -25.0}) {
    Path loop = Loop(angle).Transformed(Affine::Translate(0, -21));
    Point tip = Point{0, -21} + Polar(48, angle);
    d.Fill(loop, Paint::Radial(tip, 46, {{0, kGoldLight}, {0.6, kGold}, {1, kGoldDark}}));
  }
  Path knot;
  knot.Ellipse({0, -22}, 14, 11);
  d.Fill(knot, Paint::Radial({-4, -26}, 16, {{0, kGoldLight}, {1, kGoldDark}}));
  return d;
}

Drawing Shadow() {
  Drawing d;
  d.Glow({0, 0}, 150, 18, {{0, Rgb(0x000000, 110)}, {1, Rgb(0x000000, 0)}});
  return d;
}

// Warm light fanning up out of the open box, from its top edge at the origin.
Drawing Rays() {
  Drawing d;
  for (int i = 0; i < 7; ++i) {
    double angle = -90 + (i - 3) * 17;
    Path ray;
    ray.Polygon({{-30 + i * 10.0, 0}, {-20 + i * 10.0, 0}, Polar(420, angle + 4), Polar(420, angle - 4)});
    d.Fill(ray, Paint::Linear({0, 0}, Polar(420, angle), {{0, Rgb(0xFFF3B0, 150)}, {1, Rgb(0xFFE070, 0)}}));
  }
  d.Glow({0, 0}, 140, 70, {{0, Rgb(0xFFFBE0, 230)}, {1, Rgb(0xFFE070, 0)}});
  return d;
}

Drawing StarShape(swf::Rgba core, swf::Rgba rim) {
  Drawing d;
  d.Glow({0, 0}, 30, {{0, WithAlpha(rim, 0.45)}, {1, WithAlpha(rim, 0)}});
  Path star;
  star.Star({0, 0}, 5, 18, 7.5);
  d.Fill(star, Paint::Radial({0, -2}, 18, {{0, Rgb(0xFFFFFF)}, {0.35, core}, {1, rim}}));
  return d;
}

Drawing Glint() {
  Drawing d;
  d.Glow({0, 0}, 10, {{0, Rgb(0xFFFFFF, 200)}, {1, Rgb(0xFFF4C0, 0)}});
  Path star;
  star.Star({0, 0}, 4, 16, 2.6);
  d.Fill(star, Rgb(0xFFFFFF, 240));
  return d;
}

// The box's pose: falls in, lands with a squash, shivers before the lid goes.
Affine BoxTransform(int f) {
  double drop = ease::OutBounce(Progress(f, 0, kLand));
  double y = Lerp(-260, 0, drop);
  double squash = f >= kLand && f < kLand + 8 ? 0.08 * Sin(180.0 * (f - kLand) / 8) : 0;
  double shiver = f >= 30 && f < kPop ? 4 * Sin((f - 30) * 67.5) * (1 - Progress(f, 30, kPop) * 0.5) : 0;
  return Place(kFloor + Point{0, y}, shiver, 1 + squash, 1 - squash);
}

}  // namespace

swf::Movie MakePresent() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  auto fade = [](int f) { return FadeInOut(f, kFrames, 8, kFadeOut); };

  uint16_t shadow = movie.Add(Shadow()), rays = movie.Add(Rays());
  uint16_t box = movie.Add(Box()), lid = movie.Add(Lid());
  tl.Show(1, shadow, 0, kFrames - 1, [&](int f) {
    double near = ease::OutBounce(Progress(f, 0, kLand));
    Pose p;
    p.transform = Place(kFloor + Point{0, 4}, 0, 0.4 + 0.6 * near, 0.4 + 0.6 * near);
    p.alpha = fade(f) * near;
    return p;
  });
  tl.Show(2, rays, kPop, kFrames - 1, [&](int f) {
    double open = ease::OutCubic(Progress(f, kPop, kPop + 16));
    Pose p;
    p.transform = Place(kFloor + Point{0, -168}, 3 * Sin(f * 6.0), 0.3 + 0.7 * open, open);
    p.alpha = fade(f) * open * (0.8 + 0.2 * Sin(f * 24.0));
    return p;
  });
  tl.Show(3, box, 0, kFrames - 1, [&](int f) {
    Pose p;
    p.transform = BoxTransform(f);
    p.alpha = fade(f);
    return p;
  });
  // The lid rides on the box, then springs up and tumbles away to the upper right.
  tl.Show(4, lid, 0, kFrames - 1, [&](int f) {
    Affine seated = BoxTransform(f) * Affine::Translate(0, -186);
    Pose p;
    p.alpha = fade(f);
    if (f < kPop) {
      p.transform = seated;
      return p;
    }
    double t = Progress(f, kPop, kPop + 40);
    Point off{260 * ease::OutQuad(t), -330 * ease::OutCubic(t) + 160 * t * t};
    p.transform = Affine::Translate(off) * seated * Affine::Rotate(70 * ease::OutCubic(t));
    p.alpha = fade(f) * (1 - Progress(f, kPop + 24, kPop + 44));
    return p;
  });

  // The burst: stars thrown up in a fan, falling back under gravity, turning, fading.
  const swf::Rgba colours[][2] = {{kGold, Rgb(0xE08A00)}, {Rgb(0xFFF7D0), Rgb(0xF0C040)},
                                  {Rgb(0xFFD0E0), Rgb(0xE04070)}, {Rgb(0xD8F0FF), Rgb(0x4090E0)}};
  uint16_t stars[4];
  for (int i = 0; i < 4; ++i) stars[i] = movie.Add(StarShape(colours[i][0], colours[i][1]));
  uint16_t twinkle = movie.AddSprite(Twinkle(movie.Add(Glint()), 14, {90, 0.4, 0.8, 0.3, 0.7}));

  Rng rng(0x61F7);
  int depth = 10;
  for (int i = 0; i < 34; ++i) {
    bool glint = i % 3 == 2;
    int start = kPop + 2 + rng.Int(0, 40);
    int life = rng.Int(38, 60);
    double angle = rng.Uniform(-90 - 55, -90 + 55), speed = rng.Uniform(6, 12.5);
    double spin = rng.Uniform(-9, 9), size = glint ? rng.Uniform(1, 1.8) : rng.Uniform(0.8, 1.5);
    Point from = kFloor + Point{rng.Uniform(-70, 70), -172};
    uint16_t symbol = glint ? twinkle : stars[i % 4];
    tl.Show(depth++, symbol, start, start + life, [=](int f) {
      double age = f - start;
      Point v = Polar(speed, angle);
      Point at = from + v * age + Point{0, 0.14 * age * age};
      double grow = ease::OutBack(Progress(f, start, start + 10));
      Pose p;
      p.transform = Place(at, spin * age, size * grow, size * grow);
      p.alpha = fade(f) * (1 - Progress(f, start + life - 16, start + life));
      return p;
    });
  }
  return movie.Finish();
}

}  // namespace mm
