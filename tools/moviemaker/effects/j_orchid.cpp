// J: a moth orchid's arching spray opens its blooms one by one from the base to the
// tip; a swallowtail butterfly drifts in, circles and settles on the stem, which dips
// under it and springs back.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 204;
constexpr int kFadeIn = 12, kFadeOut = 16;
constexpr double kPi = 3.14159265358979;
const Point kRoot{222, 588};  // where the spray and the leaves leave the pot line

// The flower spike: quadratic pieces from the root, up, over the arch and down to the buds.
struct Piece {
  Point control, to;
};
const Piece kSpike[] = {
    {{198, 330}, {272, 236}}, {{350, 130}, {470, 112}}, {{620, 96}, {698, 196}}, {{720, 232}, {732, 288}}};
constexpr int kPieces = sizeof(kSpike) / sizeof(kSpike[0]);

// A point along the spike, `u` from 0 at the root to kPieces at the tip.
Point SpikePoint(double u) {
  int i = std::clamp(int(u), 0, kPieces - 1);
  double t = u - i;
  Point from = i ? kSpike[i - 1].to : kRoot;
  const Piece& p = kSpike[i];
  return Lerp(Lerp(from, p.control, t), Lerp(p.control, p.to, t), t);
}

// The unit normal below the spike at `u` (its right-hand side going towards the tip).
Point SpikeDown(double u) {
  Point d = SpikePoint(u + 0.01) - SpikePoint(u - 0.01);
  double len = std::hypot(d.x, d.y);
  return {-d.y / len, d.x / len};
}

// The blooms along the arch, each hanging on a short stalk, and the buds at the tip.
struct Blossom {
  double u, size, turn, stalk;
};
const Blossom kBlooms[] = {
    {1.08, 1.5, -10, 40}, {1.48, 1.46, 6, 46}, {1.88, 1.4, -4, 44}, {2.28, 1.32, 10, 42}, {2.68, 1.22, -6, 36}};
const Blossom kBuds[] = {{3.02, 1.3, 10, 18}, {3.32, 1.1, 20, 14}, {3.58, 0.9, 30, 12}, {3.84, 0.7, 40, 10}};
constexpr int kOpenFirst = 10, kOpenEvery = 13, kOpenFrames = 28, kGlowFrames = 40;
constexpr double kLipScale = 0.85;

Point BlossomCentre(const Blossom& b) { return SpikePoint(b.u) + SpikeDown(b.u) * b.stalk; }

// The turn that hangs a drawing pointing along +y from the spike at `u`.
double Hang(double u) { return std::atan2(-SpikeDown(u).x, SpikeDown(u).y) * 180 / kPi; }

// ---- The orchid ----

const swf::Rgba kStem = Rgb(0x4E6A2A), kLeafDark = Rgb(0x1C4E22), kLeaf = Rgb(0x3E8A3A), kLeafLight = Rgb(0x8CC870);

// A petal or leaf from `base` along `degrees`, rounded at the tip.
Path Blade(Point base, double degrees, double length, double width) {
  return Leaf(base, degrees, length, width, {0.4, 0.8, 0.62, 1.06});
}

// One sepal or petal of the bloom, fully open and as a bud.
struct Part {
  double angle, length, width;
  bool petal;  // the two broad petals, over the three sepals
};
const Part kParts[] = {
    {-90, 44, 12, false}, {126, 42, 12, false}, {54, 42, 12, false},  // sepals: top, lower left, lower right
    {-166, 46, 25, true}, {-14, 46, 25, true},                        // petals
};

Paint PartPaint(double length) {
  return Paint::Radial(
      {0, 0}, length,
      {{0, Rgb(0x9A1060)}, {0.22, Rgb(0xD43C8E)}, {0.6, Rgb(0xF27CBA)}, {0.9, Rgb(0xFCC4E0)}, {1, Rgb(0xEE96C6)}});
}

