// I: a bed of flowers springs up along the bottom of the sheet, swaying in a breeze,
// and butterflies flutter in to flit from bloom to bloom.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 192;
constexpr int kFadeIn = 10, kFadeOut = 14;
constexpr double kRootY = 612;  // the stems rise from just below the stage
constexpr double kPi = 3.14159265358979;

double Fade(int frame) { return FadeInOut(frame, kFrames, kFadeIn, kFadeOut); }

enum class Bloom { Daisy, Sunny, Tulip, Lavender };  // Sunny: narrow rays round a dark heart

struct Flower {
  double x, height;
  Bloom bloom;
  double size, lean;  // lean: how far the stem's top sits to the right of its root
  bool front;
  swf::Rgba petal, petal_tip;
};

// Back row first; the front row stands lower and a little larger.
const Flower kBed[] = {
    {170, 236, Bloom::Lavender, 1.1, -16, false, Rgb(0x9A6CE0), Rgb(0x5A3AA8)},
    {252, 290, Bloom::Daisy, 1.3, -10, false, Rgb(0xFFB6D8), Rgb(0xF0609E)},
    {345, 330, Bloom::Sunny, 1.35, -4, false, Rgb(0xFFE04A), Rgb(0xFFA820)},
    {448, 342, Bloom::Daisy, 1.25, 6, false, Rgb(0xE8D8FF), Rgb(0xA070E0)},
    {540, 306, Bloom::Lavender, 1.15, 12, false, Rgb(0xA878F0), Rgb(0x6442B8)},
    {632, 262, Bloom::Sunny, 1.25, 16, false, Rgb(0xFFC83A), Rgb(0xF08A10)},
    {118, 150, Bloom::Tulip, 1.2, -10, true, Rgb(0xFF6A6A), Rgb(0xC0182E)},
    {205, 192, Bloom::Sunny, 1.15, -8, true, Rgb(0xFFE870), Rgb(0xFFB030)},
    {296, 222, Bloom::Tulip, 1.3, -2, true, Rgb(0xFF9A5A), Rgb(0xD8401E)},
    {396, 246, Bloom::Daisy, 1.3, 2, true, Rgb(0xFFFFFF), Rgb(0xD6E2FF)},
    {496, 226, Bloom::Tulip, 1.3, 6, true, Rgb(0xFF6AA8), Rgb(0xC01A66)},
    {588, 200, Bloom::Daisy, 1.2, 8, true, Rgb(0xFFD0E8), Rgb(0xE86AB0)},
    {680, 156, Bloom::Tulip, 1.2, 12, true, Rgb(0xFFD24A), Rgb(0xE07A10)},
};
constexpr int kFlowerCount = sizeof(kBed) / sizeof(kBed[0]);

const swf::Rgba kStem = Rgb(0x3E8E3A), kLeaf = Rgb(0x5DB84A), kLeafDark = Rgb(0x2E6E2A);

// ---- Flowers ----

// A leaf or petal from `base` along `degrees`, rounded at the tip.
Path Blade(Point base, double degrees, double length, double width) {
  return Leaf(base, degrees, length, width, {0.4, 0.8, 0.6, 1.05});
}

// The stem: one quadratic curve from the root at the origin to the bloom.
Point StemTop(const Flower& f) { return {f.lean, -f.height}; }
Point StemBend(const Flower& f) { return {-f.lean * 0.6, -f.height * 0.5}; }
Point StemPoint(const Flower& f, double t) {
  return Lerp(Lerp({0, 0}, StemBend(f), t), Lerp(StemBend(f), StemTop(f), t), t);
}

