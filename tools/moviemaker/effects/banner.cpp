// The About window's banner: the name drawn in strokes drops in letter by letter,
// a gloss sweeps over it now and then, soft bubbles drift behind. It loops: the
// last frames hand over to the first.
#include <cmath>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

// Builds a looping movie out of vector symbols that small functions of the frame number pose frame
// by frame. One depth counter sets the stacking, so the order of the blocks matters: bubbles lie
// lowest, then the emblem, the underline, the letters and the gloss. The gloss band and the
// brightening of the letters read the same position function, which keeps them in step. Emblem,
// underline and letters are all gone by the last frame, 348, so the restart shows no jump in them.
constexpr int kWidth = 468, kHeight = 60, kFrames = 349;
constexpr double kBaseline = 43, kTextLeft = 118, kTextScale = 1.08, kStroke = 5.2;
const swf::Rgba kInk = Rgb(0x0F4C6B), kAccent = Rgb(0xF08A24);

struct Glyph {
  Path path;
  // Distance to the next letter's origin in unscaled glyph units; kTextScale is applied when the
  // letters are laid out.
  double advance;
};

// "Tessaly" as stroke centre lines: baseline at y 0, cap height 30, x-height 20.
std::vector<Glyph> Letters() {
  std::vector<Glyph> g;
  Path t;
  t.MoveTo({0, -30}).LineTo({22, -30}).MoveTo({11, -30}).LineTo({11, 0});
  g.push_back({t, 27});
  Path e;
  // The bar ends at (20, -10), exactly where the arc starts, so no extra joining line shows.
  // Sweeping -310 runs anticlockwise over the top and stops at 50 degrees, leaving the gap at the
  // lower right.
  e.MoveTo({0, -10}).LineTo({20, -10}).ArcTo({10, -10}, 10, 10, 0, -310);
  g.push_back({e, 26});
  Path s;
  // The upper arc ends at -25 - 245 = -270 degrees, the bottom of its ellipse at (8, -10). That is
  // also the top of the lower one, so the halves join smoothly.
  s.ArcTo({8, -15}, 7.5, 5, -25, -245).ArcTo({8, -5}, 7.5, 5, -90, 245);
  g.push_back({s, 20});
  g.push_back({s, 20});
  Path a;
  a.ArcTo({9.5, -10}, 9.5, 10, 0, 360).MoveTo({19, -20}).LineTo({19, 0});
  g.push_back({a, 27});
  Path l;
  l.MoveTo({2, -33}).LineTo({2, -5}).QuadTo({2, 0}, {7, 0});
  g.push_back({l, 13});
  Path y;
  y.MoveTo({0, -20}).LineTo({10, -1}).MoveTo({20, -20}).LineTo({8, 6}).QuadTo({5, 12}, {-1, 11});
  g.push_back({y, 22});
  return g;
}

Drawing Emblem() {
  Drawing d;
  Path ring;
  ring.Circle({0, 0}, 20);
  d.Stroke(ring, Pen{3.2, kInk});
  Path play;
  // The corners average to x 0, y 0, so the triangle stays balanced in the ring as the emblem
  // sways.
  play.MoveTo({-6, -11}).LineTo({12, 0}).LineTo({-6, 11}).Close();
  d.Fill(play, Paint::Linear({-6, -11}, {10, 8}, {{0, Rgb(0xFFC060)}, {1, kAccent}}));
  return d;
}

Drawing Dot(swf::Rgba colour, double r) {
  Drawing d;
  Path p;
  p.Circle({0, 0}, r);
  d.Fill(p, Paint::Radial({-r * 0.3, -r * 0.3}, r, {{0, WithAlpha(colour, 0.55)}, {1, WithAlpha(colour, 0.18)}}));
  return d;
}

