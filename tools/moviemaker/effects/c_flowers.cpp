// C: red flowers and loose petals drift down across the sheet, swaying, turning and
// tumbling, and fade away as they fall.
#include <algorithm>
#include <cmath>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 144;

struct FlowerStyle {
  int petals;
  double length, width;  // of one petal
  swf::Rgba heart, body, rim;
};

const FlowerStyle kStyles[] = {
    {5, 34, 24, Rgb(0x8E0A1E), Rgb(0xE0202E), Rgb(0xFF7A78)},
    {6, 30, 18, Rgb(0x7A0018), Rgb(0xC8102E), Rgb(0xF25068)},
    {5, 26, 26, Rgb(0xA01008), Rgb(0xF03A20), Rgb(0xFF9C80)},
};

// One petal from the centre outwards along +x: a rounded teardrop with a notch.
Path Petal(double length, double width) {
  Path p;
  p.MoveTo({0, 0});
  p.QuadTo({length * 0.35, -width * 0.75}, {length * 0.85, -width * 0.45});
  p.QuadTo({length * 1.08, -width * 0.2}, {length * 0.96, 0});
  p.QuadTo({length * 1.08, width * 0.2}, {length * 0.85, width * 0.45});
  p.QuadTo({length * 0.35, width * 0.75}, {0, 0});
  return p;
}

Drawing Flower(const FlowerStyle& s) {
  Drawing d;
  // Each petal is a layer of its own: they overlap near the heart, each over the last.
  Paint paint = Paint::Radial({0, 0}, s.length, {{0, s.heart}, {0.45, s.body}, {0.85, s.body}, {1, s.rim}});
  Path veins;
  for (int i = 0; i < s.petals; ++i) {
    double angle = 360.0 * i / s.petals;
    d.FillStroke(Petal(s.length, s.width).Transformed(Affine::Rotate(angle)), paint,
                 Pen{0.8, WithAlpha(s.heart, 0.5)});
    veins.MoveTo(Polar(7, angle)).QuadTo(Polar(s.length * 0.5, angle + 4), Polar(s.length * 0.75, angle));
  }
  d.Stroke(veins, Pen{1.1, WithAlpha(s.heart, 0.45)});
  Path heart;
  heart.Circle({0, 0}, s.length * 0.22);
  d.Fill(heart, Paint::Radial({-1.5, -1.5}, s.length * 0.22, {{0, Rgb(0xFFF2A0)}, {0.6, Rgb(0xF2B820)}, {1, Rgb(0xC07010)}}));
  Path stamens;
  for (int i = 0; i < 8; ++i) stamens.Circle(Polar(s.length * 0.3, i * 45.0 + 20), 1.7);
  d.Fill(stamens, Rgb(0xFFE060));
  return d;
}

Drawing LoosePetal() {
  Drawing d;
  Path p = Petal(22, 16).Transformed(Affine::Translate(-10, 0));
  d.Fill(p, Paint::Radial({-10, 0}, 22, {{0, Rgb(0xA00C20)}, {0.6, Rgb(0xE02434)}, {1, Rgb(0xFF8080)}}));
  return d;
}

struct Faller {
  uint16_t symbol;
  int start, life;
  double x, size, sway, sway_rate, phase, spin, tumble_rate;
};

}  // namespace

swf::Movie MakeFlowers() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  uint16_t flowers[3];
  for (int i = 0; i < 3; ++i) flowers[i] = movie.Add(Flower(kStyles[i]));
  uint16_t petal = movie.Add(LoosePetal());

  Rng rng(0xF10E5);
  std::vector<Faller> fallers;
  for (int i = 0; i < 30; ++i) {
    bool is_petal = i % 3 == 0;
    Faller f;
    f.symbol = is_petal ? petal : flowers[rng.Int(0, 2)];
    f.size = is_petal ? rng.Uniform(0.9, 1.4) : rng.Uniform(0.8, 1.9);
    f.life = int(Lerp(150, 95, (f.size - 0.8) / 1.1));  // nearer flowers fall faster
    f.start = rng.Int(-f.life / 2, kFrames - 40);
    f.x = rng.Uniform(40, 760);
    f.sway = rng.Uniform(25, 60);
    f.sway_rate = rng.Uniform(2.5, 4.5);  // degrees of phase per frame
    f.phase = rng.Uniform(0, 360);
    f.spin = rng.Uniform(-3, 3);
    f.tumble_rate = rng.Uniform(2, 6);
    fallers.push_back(f);
  }
  // Small (far) ones behind big (near) ones.
  std::stable_sort(fallers.begin(), fallers.end(), [](const Faller& a, const Faller& b) { return a.size < b.size; });

  int depth = 1;
  for (const Faller& f : fallers) {
    movie.timeline().Show(depth++, f.symbol, f.start, f.start + f.life, [f](int frame) {
      double age = frame - f.start, t = age / f.life;
      double swing = Sin(f.phase + age * f.sway_rate);
      Point at{f.x + f.sway * swing, Lerp(-60, 660, t)};
      double tumble = 0.65 + 0.35 * Cos(f.phase + age * f.tumble_rate);  // turning over in the air
      Pose p;
      p.transform = Place(at, f.phase + f.spin * age + 12 * swing, 1) * Affine::Scale(f.size * tumble, f.size);
      p.alpha = FadeInOut(frame, kFrames, 14, 20) * std::min(Progress(int(age), 0, 12), 1 - Progress(int(age), int(f.life * 0.7), f.life));
      p.brighten = -0.12 * (1 - tumble);  // the far side of a tumbling flower is in shade
      return p;
    });
  }
  return movie.Finish();
}

}  // namespace mm