// The stem with two leaves, on alternate sides, the lower one on the side it bends to.
Drawing Stem(const Flower& f) {
  Drawing d;
  Path stem;
  stem.MoveTo({0, 0}).QuadTo(StemBend(f), StemTop(f));
  d.Stroke(stem, Pen{f.front ? 4.5 : 3.5, kStem});
  const double kLeafAt[] = {0.2, 0.42};  // up the stem
  for (int i = 0; i < 2; ++i) {
    double side = (i == 0) == (f.lean > 0) ? 1 : -1;
    Point base = StemPoint(f, kLeafAt[i]);
    double angle = side > 0 ? -40 : -140, length = f.front ? 58 : 48;
    Point tip = base + Polar(length, angle);
    d.FillStroke(Blade(base, angle, length, 11),
                 Paint::Linear(base, tip, {{0, kLeafDark}, {0.5, kLeaf}, {1, Rgb(0x9AD870)}}), Pen{1, Rgb(0x2A5E26)});
    Path rib;
    rib.MoveTo(base).QuadTo(base + Polar(length * 0.5, angle + 6 * side), base + Polar(length * 0.85, angle));
    d.Stroke(rib, Pen{1, Rgb(0x2A5E26, 150)});
  }
  return d;
}

// A round bloom of `petals` petals facing us, a little foreshortened.
Drawing RoundBloom(const Flower& f, int petals, double length, double width, swf::Rgba heart, swf::Rgba heart_rim) {
  Drawing d;
  Paint paint = Paint::Radial({0, 0}, length,
                              {{0, f.petal_tip}, {0.3, f.petal}, {0.85, f.petal}, {1, Mix(f.petal, f.petal_tip, 0.5)}});
  Pen edge{0.9, Mix(f.petal_tip, Rgb(0x602040), 0.4)};
  for (int i = 0; i < petals; ++i) {
    double angle = 360.0 * i / petals + 8;
    d.FillStroke(Blade({0, 0}, angle, length, width), paint, edge);
  }
  double r = length * 0.3;
  Path disc;
  disc.Circle({0, 0}, r);
  d.FillStroke(disc, Paint::Radial({-r * 0.3, -r * 0.3}, r * 1.2, {{0, Rgb(0xFFF4A0)}, {0.5, heart}, {1, heart_rim}}),
               Pen{1, heart_rim});
  Path seeds;
  for (int i = 0; i < 10; ++i) seeds.Circle(Polar(r * 0.62, i * 36.0), r * 0.1);
  d.Fill(seeds, WithAlpha(heart_rim, 0.7));
  return d;
}

// A tulip cup standing on the origin: two petals behind, one in front.
Drawing Tulip(const Flower& f) {
  Drawing d;
  Pen edge{1, Mix(f.petal_tip, Rgb(0x400010), 0.4)};
  for (double side : {-1.0, 1.0}) {
    double angle = -90 + 13 * side;
    Point base{3 * side, 0};
    d.FillStroke(
        Blade(base, angle, 50, 16),
        Paint::Linear(base, base + Polar(50, angle), {{0, Mix(f.petal_tip, Rgb(0x000000), 0.2)}, {1, f.petal}}), edge);
  }
  d.FillStroke(
      Blade({0, 2}, -90, 48, 15),
      Paint::Linear({-14, -40}, {12, 0}, {{0, Mix(f.petal, Rgb(0xFFFFFF), 0.45)}, {0.5, f.petal}, {1, f.petal_tip}}),
      edge);
  Path sheen;
  sheen.MoveTo({-5, -8}).QuadTo({-9, -24}, {-5, -36});
  d.Stroke(sheen, Pen{2, Rgb(0xFFFFFF, 120)});
  return d;
}

// A lavender spike rising from the origin: pairs of florets, smaller towards the tip.
Drawing Lavender(const Flower& f) {
  Drawing d;
  constexpr int kFlorets = 11;
  for (int i = 0; i < kFlorets; ++i) {
    double t = double(i) / (kFlorets - 1);
    double r = Lerp(7.5, 3.5, t), side = i % 2 ? 1 : -1;
    Point at{side * Lerp(5, 2, t), -i * 7.0};
    Path p;
    p.Ellipse({0, 0}, r, r * 1.3);
    d.FillStroke(p.Transformed(Place(at, side * 20)),
                 Paint::Radial(at + Point{-r * 0.3, -r * 0.4}, r * 1.4,
                               {{0, Mix(f.petal, Rgb(0xFFFFFF), 0.45)}, {0.6, f.petal}, {1, f.petal_tip}}),
                 Pen{0.8, Mix(f.petal_tip, Rgb(0x200040), 0.4)});
  }
  return d;
}

