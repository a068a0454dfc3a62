// F: a fine clock: a gilt bezel round an ivory dial with Roman numerals; the hands
// spin round to ten past ten, then the seconds tick in time with a swinging
// pendulum while a gleam of light crosses the glass.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 168;
constexpr double kDegreesPerRadian = 180 / 3.14159265358979;
constexpr int kFadeIn = 14, kFadeOut = 18;
constexpr int kSpinFrom = 10, kSpinTo = 62;  // the hands spin into place
constexpr int kTickFrames = 24;             // one second; the pendulum beats with it
const Point kCentre{400, 238};
constexpr double kBezel = 150, kFace = 126;
constexpr double kRod = 262, kSwing = 9;    // the pendulum: length and swing, degrees
constexpr double kBob = 34;

const swf::Rgba kGoldLight = Rgb(0xFFF2B8), kGold = Rgb(0xE2B44A), kGoldMid = Rgb(0xB8862A), kGoldDark = Rgb(0x6E4A12);
const swf::Rgba kIvory = Rgb(0xFBF3DE), kIvoryShade = Rgb(0xE0CFA6);
const swf::Rgba kInk = Rgb(0x1E1A22), kSteel = Rgb(0x1C2648), kSteelLight = Rgb(0x5A6EA8);

// Polished metal: bright and dark bands across the ring, like a reflection.
Paint Gilt(double r, double degrees, bool reversed) {
  Point a = Polar(r, degrees), b = Polar(r, degrees + 180);
  if (reversed) std::swap(a, b);
  return Paint::Linear(a, b, {{0, kGoldLight}, {0.22, kGold}, {0.45, kGoldDark}, {0.62, kGold},
                              {0.8, kGoldLight}, {1, kGoldMid}});
}

Path Ring(double outer, double inner) { return Path().Circle({0, 0}, outer).Circle({0, 0}, inner); }

// Roman numerals of clock faces (four for IIII), built from strokes: a stem for I,
// two strokes for V and X, with serifs top and bottom.
struct Glyphs {
  Path strokes, serifs;
};

void AddNumeral(Glyphs& g, const std::string& text, const Affine& place) {
  constexpr double kHeight = 19, kSpread = 5.4, kStem = 1.2, kGap = 3.4;
  auto width = [&](char c) { return c == 'I' ? kStem : 2 * kSpread; };
  double total = -kGap;
  for (char c : text) total += width(c) + kGap;
  double x = -total / 2;
  auto line = [&](Path& p, Point a, Point b) { p.MoveTo(place.Apply(a)).LineTo(place.Apply(b)); };
  const double top = -kHeight / 2, bottom = kHeight / 2, serif = 2.2;
  for (char c : text) {
    double w = width(c), mid = x + w / 2;
    if (c == 'I') {
      line(g.strokes, {mid, top}, {mid, bottom});
      line(g.serifs, {mid - serif, top}, {mid + serif, top});
      line(g.serifs, {mid - serif, bottom}, {mid + serif, bottom});
    } else if (c == 'V') {
      line(g.strokes, {x, top}, {mid, bottom});
      line(g.strokes, {mid, bottom}, {x + w, top});
      line(g.serifs, {x - serif, top}, {x + serif, top});
      line(g.serifs, {x + w - serif, top}, {x + w + serif, top});
    } else {  // X
      line(g.strokes, {x, top}, {x + w, bottom});
      line(g.strokes, {x + w, top}, {x, bottom});
      for (double y : {top, bottom}) {
        line(g.serifs, {x - serif, y}, {x + serif, y});
        line(g.serifs, {x + w - serif, y}, {x + w + serif, y});
      }
    }
    x += w + kGap;
  }
}