Drawing Gloss() {
  Drawing d;
  Path band;
  band.Polygon({{-14, -4}, {14, -4}, {0, 64}, {-28, 64}});
  d.Fill(band, Paint::Linear({-24, 0}, {18, 0}, {{0, Rgb(0xFFFFFF, 0)}, {0.5, Rgb(0xFFFFFF, 190)}, {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

Drawing Underline() {
  Drawing d;
  Path p;
  p.Rect(0, -1, 200, 2);
  d.Fill(p, Paint::Linear({0, 0}, {200, 0}, {{0, WithAlpha(kAccent, 0)}, {0.2, kAccent}, {1, WithAlpha(kAccent, 0)}}));
  return d;
}

// Sweeps of the gloss start at these frames and last kSweep frames.
constexpr int kSweeps[] = {70, 190, 290};
constexpr int kSweep = 36;

// Runs from 58 to 320, beyond both ends of the text, which spans 118 to about 285.
double GlossX(int frame, int start) { return Lerp(kTextLeft - 60, 320, ease::InOutSine(Progress(frame, start, start + kSweep))); }

// How brightly the gloss lights a letter whose centre is at x.
double Shine(int frame, double x) {
  double shine = 0;
  for (int start : kSweeps)
    if (frame >= start && frame <= start + kSweep)
      shine = std::max(shine, 1 - std::min(1.0, std::fabs(GlossX(frame, start) - x) / 26));
  return shine;
}

}  // namespace

swf::Movie MakeBanner() {
  MovieMaker movie(kWidth, kHeight, kFrames, 24, 6);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  int depth = 1;

  // Bubbles: each drifts left by whole laps of its track over the movie, so the loop is seamless.
  const swf::Rgba tints[] = {Rgb(0x7CC4E4), Rgb(0xF6C36A), Rgb(0x9ADBC4)};
  Rng rng(0xBA77E4);
  for (int i = 0; i < 9; ++i) {
    uint16_t dot = movie.Add(Dot(tints[i % 3], rng.Uniform(4, 13)));
    double x0 = rng.Uniform(0, 540), y = rng.Uniform(6, 54), laps = rng.Int(1, 2), bob = rng.Uniform(2, 6);
    tl.Show(depth++, dot, 0, kFrames - 1, [=](int f) {
      double x = std::fmod(x0 + 540 - 540 * laps * f / kFrames, 540) - 36;
      Pose p;
      // Three swings per lap with whole laps bring the height back at the loop; x0 doubles as a
      // phase so the bubbles don't bob together.
      p.transform = Affine::Translate(x, y + bob * Sin(f * 360.0 * laps / kFrames * 3 + x0));
      return p;
    });
  }

  uint16_t emblem = movie.Add(Emblem());
  tl.Show(depth++, emblem, 0, kFrames - 1, [](int f) {
    double in = ease::OutBack(Progress(f, 0, 18));
    double out = 1 - ease::InOutSine(Progress(f, kFrames - 20, kFrames - 1));
    Pose p;
    p.transform = Place({82, 30}, 8 * Sin(f * 360.0 * 2 / kFrames), in * out, in * out);
    p.alpha = out;
    return p;
  });

  uint16_t underline = movie.Add(Underline());
  tl.Show(depth++, underline, 30, kFrames - 1, [](int f) {
    double grow = ease::OutCubic(Progress(f, 30, 60)) * (1 - ease::InOutSine(Progress(f, kFrames - 24, kFrames - 6)));
    Pose p;
    // Scaling about the left end draws the line out to the right. The floor keeps the width scale
    // above zero when grow is 0, as on frame 30.
    p.transform = Affine::Translate(kTextLeft - 4, kBaseline + 9) * Affine::Scale(std::max(grow, 0.001), 1);
    return p;
  });

  double x = kTextLeft;
  int index = 0;
  for (const Glyph& g : Letters()) {
    Drawing d;
    d.Stroke(g.path, Pen{kStroke, kInk});
    uint16_t letter = movie.Add(d);
    int arrive = 6 + index * 5;
    double left = x, centre = x + g.advance * kTextScale / 2;
    // Captured by value, since x and index move on for the next letter.
    tl.Show(depth++, letter, arrive, kFrames - 1, [=](int f) {
      double in = ease::OutBack(Progress(f, arrive, arrive + 14));
      // Letters leave two frames apart, the last between frames 331 and 345; a longer stagger
      // could run past the end.
      double out = ease::InOutSine(Progress(f, kFrames - 30 + index * 2, kFrames - 16 + index * 2));
      Pose p;
      p.transform = Affine::Translate(left, kBaseline - 18 * (1 - in) - 10 * out) * Affine::Scale(kTextScale);
      p.alpha = Clamp01(Progress(f, arrive, arrive + 8)) * (1 - out);
      p.brighten = 0.45 * Shine(f, centre);
      return p;
    });
    x += g.advance * kTextScale;
    ++index;
  }

  uint16_t gloss = movie.Add(Gloss());
  for (int start : kSweeps)
    tl.Show(depth++, gloss, start, start + kSweep, [start](int f) {
      Pose p;
      p.transform = Affine::Translate(GlossX(f, start), 0);
      // Zero at both ends of the sweep, so the band never pops in or out.
      p.alpha = Sin(180 * Progress(f, start, start + kSweep));
      return p;
    });
  return movie.Finish();
}

}  // namespace mm