Drawing BloomDrawing(const Flower& f) {
  switch (f.bloom) {
    case Bloom::Daisy:
      return RoundBloom(f, 9, 36, 11, Rgb(0xFFC830), Rgb(0xC87810));
    case Bloom::Sunny:
      return RoundBloom(f, 14, 34, 7, Rgb(0x9A5A20), Rgb(0x4A2A08));
    case Bloom::Tulip:
      return Tulip(f);
    case Bloom::Lavender:
      return Lavender(f);
  }
  return {};
}

// Round blooms face us tipped back a little; spikes and cups stand upright.
bool FacesUs(const Flower& f) { return f.bloom == Bloom::Daisy || f.bloom == Bloom::Sunny; }

// A spiky tuft of grass across the bottom, from x0 to x1 with its base at y 0.
Drawing Grass(double x0, double x1, double height, swf::Rgba light, swf::Rgba dark, uint64_t seed) {
  Rng rng(seed);
  std::vector<Point> edge{{x0, 20}};
  for (double x = x0; x < x1; x += rng.Uniform(9, 16)) {
    edge.push_back({x, -rng.Uniform(0.15, 0.35) * height});
    edge.push_back({x + rng.Uniform(2, 6), -rng.Uniform(0.6, 1.0) * height});
  }
  edge.push_back({x1, 20});
  Path p;
  p.Polygon(edge);
  Drawing d;
  d.Fill(p, Paint::Linear({0, -height}, {0, 20}, {{0, light}, {1, dark}}));
  return d;
}

// Broad leaves fanning up from the foot of the bed, base at y 0.
Drawing Foliage(double x0, double x1, uint64_t seed) {
  Rng rng(seed);
  Drawing d;
  for (double x = x0; x < x1; x += rng.Uniform(28, 44)) {
    double angle = rng.Uniform(-150, -30), length = rng.Uniform(64, 96), width = rng.Uniform(13, 19);
    Point base{x, 8}, tip = base + Polar(length, angle);
    d.FillStroke(Blade(base, angle, length, width),
                 Paint::Linear(base, tip, {{0, kLeafDark}, {0.55, kLeaf}, {1, Rgb(0xA8E07A)}}), Pen{1, Rgb(0x2A5E26)});
  }
  return d;
}

// How a flower stands in a frame: springing up at first, then swaying.
struct FlowerPose {
  double grow, bloom, sway;
};

int GrowStart(int i) { return 2 + (i * 7) % 22; }

FlowerPose FlowerAt(int i, int f) {
  int start = GrowStart(i);
  double phase = kBed[i].x * 0.9;
  return {ease::OutBack(Progress(f, start, start + 22)), ease::OutBack(Progress(f, start + 8, start + 28)),
          2.2 * Sin(f * 5.0 + phase) + 0.8 * Sin(f * 11.0 + phase * 2)};
}

Affine StemTransform(int i, int f) {
  FlowerPose p = FlowerAt(i, f);
  return Place({kBed[i].x, kRootY}, p.sway) * Affine::Scale(Lerp(0.6, 1, Clamp01(p.grow)), p.grow);
}

// Where the bloom sits on its stem in a frame.
Point HeadPoint(int i, int f) { return StemTransform(i, f).Apply(StemTop(kBed[i])); }

Affine HeadTransform(int i, int f) {
  FlowerPose p = FlowerAt(i, f);
  const Flower& fl = kBed[i];
  double open = std::max(0.0, p.bloom);
  return Place(HeadPoint(i, f), p.sway * 2 + fl.lean * 0.3 - 40 * (1 - Clamp01(p.bloom))) *
         Affine::Scale(fl.size * open, fl.size * open * (FacesUs(fl) ? 0.82 : 1));
}

// ---- Butterflies ----

struct WingStyle {
  swf::Rgba inner, base, edge;
};