// The case and dial, centred on the origin.
Drawing Dial() {
  Drawing d;
  // A hanging ring at the top, then the bezel, its inner bevel and the dial.
  d.Fill(Path().Circle({0, -kBezel - 8}, 14).Circle({0, -kBezel - 8}, 8.5), Gilt(14, -60, false));
  d.Fill(Ring(kBezel, kFace + 5), Gilt(kBezel, -55, false));  // the dial covers the middle
  d.Fill(Ring(kBezel - 10, kBezel - 13).Append(Ring(kFace + 6, kFace)), Gilt(kBezel, -55, true));
  d.Fill(Path().Circle({0, 0}, kFace),
         Paint::Radial({-30, -40}, kFace * 1.25, {{0, Rgb(0xFFFFFF)}, {0.55, kIvory}, {1, kIvoryShade}}));
  // A beaded rope of tiny gold dots in the bezel.
  Path beads;
  for (int i = 0; i < 72; ++i) beads.Circle(Polar(kBezel - 5.5, i * 5.0), 1.7);
  d.Fill(beads, Mix(kGoldLight, kGold, 0.5));
  // Fine engraved circles in the middle of the dial.
  Path engraving;
  for (double r = 14; r <= 56; r += 3.5) engraving.Circle({0, 0}, r);
  d.Stroke(engraving, Pen{0.5, Rgb(0xB8A884, 90)});
  // The minute track: two fine circles, the minute ticks between them and the hour
  // marks reaching in past the inner one, all in one layer: pieces that only touch,
  // so that none cuts a hole in another.
  constexpr double kTrackOut = 116, kTrackIn = 106, kLine = 0.9, kMarkReach = 6;
  Path ink = Ring(kTrackOut + kLine / 2, kTrackOut - kLine / 2).Append(Ring(kTrackIn + kLine / 2, kTrackIn - kLine / 2));
  auto bar = [&](double angle, double r0, double w0, double r1, double w1) {  // widths in pixels
    double a0 = w0 / 2 / r0 * kDegreesPerRadian, a1 = w1 / 2 / r1 * kDegreesPerRadian;
    ink.Polygon({Polar(r0, angle - a0), Polar(r0, angle + a0), Polar(r1, angle + a1), Polar(r1, angle - a1)});
  };
  const double between_out = kTrackOut - kLine / 2, between_in = kTrackIn + kLine / 2;
  for (int i = 0; i < 60; ++i) {
    double angle = i * 6.0;
    if (i % 5 == 0) {
      bar(angle, between_out, 5.2, between_in, 3.2);
      bar(angle, kTrackIn - kLine / 2, 3.1, kTrackIn - kMarkReach, 1.8);
    } else {
      bar(angle, between_out, kLine, between_in, kLine);
    }
  }
  d.Fill(ink, kInk);
  const char* numerals[] = {"XII", "I", "II", "III", "IIII", "V", "VI", "VII", "VIII", "IX", "X", "XI"};
  Glyphs glyphs;
  for (int h = 0; h < 12; ++h) {
    double angle = h * 30.0;
    AddNumeral(glyphs, numerals[h], Place(Polar(86, angle - 90), angle));
  }
  d.Stroke(glyphs.strokes, Pen{2.3, kInk});
  d.Stroke(glyphs.serifs, Pen{1.0, kInk});
  // A small maker's star under XII.
  d.Fill(Path().Star({0, -50}, 4, 6, 1.6), Paint::Radial({0, -50}, 6, {{0, kGoldLight}, {1, kGoldMid}}));
  return d;
}

// The soft shadow the clock throws on the sheet.
Drawing Shadow() {
  Drawing d;
  d.Fill(Ring(kBezel + 14, kBezel - 20),  // the clock hides the middle
         Paint::Radial({0, 0}, kBezel + 14, {{0, Rgb(0x000000, 90)}, {0.82, Rgb(0x000000, 60)}, {1, Rgb(0x000000, 0)}}));
  return d;
}