// Shut: short, narrow and turned up towards the bud's tip; open: spread wide.
Morph PartMorph(const Part& p) {
  double bud_angle = Lerp(p.angle, -90, 0.55);
  Morph m;
  m.Fill(Blade({0, 0}, bud_angle, p.length * 0.4, p.width * 0.5), Blade({0, 0}, p.angle, p.length, p.width),
         PartPaint(p.length * 0.45), PartPaint(p.length));
  return m;
}

// Fine darker veins over the open sepals and petals.
Drawing Veins() {
  Drawing d;
  Path veins;
  for (const Part& p : kParts) {
    int count = p.petal ? 5 : 3;
    double spread = p.petal ? 0.5 : 0.25;  // of the part's width
    for (int v = 0; v < count; ++v) {
      double across = (v - (count - 1) / 2.0) / ((count - 1) / 2.0) * p.width * spread;
      Point u = Polar(1, p.angle), n{-u.y, u.x};
      veins.MoveTo(u * 8).QuadTo(u * (p.length * 0.45) + n * (across * 1.3), u * (p.length * 0.82) + n * across);
    }
  }
  d.Stroke(veins, Pen{0.7, Rgb(0xA0206A, 110)});
  return d;
}

// The lip, its yellow crest and the column, at the bloom's heart.
Drawing Lip() {
  Drawing d;
  for (double side : {-1.0, 1.0}) {
    Path lobe;
    lobe.Ellipse({0, 0}, 5.5, 9);
    Point at{side * 7.5, 3};
    d.Fill(lobe.Transformed(Place(at, side * 32)),
           Paint::Radial(at, 9, {{0, Rgb(0xFFD860)}, {0.6, Rgb(0xF08A30)}, {1, Rgb(0xB02050)}}));
  }
  Path mid;
  mid.Blob({{0, 2}, {10, 11}, {8, 23}, {0, 28}, {-8, 23}, {-10, 11}});
  d.FillStroke(mid, Paint::Radial({0, 8}, 22, {{0, Rgb(0xE0306A)}, {0.6, Rgb(0xB01454)}, {1, Rgb(0x6E0834)}}),
               Pen{0.8, Rgb(0x5A0628)});
  Path tendrils;
  tendrils.MoveTo({-2, 27}).QuadTo({-4, 34}, {-10, 35}).MoveTo({2, 27}).QuadTo({4, 34}, {10, 35});
  d.Stroke(tendrils, Pen{1.4, Rgb(0x8A0C40)});
  Path crest;
  crest.Ellipse({0, 7}, 4.5, 3.2);
  d.Fill(crest, Paint::Radial({-1, 6}, 5, {{0, Rgb(0xFFF6A0)}, {1, Rgb(0xF0B020)}}));
  Path column;
  column.Ellipse({0, -3}, 4.6, 6.5);
  d.FillStroke(column, Paint::Radial({-1, -5}, 7, {{0, Rgb(0xFFFFFF)}, {1, Rgb(0xF4B8D8)}}), Pen{0.7, Rgb(0xC05088)});
  return d;
}

// A plump bud hanging from the origin along +y.
Drawing Bud() {
  Drawing d;
  Path bud;
  bud.Ellipse({0, 11}, 8, 12);
  d.FillStroke(bud, Paint::Linear({0, 0}, {0, 23}, {{0, Rgb(0x8EB85A)}, {0.45, Rgb(0xE8A0C4)}, {1, Rgb(0xD04C92)}}),
               Pen{0.8, Rgb(0x7A3A5A)});
  Path sheen;
  sheen.MoveTo({-4, 6}).QuadTo({-6, 12}, {-3, 18});
  d.Stroke(sheen, Pen{1.4, Rgb(0xFFFFFF, 140)});
  return d;
}

// The spike with its stalks and little bracts, in stage pixels.
Drawing Spike() {
  Drawing d;
  Path spike;
  spike.MoveTo(kRoot);
  for (const Piece& p : kSpike) spike.QuadTo(p.control, p.to);
  d.Stroke(spike, Pen{4.5, kStem});
  Path stalks;
  for (const Blossom& b : kBlooms) stalks.MoveTo(SpikePoint(b.u)).QuadTo(SpikePoint(b.u + 0.06), BlossomCentre(b));
  for (const Blossom& b : kBuds) stalks.MoveTo(SpikePoint(b.u)).LineTo(BlossomCentre(b));
  d.Stroke(stalks, Pen{2.2, kStem});
  Path bracts;
  for (double u : {0.45, 0.8}) {
    Point at = SpikePoint(u);
    bracts.Polygon({at + Point{-4, 2}, at + Point{6, -14}, at + Point{4, 4}});
  }
  d.Fill(bracts, Rgb(0x6E8A3A));
  return d;
}