const WingStyle kWings[] = {
    {Rgb(0xFFE08A), Rgb(0xFF8C1A), Rgb(0x3A1804)},  // orange
    {Rgb(0xC8F0FF), Rgb(0x2E98F0), Rgb(0x0E2450)},  // blue
    {Rgb(0xFFE2F4), Rgb(0xF070C0), Rgb(0x6A1450)},  // pink
    {Rgb(0xFFFBD0), Rgb(0xFFD830), Rgb(0x4A3408)},  // lemon
};

// The right-hand wings, the body along the y axis with the head towards -y.
Drawing Wings(const WingStyle& s) {
  Drawing d;
  Pen outline{1.1, s.edge};
  Path hind;
  hind.MoveTo({1, 0}).QuadTo({30, -4}, {42, 10}).QuadTo({48, 30}, {30, 40}).QuadTo({18, 48}, {8, 38});
  hind.QuadTo({2, 22}, {1, 0});
  d.FillStroke(hind,
               Paint::Radial({0, 4}, 48, {{0, s.inner}, {0.45, s.base}, {0.78, s.base}, {0.92, s.edge}, {1, s.edge}}),
               outline);
  Path fore;
  fore.MoveTo({1, -4}).QuadTo({22, -40}, {56, -50}).QuadTo({66, -46}, {60, -30}).QuadTo({50, -6}, {30, 2});
  fore.QuadTo({12, 4}, {1, -4});
  d.FillStroke(fore,
               Paint::Radial({0, -6}, 66, {{0, s.inner}, {0.4, s.base}, {0.74, s.base}, {0.86, s.edge}, {1, s.edge}}),
               outline);
  Path veins;
  for (double angle : {-50.0, -32.0, -16.0}) veins.MoveTo({2, -5}).QuadTo(Polar(26, angle - 4), Polar(50, angle));
  for (double angle : {10.0, 35.0, 60.0}) veins.MoveTo({2, 2}).QuadTo(Polar(18, angle - 6), Polar(36, angle));
  d.Stroke(veins, Pen{0.8, WithAlpha(s.edge, 0.45)});
  Path spots;
  for (Point v : {Point{55, -44}, Point{59, -36}, Point{54, -28}, Point{38, 36}, Point{30, 40}}) spots.Circle(v, 2);
  d.Fill(spots, Rgb(0xFFFFFF, 230));
  return d;
}

Drawing ButterflyBody() {
  Drawing d;
  Path antennae;
  antennae.MoveTo({-1, -12}).QuadTo({-4, -24}, {-11, -30}).MoveTo({1, -12}).QuadTo({4, -24}, {11, -30});
  d.Stroke(antennae, Pen{1.1, Rgb(0x2A1E18)});
  Path knobs;
  knobs.Circle({-11, -30}, 1.8).Circle({11, -30}, 1.8);
  d.Fill(knobs, Rgb(0x2A1E18));
  Path abdomen;
  abdomen.Ellipse({0, 14}, 3.4, 15);
  d.Fill(abdomen, Paint::Linear({-3.4, 0}, {3.4, 0}, {{0, Rgb(0x3A2C24)}, {0.45, Rgb(0x8A7060)}, {1, Rgb(0x2A1E18)}}));
  Path thorax;
  thorax.Ellipse({0, -3}, 4.6, 8);
  d.Fill(thorax, Paint::Radial({-1.2, -5}, 8, {{0, Rgb(0x9A8270)}, {1, Rgb(0x2A1E18)}}));
  Path head;
  head.Circle({0, -12}, 3.6);
  d.Fill(head, Rgb(0x2A1E18));
  return d;
}

// A waypoint: perched on a flower, or a point in the air (flower < 0).
struct Key {
  int frame, flower;
  Point air;
};

Key Perch(int frame, int flower) { return {frame, flower, {}}; }
Key Air(int frame, Point at) { return {frame, -1, at}; }

struct Butterfly {
  int style;
  double size;
  bool among;  // flies between the back and the front row, not over them all
  std::vector<Key> keys;
};

