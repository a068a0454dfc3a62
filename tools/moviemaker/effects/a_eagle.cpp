// A: an eagle, seen from above, spreads its wings and glides across the sheet.
#include <cmath>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 144;
const swf::Rgba kFeatherDark = Rgb(0x2B1A0E), kFeather = Rgb(0x5A3820), kFeatherLight = Rgb(0x8A5C34);
const swf::Rgba kWhite = Rgb(0xFAF7F0), kShade = Rgb(0xD9D2C4), kBeak = Rgb(0xF2B01E);
const Pen kOutline{1.2, Rgb(0x9C8F7A, 200)};  // keeps the white head and tail apart from a white sheet

// One wing in the eagle's frame (heading +x, shoulder at `shoulder`), `spread` 0
// folded back to 1 wide open. `side` is -1 for the wing towards -y, +1 for the other.
// `part` 1 is the whole wing, smaller values the covert feathers near its front.
Path Wing(double spread, double side, double part) {
  double span = Lerp(95, 205, spread) * part;
  double sweep = Lerp(42, 4, spread);
  Point out{-Sin(sweep), -Cos(sweep)};   // along the span
  Point back{-Cos(sweep), Sin(sweep)};   // along the chord
  Point shoulder{8, -14};
  auto at = [&](double w, double c) {
    Point p = shoulder + out * w + back * c;
    return Point{p.x, p.y * -side};
  };
  Path p;
  p.MoveTo(at(0, -16));
  p.QuadTo(at(span * 0.22, -34), at(span * 0.48, -26));  // leading edge to the wrist
  if (part < 1) {
    // Coverts: a scalloped band behind the leading edge.
    p.QuadTo(at(span * 0.8, -20), at(span, -4));
    for (int i = 0; i < 4; ++i) {
      double w0 = span * (1 - i * 0.25), w1 = span * (1 - (i + 1) * 0.25);
      p.QuadTo(at((w0 + w1) / 2, 22), at(w1, 10));
    }
    return p.Close();
  }
  p.QuadTo(at(span * 0.78, -24), at(span * 0.9, -12));
  // Five primaries, fanning out as the wing opens.
  for (int i = 0; i < 5; ++i) {
    double fan = Lerp(3, 11, spread) * i;
    double w = span * (0.93 - 0.05 * i), c = -6 + 11 * i;
    double reach = Lerp(16, 44, spread) * (1 - 0.12 * i);
    p.LineTo(at(w + reach * Cos(fan), c + reach * Sin(fan) - 3));
    p.QuadTo(at(w + reach * Cos(fan) + 2, c + reach * Sin(fan) + 6), at(w - 4, c + 8));
  }
  // Secondaries: soft scallops back to the body.
  double trail = Lerp(46, 62, spread);
  for (int i = 0; i < 4; ++i) {
    double w0 = span * (0.7 - 0.175 * i), w1 = span * (0.7 - 0.175 * (i + 1));
    p.QuadTo(at((w0 + w1) / 2, trail + 10), at(w1, trail - 2));
  }
  return p.Close();
}

Paint WingPaint(double spread, double side, double part) {
  double span = Lerp(95, 205, spread) * part;
  Point tip{-Sin(Lerp(42, 4, spread)) * span, Cos(Lerp(42, 4, spread)) * span * side};
  if (part < 1) return Paint::Linear({0, 0}, tip, {{0, kFeatherLight}, {1, Mix(kFeatherLight, kFeather, 0.6)}});
  return Paint::Linear({0, 0}, tip, {{0, kFeather}, {0.65, Mix(kFeather, kFeatherDark, 0.5)}, {1, kFeatherDark}});
}

Morph WingMorph(double side, double part) {
  Morph m;
  m.Fill(Wing(0, side, part), Wing(1, side, part), WingPaint(0, side, part), WingPaint(1, side, part));
  return m;
}