// Broad glossy leaves fanning from the root.
Drawing Leaves() {
  Drawing d;
  struct Leaf {
    double angle, length, width;
  };
  const Leaf leaves[] = {{-170, 236, 56}, {-14, 210, 50}, {-132, 150, 42}};
  for (const Leaf& l : leaves) {
    Point base = kRoot + Point{0, -4}, u = Polar(1, l.angle), n{-u.y, u.x};
    Point mid = base + u * (l.length * 0.5);
    d.FillStroke(Blade(base, l.angle, l.length, l.width),
                 Paint::Linear(mid + n * l.width, mid - n * l.width,
                               {{0, kLeafDark}, {0.35, kLeaf}, {0.5, kLeafLight}, {0.65, kLeaf}, {1, kLeafDark}}),
                 Pen{1.2, Rgb(0x143C18)});
    Path rib;
    rib.MoveTo(base + u * 10).QuadTo(base + u * (l.length * 0.5) + n * 3, base + u * (l.length * 0.9));
    d.Stroke(rib, Pen{1.4, Rgb(0x1C4E22, 170)});
    Path sheen;
    sheen.MoveTo(base + u * (l.length * 0.2) + n * (l.width * 0.35))
        .QuadTo(base + u * (l.length * 0.5) + n * (l.width * 0.5), base + u * (l.length * 0.75) + n * (l.width * 0.3));
    d.Stroke(sheen, Pen{2.5, Rgb(0xFFFFFF, 70)});
  }
  return d;
}

Drawing Glow() {
  Drawing d;
  d.Glow({0, 0}, 70, {{0, Rgb(0xFFD8EC, 200)}, {0.5, Rgb(0xFFB0D8, 90)}, {1, Rgb(0xFFB0D8, 0)}});
  return d;
}

Drawing Glint() {
  Drawing d;
  d.Glow({0, 0}, 9, {{0, Rgb(0xFFFFFF, 230)}, {1, Rgb(0xFFE0F0, 0)}});
  Path star;
  star.Star({0, 0}, 4, 13, 2);
  d.Fill(star, Rgb(0xFFF4FA));
  return d;
}

// ---- The butterfly ----

// Right-hand wings of a swallowtail, body along y with the head towards -y.
Drawing Wings() {
  Drawing d;
  Pen outline{1, Rgb(0x05080C)};
  Path hind;
  hind.MoveTo({1, 0}).QuadTo({30, -4}, {41, 8}).QuadTo({48, 24}, {34, 36}).QuadTo({27, 40}, {24, 46});
  hind.QuadTo({23, 62}, {18, 68}).QuadTo({13, 62}, {16, 46}).QuadTo({9, 44}, {5, 34}).QuadTo({2, 18}, {1, 0});
  d.FillStroke(hind,
               Paint::Radial({0, 2}, 50,
                             {{0, Rgb(0x16263A)},
                              {0.3, Rgb(0x1A4A6E)},
                              {0.48, Rgb(0x3AD6E6)},
                              {0.62, Rgb(0x1880C0)},
                              {0.78, Rgb(0x0A1018)},
                              {1, Rgb(0x05080C)}}),
               outline);
  Path fore;
  fore.MoveTo({1, -4}).QuadTo({22, -42}, {60, -54}).QuadTo({70, -48}, {62, -32}).QuadTo({50, -6}, {28, 2});
  fore.QuadTo({12, 4}, {1, -4});
  d.FillStroke(fore,
               Paint::Radial({0, -6}, 70,
                             {{0, Rgb(0x16263A)},
                              {0.28, Rgb(0x1A4A6E)},
                              {0.45, Rgb(0x44E0EC)},
                              {0.6, Rgb(0x1A86C6)},
                              {0.76, Rgb(0x0A1018)},
                              {1, Rgb(0x05080C)}}),
               outline);
  Path veins;
  for (double angle : {-52.0, -36.0, -20.0}) veins.MoveTo({2, -5}).QuadTo(Polar(28, angle - 4), Polar(54, angle));
  for (double angle : {12.0, 36.0, 58.0}) veins.MoveTo({2, 2}).QuadTo(Polar(18, angle - 6), Polar(36, angle));
  d.Stroke(veins, Pen{0.8, Rgb(0x05080C, 150)});
  d.Glow({30, 38}, 4.2, {{0, Rgb(0x60C8FF)}, {0.45, Rgb(0xF04048)}, {1, Rgb(0xA01020)}});
  Path spots;
  for (Point v : {Point{58, -46}, Point{62, -38}, Point{58, -30}, Point{44, 20}, Point{40, 30}}) spots.Circle(v, 1.8);
  d.Fill(spots, Rgb(0xFFFFFF, 220));
  return d;
}