// Each butterfly: its wings, its size, and where it is at each key frame.
const Butterfly kFlights[] = {
    {0, 1.0, false,
     {Air(18, {-80, 250}), Perch(58, 2), Perch(88, 2), Air(112, {300, 170}), Perch(134, 9), Perch(164, 9),
      Air(191, {230, 190})}},
    {1, 0.9, true,
     {Air(32, {880, 170}), Perch(68, 5), Perch(100, 5), Air(126, {450, 150}), Perch(154, 1), Perch(191, 1)}},
    {2, 0.85, false,
     {Air(54, {-60, 420}), Perch(86, 7), Perch(116, 7), Air(144, {400, 300}), Perch(166, 10), Perch(191, 10)}},
    {3, 0.8, false,
     {Air(78, {870, 420}), Perch(110, 12), Perch(138, 12), Air(158, {720, 300}), Perch(178, 11), Perch(191, 11)}},
};

Point KeyPoint(const Key& k, int f) { return k.flower >= 0 ? HeadPoint(k.flower, f) + Point{0, -6} : k.air; }

// Where a butterfly is, without its flutter, and whether it sits on a flower.
struct FlightPoint {
  Point at;
  int perch = -1;
  double flying = 0;  // 0 at rest, 1 mid-flight
};

FlightPoint FlightAt(const Butterfly& b, int f) {
  const std::vector<Key>& k = b.keys;
  size_t i = 0;
  while (i + 2 < k.size() && f >= k[i + 1].frame) ++i;
  const Key &from = k[i], &to = k[i + 1];
  if (from.flower >= 0 && from.flower == to.flower) return {KeyPoint(from, f), from.flower, 0};
  double t = Progress(f, from.frame, to.frame);
  Point a = KeyPoint(from, f), z = KeyPoint(to, f);
  double arc = 30 + 0.15 * std::hypot(z.x - a.x, z.y - a.y);
  Point at = Lerp(a, z, ease::InOutSine(t)) + Point{0, -arc * Sin(180 * t)};
  bool lands = to.flower >= 0, leaves = from.flower >= 0;
  double flying = std::min(lands ? Clamp01((1 - t) * 6) : 1.0, leaves ? Clamp01(t * 6) : 1.0);
  return {at, -1, flying};
}

// The flap of the wings: fast in flight, slow and wide on a flower.
double WingPhase(const Butterfly& b, int f) {
  double phase = b.style * 70;
  for (int g = b.keys.front().frame; g < f; ++g) phase += Lerp(9, 58, FlightAt(b, g).flying);
  return phase;
}

struct ButterflyPose {
  Affine body;
  double open;  // the wings' width as seen from above, 0..1
};

ButterflyPose ButterflyAt(const Butterfly& b, int f) {
  FlightPoint p = FlightAt(b, f);
  double flutter = p.flying;
  Point at = p.at + Point{5 * Sin(f * 23.0 + b.style * 50), 7 * Sin(f * 31.0 + b.style * 80)} * flutter;
  Point ahead = FlightAt(b, f + 2).at - FlightAt(b, f - 2).at;
  double heading = std::hypot(ahead.x, ahead.y) > 0.5 ? std::atan2(ahead.x, -ahead.y) * 180 / kPi : 0;
  double turn = std::clamp(heading, -70.0, 70.0) * flutter;
  if (p.perch >= 0) turn = FlowerAt(p.perch, f).sway * 2 + 14 * Sin(b.style * 90.0 + 30);
  double open = 0.5 + 0.5 * Cos(WingPhase(b, f));
  return {Place(at, turn, b.size, b.size), Lerp(Lerp(0.4, 0.12, flutter), 1, open)};  // resting wings stay half open
}

Drawing Glint() {
  Drawing d;
  d.Glow({0, 0}, 8, {{0, Rgb(0xFFFFFF, 220)}, {1, Rgb(0xFFF4B0, 0)}});
  Path star;
  star.Star({0, 0}, 4, 10, 1.8);
  d.Fill(star, Rgb(0xFFF0A0));
  return d;
}