// The pendulum hanging from the origin: a slender rod and a polished bob.
Drawing Pendulum() {
  Drawing d;
  Path rod;
  rod.Polygon({{-2.2, 0}, {2.2, 0}, {1.6, kRod}, {-1.6, kRod}});
  d.Fill(rod, Paint::Linear({-2.2, 0}, {2.2, 0}, {{0, kGoldDark}, {0.4, kGoldLight}, {1, kGoldMid}}));
  Point bob{0, kRod};
  d.FillStroke(Path().Circle(bob, kBob), Gilt(kBob, -55, false).Transformed(Affine::Translate(bob)),
               Pen{1, kGoldDark});
  d.Fill(Path().Circle(bob, kBob - 7),
         Paint::Radial(bob + Point{-9, -11}, kBob * 1.2, {{0, kGoldLight}, {0.5, kGold}, {1, kGoldMid}}));
  Point glint = bob + Point{-10, -12};
  d.Fill(Path().Ellipse({0, 0}, 9, 5).Transformed(Place(glint, -35)),
         Paint::RadialEllipse(glint, 9, 5, -35, {{0, Rgb(0xFFFFFF, 220)}, {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

// The pendulum's shadow: one flat tone, so that its parts do not show through each other.
Drawing PendulumShadow() {
  Drawing d;
  d.Fill(Path().Polygon({{-2.2, 0}, {2.2, 0}, {1.6, kRod - kBob}, {-1.6, kRod - kBob}}), Rgb(0x000000));
  d.Fill(Path().Circle({0, kRod}, kBob), Rgb(0x000000));
  return d;
}

// A blued-steel hand pointing up from the origin, with an open ring near its tip.
Drawing Hand(double length, double width, double ring_at, double ring) {
  Drawing d;
  Paint steel = Paint::Linear({-width, 0}, {width, 0}, {{0, kSteel}, {0.45, kSteelLight}, {1, kSteel}});
  double ring_y = -length * ring_at;
  Path shaft;
  shaft.Polygon({{-width, 14}, {width, 14}, {width * 0.6, ring_y + ring * 0.8}, {-width * 0.6, ring_y + ring * 0.8}});
  shaft.Polygon({{-width * 0.5, ring_y - ring * 0.8}, {width * 0.5, ring_y - ring * 0.8}, {0, -length}});
  d.Fill(shaft, steel);
  d.Fill(Path().Circle({0, ring_y}, ring).Circle({0, ring_y}, ring - width * 0.9), steel);
  d.Fill(Path().Circle({0, 0}, width * 2.4), steel);
  return d;
}

Drawing SecondHand() {
  Drawing d;
  const swf::Rgba red = Rgb(0xB0182A);
  d.Fill(Path().Polygon({{-1.1, 30}, {1.1, 30}, {0.6, -118}, {-0.6, -118}}), red);
  d.Fill(Path().Ellipse({0, 24}, 4.5, 7), red);
  d.Fill(Path().Circle({0, 0}, 6.5), Paint::Radial({-2, -2}, 7, {{0, kGoldLight}, {0.6, kGold}, {1, kGoldDark}}));
  return d;
}

// A soft streak of light on the glass, across the x axis; posed so that it stays
// inside the dial as it crosses it.
Drawing Gleam() {
  Drawing d;
  d.Fill(Path().Ellipse({0, 0}, 1, 1), Paint::Radial({0, 0}, 1, {{0, Rgb(0xFFFFFF, 190)}, {0.5, Rgb(0xFFFFFF, 90)},
                                                                 {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

// The fixed reflection of the window on the glass: a soft crescent at the top left.
Drawing Reflection() {
  Drawing d;
  Path crescent;
  crescent.MoveTo(Polar(kFace - 6, -165)).ArcTo({0, 0}, kFace - 6, kFace - 6, -165, 95);
  crescent.QuadTo(Polar(kFace * 0.6, -118), Polar(kFace - 6, -165));
  d.Fill(crescent, Paint::Linear(Polar(kFace, -120), Polar(kFace * 0.55, -120),
                                 {{0, Rgb(0xFFFFFF, 150)}, {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

// Hands at ten past ten once they have spun into place.
constexpr double kHourTarget = 305, kMinuteTarget = 60;

double Spin(int f) { return ease::InOutCubic(Progress(f, kSpinFrom, kSpinTo)); }

// Seconds since the hands settled, each tick a quick step that overshoots a little.
double SecondsAngle(int f) {
  if (f < kSpinTo) return 360 * 3 * Spin(f);
  int since = f - kSpinTo;
  double tick = since / kTickFrames;
  double step = ease::OutBack(Progress(since % kTickFrames, 0, 4));
  return 360 * 3 + 6 * (tick + step);
}

}  // namespace

swf::Movie MakeClock() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();

  uint16_t shadow = movie.Add(Shadow()), pendulum = movie.Add(Pendulum());
  uint16_t pendulum_shadow = movie.Add(PendulumShadow()), dial = movie.Add(Dial());
  uint16_t hour = movie.Add(Hand(72, 3.2, 0.62, 8)), minute = movie.Add(Hand(104, 2.6, 0.7, 6.5));
  uint16_t second = movie.Add(SecondHand()), gleam = movie.Add(Gleam()), reflection = movie.Add(Reflection());

  auto fade = [](int f) { return FadeInOut(f, kFrames, kFadeIn, kFadeOut); };
  // The clock swings in a little as it appears.
  auto appear = [](int f) { return Lerp(0.86, 1, ease::OutBack(Progress(f, 0, 20))); };
  auto at_clock = [=](int f, Point offset, double degrees) {
    double s = appear(f);
    return Affine::Translate(kCentre) * Affine::Scale(s) * Place(offset, degrees);
  };
  constexpr int kUnderDial = 3;  // depths of the shadow and the pendulum
  auto show = [&](int depth, uint16_t symbol, std::function<Affine(int)> place, double alpha, bool dark) {
    tl.Show(depth, symbol, 0, kFrames - 1, [=](int f) {
      Pose p;
      p.transform = place(f);
      // What lies under the dial fades faster, so that it does not show through it.
      p.alpha = std::pow(fade(f), depth <= kUnderDial ? 3 : 1) * alpha;
      if (dark) p.tint[0] = p.tint[1] = p.tint[2] = 0;
      return p;
    });
  };

  // The pendulum swings through one beat per tick, from the start.
  auto swing = [](int f) { return kSwing * Sin(180.0 * (f - kSpinTo) / kTickFrames + 90); };
  const Point kShadowOffset{10, 14};
  show(1, shadow, [=](int f) { return at_clock(f, kShadowOffset, 0); }, 0.55, false);
  show(2, pendulum_shadow, [=](int f) { return at_clock(f, kShadowOffset, swing(f)); }, 0.16, false);
  show(3, pendulum, [=](int f) { return at_clock(f, {}, swing(f)); }, 1, false);
  show(4, dial, [=](int f) { return at_clock(f, {}, 0); }, 1, false);

  struct HandRow {
    uint16_t symbol;
    std::function<double(int)> angle;
  };
  const HandRow hands[] = {
      {hour, [](int f) { return kHourTarget * Spin(f); }},
      {minute, [](int f) { return (720 + kMinuteTarget) * Spin(f) + 0.1 * std::max(0, f - kSpinTo) / kTickFrames; }},
      {second, SecondsAngle},
  };
  int depth = 5;
  const Point kHandShadow{2.5, 4};
  for (bool dark : {true, false})
    for (const HandRow& h : hands) {
      auto angle = h.angle;
      show(depth++, h.symbol, [=](int f) { return at_clock(f, dark ? kHandShadow : Point{}, angle(f)); }, dark ? 0.22 : 1,
           dark);
    }
  show(depth++, reflection, [=](int f) { return at_clock(f, {}, 0); }, 1, false);
  // The gleam crosses the glass twice, from the upper left to the lower right,
  // always as long as the dial is wide where it is.
  constexpr double kAcross = 45, kTravel = kBezel - 24, kThickness = 26;
  constexpr int kGleamFrames = 30;
  for (int start : {34, 108}) {
    tl.Show(depth++, gleam, start, start + kGleamFrames, [=](int f) {
      double t = ease::InOutSine(Progress(f, start, start + kGleamFrames));
      double offset = Lerp(-kTravel, kTravel, t);
      double half_chord = std::sqrt(kBezel * kBezel - offset * offset) * 0.92;
      Pose p;
      p.transform = at_clock(f, Polar(offset, kAcross), kAcross + 90) * Affine::Scale(half_chord, kThickness);
      p.alpha = fade(f) * Sin(180 * t);
      return p;
    });
  }
  return movie.Finish();
}

}  // namespace mm