Drawing ButterflyBody() {
  Drawing d;
  Path antennae;
  antennae.MoveTo({-1, -12}).QuadTo({-4, -26}, {-12, -33}).MoveTo({1, -12}).QuadTo({4, -26}, {12, -33});
  d.Stroke(antennae, Pen{1.1, Rgb(0x101418)});
  Path knobs;
  knobs.Circle({-12, -33}, 1.9).Circle({12, -33}, 1.9);
  d.Fill(knobs, Rgb(0x101418));
  Path abdomen;
  abdomen.Ellipse({0, 15}, 3.4, 16);
  d.Fill(abdomen, Paint::Linear({-3.4, 0}, {3.4, 0}, {{0, Rgb(0x101418)}, {0.45, Rgb(0x5A6A78)}, {1, Rgb(0x101418)}}));
  Path thorax;
  thorax.Ellipse({0, -3}, 4.8, 8);
  d.Fill(thorax, Paint::Radial({-1.2, -5}, 8, {{0, Rgb(0x6A7A88)}, {1, Rgb(0x101418)}}));
  Path head;
  head.Circle({0, -12}, 3.6);
  d.Fill(head, Rgb(0x101418));
  return d;
}

// The spray's sway about its root: a breeze, and a dip when the butterfly lands.
constexpr int kArrive = 62, kLand = 142;
constexpr double kPerchU = 1.68;   // where on the spike it settles
constexpr double kPerchTurn = 24;  // degrees: head up the rising stem
constexpr double kButterflySize = 1.1;

double SprayTurn(int f) {
  double breeze = 0.7 * Sin(f * 4.0);
  double dip = f >= kLand ? 2.4 * std::exp(-(f - kLand) / 14.0) * Sin((f - kLand) * 20.0) : 0;
  return breeze + dip;
}

Affine Spray(int f) { return Place(kRoot, SprayTurn(f)) * Affine::Translate(kRoot * -1); }

Point PerchPoint(int f) { return Spray(f).Apply(SpikePoint(kPerchU) + Point{0, -3}); }

// The flight in: waypoints through which the butterfly wanders before it lands.
struct Waypoint {
  int frame;
  Point at;
};
const Waypoint kPath[] = {{kArrive, {900, 30}}, {78, {700, 90}},   {92, {610, 320}},
                          {106, {420, 400}},    {120, {300, 240}}, {132, {420, 70}}};

Point CatmullRom(Point p0, Point p1, Point p2, Point p3, double t) {
  double t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5;
}

// The butterfly's path point without its flutter, landing on the perch at kLand.
Point FlightPoint(int f) {
  constexpr int n = sizeof(kPath) / sizeof(kPath[0]);
  if (f >= kLand) return PerchPoint(f);
  Point pts[n + 1];
  int frames[n + 1];
  for (int i = 0; i < n; ++i) pts[i] = kPath[i].at, frames[i] = kPath[i].frame;
  pts[n] = PerchPoint(f), frames[n] = kLand;
  int i = 0;
  while (i < n - 1 && f >= frames[i + 1]) ++i;
  double t = Progress(f, frames[i], frames[i + 1]);
  if (i == n - 1) t = ease::OutQuad(t);  // slowing to settle
  Point p0 = pts[std::max(i - 1, 0)], p3 = pts[std::min(i + 2, n)];
  return CatmullRom(p0, pts[i], pts[i + 1], p3, t);
}