// Shows one butterfly from its first key frame on: both wings, then the body.
void ShowButterfly(MovieMaker& movie, int& depth, const Butterfly& b, uint16_t body) {
  uint16_t wings = movie.Add(Wings(kWings[b.style]));
  int first = b.keys.front().frame;
  for (double side : {-1.0, 1.0}) {
    movie.timeline().Show(depth++, wings, first, kFrames - 1, [=](int f) {
      ButterflyPose bp = ButterflyAt(b, f);
      Pose p;
      p.transform = bp.body * Affine::Scale(side * bp.open, 1);
      p.alpha = Fade(f);
      p.brighten = -0.18 * (1 - bp.open);  // wings tipped up catch less light
      return p;
    });
  }
  movie.timeline().Show(depth++, body, first, kFrames - 1, [=](int f) {
    Pose p;
    p.transform = ButterflyAt(b, f).body;
    p.alpha = Fade(f);
    return p;
  });
}

}  // namespace

swf::Movie MakeButterflyGarden() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  int depth = 1;

  // Grass: a darker tuft behind the stems, a lighter one in front of them.
  auto grass = [&](const Drawing& d, double rise_from) {
    tl.Show(depth++, movie.Add(d), 0, kFrames - 1, [=](int f) {
      double rise = ease::OutCubic(Progress(f, 0, 20));
      Pose p;
      p.transform = Place({0, 600 + rise_from * (1 - rise)}, 0, 1, 1);
      p.alpha = Fade(f);
      return p;
    });
  };
  uint16_t body = movie.Add(ButterflyBody());
  auto butterflies = [&](bool among) {
    for (const Butterfly& b : kFlights) {
      if (b.among == among) ShowButterfly(movie, depth, b, body);
    }
  };

  grass(Grass(90, 720, 70, Rgb(0x6CC050), Rgb(0x2A6A26), 0xB4C1), 60);
  for (bool front : {false, true}) {
    for (int i = 0; i < kFlowerCount; ++i) {
      if (kBed[i].front != front) continue;
      tl.Show(depth++, movie.Add(Stem(kBed[i])), 0, kFrames - 1, [=](int f) {
        Pose p;
        p.transform = StemTransform(i, f);
        p.alpha = Fade(f) * Clamp01(Progress(f, GrowStart(i), GrowStart(i) + 6));
        if (!front) p.brighten = -0.06;
        return p;
      });
      tl.Show(depth++, movie.Add(BloomDrawing(kBed[i])), 0, kFrames - 1, [=](int f) {
        Pose p;
        p.transform = HeadTransform(i, f);
        p.alpha = Fade(f) * Clamp01(FlowerAt(i, f).bloom * 3);
        if (!front) p.brighten = -0.04;
        return p;
      });
    }
    if (!front) {
      grass(Grass(130, 690, 46, Rgb(0x8AD866), Rgb(0x3A8A30), 0x6A55), 40);
      grass(Foliage(90, 720, 0xF011), 90);
      butterflies(true);
    }
  }
  grass(Grass(40, 770, 30, Rgb(0xA6E67A), Rgb(0x4A9A3A), 0x2F1D), 30);

  // Pollen glints twinkling over the blooms.
  uint16_t glint = movie.Add(Glint());
  Rng rng(0xB077E);
  for (int g = 0; g < 18; ++g) {
    int flower = rng.Int(0, kFlowerCount - 1), start = rng.Int(40, kFrames - 30), life = rng.Int(16, 26);
    Point off{rng.Uniform(-30, 30), rng.Uniform(-40, -10)};
    double size = rng.Uniform(0.9, 1.5);
    tl.Show(depth++, glint, start, start + life, [=](int f) {
      double t = Progress(f, start, start + life), twinkle = Sin(180 * t);
      Pose p;
      p.transform = Place(HeadPoint(flower, f) + off + Point{0, -30 * t}, 120 * t, size * twinkle, size * twinkle);
      p.alpha = Fade(f) * twinkle;
      return p;
    });
  }

  butterflies(false);
  return movie.Finish();
}

}  // namespace mm