Drawing Body() {
  Drawing d;
  Path tail;
  tail.MoveTo({-48, -11}).LineTo({-102, -27}).QuadTo({-116, 0}, {-102, 27}).LineTo({-48, 11}).Close();
  d.FillStroke(tail, Paint::Linear({-48, 0}, {-112, 0}, {{0, kShade}, {0.35, kWhite}, {1, kWhite}}), kOutline);
  Path body;
  body.Blob({{46, -13}, {10, -24}, {-38, -20}, {-62, 0}, {-38, 20}, {10, 24}, {46, 13}});
  d.Fill(body, Paint::RadialEllipse({0, -4}, 70, 30, 0, {{0, kFeatherLight}, {0.6, kFeather}, {1, kFeatherDark}}));
  Path head;
  head.Ellipse({52, 0}, 24, 17);
  d.FillStroke(head, Paint::RadialEllipse({56, -4}, 26, 20, 0, {{0, Rgb(0xFFFFFF)}, {0.7, kWhite}, {1, kShade}}),
               kOutline);
  Path beak;
  beak.MoveTo({70, -7}).QuadTo({86, -6}, {92, 2}).QuadTo({84, 4}, {72, 7}).Close();
  d.Fill(beak, Paint::Linear({70, 0}, {92, 0}, {{0, kBeak}, {1, Rgb(0xD08A10)}}));
  Path eyes;
  eyes.Circle({62, -8}, 2.6).Circle({62, 8}, 2.6);
  d.Fill(eyes, Rgb(0x1A1208));
  return d;
}

// The flight: appearing near the left edge, a long shallow glide to the upper right.
Point FlightPoint(double t) {
  return {Lerp(60, 900, t), 400 - 200 * t + 28 * Sin(t * 400)};
}

// Wing opening per frame: folded on entry, opening with two beats, then a glide.
double Spread(int frame) {
  double open = ease::OutCubic(Progress(frame, 0, 30));
  double beat = frame >= 30 && frame < 78 ? 0.55 * (0.5 - 0.5 * Cos((frame - 30) * 360.0 / 24)) : 0;
  double late = frame >= 118 ? 0.4 * (0.5 - 0.5 * Cos((frame - 118) * 360.0 / 26)) : 0;
  return Clamp01(open * 0.35 + 0.65 * ease::InOutSine(Progress(frame, 6, 30)) - beat - late);
}

}  // namespace

swf::Movie MakeEagle() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  double fade_in = 10, fade_out = 14;

  uint16_t far_wing = movie.Add(WingMorph(-1, 1)), near_wing = movie.Add(WingMorph(1, 1));
  uint16_t far_coverts = movie.Add(WingMorph(-1, 0.62)), near_coverts = movie.Add(WingMorph(1, 0.62));
  uint16_t body = movie.Add(Body());

  // One pose for every part; the shadow is the same eagle, darkened, far below it.
  auto pose = [=](int f, bool wing, bool shadow) {
    double t = double(f) / (kFrames - 1);
    Point at = FlightPoint(t);
    Point ahead = FlightPoint(t + 0.01) - at;
    double heading = std::atan2(ahead.y, ahead.x) * 180 / 3.14159265358979;
    double scale = Lerp(0.62, 0.82, t);
    Pose p;
    p.alpha = FadeInOut(f, kFrames, int(fade_in), int(fade_out));
    if (wing) p.ratio = Spread(f);
    p.transform = Place(at, heading, scale, scale);
    if (shadow) {
      p.transform = Place(at + Point{70, 120}, heading, scale * 0.9, scale * 0.9);
      p.tint[0] = p.tint[1] = p.tint[2] = 0;
      p.brighten = 0.1;
      p.alpha *= 0.12;
    }
    return p;
  };
  int depth = 1;
  for (bool shadow : {true, false}) {
    for (uint16_t part : {far_wing, near_wing, far_coverts, near_coverts}) {
      if (shadow && (part == far_coverts || part == near_coverts)) continue;  // the wings cover them
      tl.Show(depth++, part, 0, kFrames - 1, [=](int f) { return pose(f, true, shadow); });
    }
    tl.Show(depth++, body, 0, kFrames - 1, [=](int f) { return pose(f, false, shadow); });
  }
  return movie.Finish();
}

}  // namespace mm