// 1 in full flight, easing to 0 as the butterfly settles.
double Flying(int f) { return Clamp01((kLand - f) / 8.0); }

double WingPhase(int f) {
  double phase = 0;
  for (int g = kArrive; g < f; ++g) phase += Lerp(7, 56, Flying(g));
  return phase;
}

Affine ButterflyTransform(int f) {
  double flying = Flying(f);
  Point at = FlightPoint(f) + Point{6 * Sin(f * 23.0), 8 * Sin(f * 31.0)} * flying;
  Point ahead = FlightPoint(f + 2) - FlightPoint(f - 2);
  double heading = std::hypot(ahead.x, ahead.y) > 0.5 ? std::atan2(ahead.x, -ahead.y) * 180 / kPi : 0;
  double perched = kPerchTurn + SprayTurn(f);
  double turn = Lerp(perched, std::clamp(heading, -75.0, 75.0), flying);
  return Place(at, turn, kButterflySize, kButterflySize);
}

// The wings' width seen from above: quick beats in flight, slow fanning at rest.
double WingOpen(int f) { return Lerp(Lerp(0.3, 0.12, Flying(f)), 1, 0.5 + 0.5 * Cos(WingPhase(f))); }

int OpenStart(int i) { return kOpenFirst + i * kOpenEvery; }

}  // namespace

swf::Movie MakeOrchid() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  auto fade = [](int f) { return FadeInOut(f, kFrames, kFadeIn, kFadeOut); };
  int depth = 1;

  uint16_t glow = movie.Add(Glow());
  for (int i = 0; i < int(std::size(kBlooms)); ++i) {  // a blush of light as each bloom opens
    int start = OpenStart(i);
    Point at = BlossomCentre(kBlooms[i]);
    tl.Show(depth++, glow, start, start + kGlowFrames, [=](int f) {
      double t = Progress(f, start, start + kGlowFrames);
      Pose p;
      p.transform = Spray(f) * Place(at, 0, 0.5 + 0.8 * t, 0.5 + 0.8 * t);
      p.alpha = fade(f) * Sin(180 * t) * 0.8;
      return p;
    });
  }

  uint16_t spike = movie.Add(Spike());
  tl.Show(depth++, spike, 0, kFrames - 1, [&](int f) {
    Pose p;
    p.transform = Spray(f);
    p.alpha = fade(f);
    return p;
  });

  uint16_t bud = movie.Add(Bud());
  for (const Blossom& b : kBuds) {
    Point at = BlossomCentre(b) - SpikeDown(b.u) * 4;
    tl.Show(depth++, bud, 0, kFrames - 1, [=](int f) {
      double swell = 1 + 0.08 * Progress(f, 60, 160);  // slowly filling out
      Pose p;
      p.transform = Spray(f) * Place(at, Hang(b.u) + b.turn * 0.3, b.size * swell, b.size * swell);
      p.alpha = fade(f);
      return p;
    });
  }

  // The blooms: each a bud at first that swells and opens, sepals, then petals, then lip.
  uint16_t parts[std::size(kParts)];
  for (size_t k = 0; k < std::size(kParts); ++k) parts[k] = movie.Add(PartMorph(kParts[k]));
  uint16_t lip = movie.Add(Lip()), veins = movie.Add(Veins());
  for (int i = int(std::size(kBlooms)) - 1; i >= 0; --i) {  // nearer the root in front
    const Blossom b = kBlooms[i];
    int start = OpenStart(i);
    auto bloom = [=](int f) {
      double open = Progress(f, start, start + kOpenFrames);
      double grow = Lerp(0.55, 1, ease::OutBack(open)) * b.size;
      return Spray(f) * Place(BlossomCentre(b), b.turn - 25 * (1 - ease::OutCubic(open)), grow, grow);
    };
    tl.Show(depth++, bud, 0, start + 8, [=](int f) {  // the bud it opens from
      Point at = BlossomCentre(b) - SpikeDown(b.u) * 12;
      double swell = b.size * (0.8 + 0.3 * Progress(f, start - 20, start));
      Pose p;
      p.transform = Spray(f) * Place(at, Hang(b.u), swell, swell);
      p.alpha = fade(f) * (1 - Progress(f, start, start + 8));
      return p;
    });
    // Each sepal and petal over a deeper pink copy a little larger, which edges it.
    for (size_t k = 0; k < std::size(kParts); ++k) {
      for (bool edge : {true, false}) {
        tl.Show(depth++, parts[k], start, kFrames - 1, [=](int f) {
          double open = ease::OutCubic(Progress(f, start, start + kOpenFrames));
          Pose p;
          p.transform = bloom(f) * Affine::Scale(edge ? 1.05 : 1);
          p.ratio = open;
          p.alpha = fade(f) * Progress(f, start, start + 4);
          if (edge) {
            p.tint[0] = 0.8, p.tint[1] = 0.3, p.tint[2] = 0.6;
          } else if (!kParts[k].petal) {
            p.brighten = -0.05;
          }
          return p;
        });
      }
    }
    tl.Show(depth++, veins, start + kOpenFrames / 2, kFrames - 1, [=](int f) {
      Pose p;
      p.transform = bloom(f);
      p.alpha = fade(f) * Progress(f, start + kOpenFrames / 2, start + kOpenFrames);
      return p;
    });
    tl.Show(depth++, lip, start + 6, kFrames - 1, [=](int f) {
      double show = ease::OutBack(Progress(f, start + 6, start + kOpenFrames));
      Pose p;
      p.transform = bloom(f) * Affine::Scale(kLipScale * show);
      p.alpha = fade(f);
      return p;
    });
  }

  uint16_t leaves = movie.Add(Leaves());
  tl.Show(depth++, leaves, 0, kFrames - 1, [&](int f) {
    Pose p;
    p.alpha = fade(f);
    return p;
  });

  // Glints: one as each bloom opens, and a few round the butterfly once it has settled.
  uint16_t glint = movie.Add(Glint());
  Rng rng(0x0C41D);
  constexpr int kBloomGlints = int(std::size(kBlooms)), kButterflyGlints = 6;
  for (int g = 0; g < kBloomGlints + kButterflyGlints; ++g) {
    bool near_butterfly = g >= kBloomGlints;
    int start = near_butterfly ? kLand + 4 + (g - kBloomGlints) * 7 : OpenStart(g) + 12;
    int life = rng.Int(16, 24);
    Point off{rng.Uniform(-40, 40), rng.Uniform(-40, 20)};
    double size = rng.Uniform(0.7, 1.2);
    tl.Show(depth++, glint, start, std::min(start + life, kFrames - 1), [=](int f) {
      double t = Progress(f, start, start + life), twinkle = Sin(180 * t);
      Point at = near_butterfly ? PerchPoint(f) + off * 1.6 : Spray(f).Apply(BlossomCentre(kBlooms[g]) + off);
      Pose p;
      p.transform = Place(at, 90 * t, size * twinkle, size * twinkle);
      p.alpha = fade(f) * twinkle;
      return p;
    });
  }

  uint16_t wings = movie.Add(Wings()), body = movie.Add(ButterflyBody());
  for (double side : {-1.0, 1.0}) {
    tl.Show(depth++, wings, kArrive, kFrames - 1, [=](int f) {
      double open = WingOpen(f);
      Pose p;
      p.transform = ButterflyTransform(f) * Affine::Scale(side * open, 1);
      p.alpha = fade(f);
      p.brighten = -0.15 * (1 - open);
      return p;
    });
  }
  tl.Show(depth++, body, kArrive, kFrames - 1, [=](int f) {
    Pose p;
    p.transform = ButterflyTransform(f);
    p.alpha = fade(f);
    return p;
  });
  return movie.Finish();
}

}  // namespace mm
