// D: dragonflies dart in over the sheet, hover with shimmering wings, turn, dart on
// to another spot and finally leave, each casting a faint shadow on the page.
#include <cmath>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 168;
constexpr int kFadeIn = 12, kFadeOut = 18;
constexpr double kPi = 3.14159265358979;
const Point kShadowOffset{26, 48};
// Flight: a dart takes a few frames plus one per this many pixels; a hover lasts
// between these many frames and ends with a turn to face the next spot.
constexpr int kDartFrames = 5;
constexpr double kDartPixelsPerFrame = 45, kMinDart = 140;
constexpr double kPersonalSpace = 150;  // hovering this close to another looks crowded
constexpr int kHoverMin = 14, kHoverMax = 30, kTurnFrames = 9;
constexpr int kLastLeave = kFrames - 12;  // the last hover ends by then, and off they go
constexpr double kBeatStep = 137.5;  // degrees of wing beat per frame: never the same twice running

// Colours of one kind of dragonfly: a metallic body and big round eyes.
struct Livery {
  swf::Rgba light, body, dark, eye, eye_light;
};

const Livery kLiveries[] = {
    {Rgb(0xA8E4FF), Rgb(0x2A86D8), Rgb(0x0B2F6A), Rgb(0x1A4A9A), Rgb(0xA8F0FF)},  // blue
    {Rgb(0xC8F7A8), Rgb(0x2FA860), Rgb(0x0C4A2A), Rgb(0x2B6A30), Rgb(0xE0FFB8)},  // emerald
    {Rgb(0xFFB098), Rgb(0xD8342A), Rgb(0x6A0E0E), Rgb(0x7A1A10), Rgb(0xFFC0A0)},  // crimson
};

// The dragonfly faces +x with its thorax at the origin; wings root at these points.
constexpr double kForeRoot = 7, kHindRoot = -3;
constexpr double kForeLength = 70, kForeWidth = 13, kHindLength = 66, kHindWidth = 17;
constexpr double kForeSweep = -6, kHindSweep = 8;  // degrees swept back from square to the body

// One wing along +x from its root, trailing edge towards +y; `broad` widens the base
// as on a hind wing.
Path WingOutline(double length, double width, bool broad) {
  Path p;
  p.MoveTo({0, -width * 0.2});
  p.QuadTo({length * 0.5, -width * 0.62}, {length * 0.92, -width * 0.36});
  p.QuadTo({length * 1.04, 0}, {length * 0.88, width * 0.42});
  if (broad) {
    p.QuadTo({length * 0.4, width * 0.62}, {length * 0.16, width * 1.05});
    p.QuadTo({length * 0.03, width * 0.9}, {0, width * 0.3});
  } else {
    p.QuadTo({length * 0.45, width * 0.75}, {0, width * 0.3});
  }
  return p.Close();
}

// Where a wing on `side` (-1 towards -y, +1 towards +y) lies in the body frame:
// `beat` 0 spread flat, 1 raised (seen from above it looks shorter and swept).
Affine WingPlace(double root_x, double side, double sweep, double beat) {
  double shorten = Lerp(1, 0.5, beat), lean = Lerp(0, -16, beat);
  Affine flip = Affine::Scale(1, side < 0 ? -1 : 1);
  return Affine::Translate(root_x, 3 * side) * Affine::Rotate(side * (90 + sweep + lean)) *
         Affine::Scale(shorten, 1) * flip;
}

// A clear wing: faintly iridescent membrane, fine veins, a dark cell near the tip.
Drawing Wing(double length, double width, bool broad) {
  Drawing d;
  Path outline = WingOutline(length, width, broad);
  d.Fill(outline, Paint::Linear({0, 0}, {length, 0},
                                {{0, Rgb(0x9FD8F0, 120)}, {0.3, Rgb(0xE0F6FF, 70)}, {0.7, Rgb(0xF4ECFF, 60)},
                                 {1, Rgb(0xD8C8F0, 110)}}));
  Path veins;
  veins.MoveTo({2, -width * 0.12}).QuadTo({length * 0.5, -width * 0.5}, {length * 0.9, -width * 0.33});
  veins.MoveTo({2, width * 0.05}).QuadTo({length * 0.5, -width * 0.12}, {length * 0.88, width * 0.1});
  veins.MoveTo({2, width * 0.2}).QuadTo({length * 0.45, width * 0.35}, {length * 0.75, width * 0.45});
  d.Stroke(veins, Pen{0.7, Rgb(0x5A6A80, 120)});
  d.Stroke(outline, Pen{0.9, Rgb(0x4A5A70, 170)});
  Path spot;
  spot.Ellipse({length * 0.85, -width * 0.24}, length * 0.05, width * 0.1);
  d.Fill(spot, Rgb(0x2A2430, 220));
  // A streak of reflected light across the membrane.
  d.Glow({length * 0.45, width * 0.05}, length * 0.28, width * 0.14, {{0, Rgb(0xFFFFFF, 130)}, {1, Rgb(0xFFFFFF, 0)}});
  return d;
}

Drawing Body(const Livery& c) {
  Drawing d;
  // A long slender abdomen, a metal tube: dark edges, a bright line along the top.
  Path abdomen;
  abdomen.MoveTo({-8, -4.6})
      .QuadTo({-20, -2.6}, {-32, -2.7})
      .LineTo({-94, -3.1})
      .QuadTo({-106, -2.6}, {-110, 0})
      .QuadTo({-106, 2.6}, {-94, 3.1})
      .LineTo({-32, 2.7})
      .QuadTo({-20, 2.6}, {-8, 4.6})
      .Close();
  d.Fill(abdomen, Paint::Linear({0, -4}, {0, 4}, {{0, c.dark}, {0.3, c.light}, {0.55, c.body}, {1, c.dark}}));
  Path joints;
  for (int i = 0; i < 8; ++i) joints.Rect(-20 - i * 10.5, -3.3, 1.3, 6.6);
  d.Fill(joints, WithAlpha(c.dark, 0.7));
  Path claspers;
  claspers.Polygon({{-108, -1.5}, {-117, -3.5}, {-110, 0}, {-117, 3.5}, {-108, 1.5}});
  d.Fill(claspers, c.dark);
  // Thorax and head.
  Path thorax;
  thorax.Blob({{17, 0}, {12, -8}, {0, -9.5}, {-10, -6}, {-13, 0}, {-10, 6}, {0, 9.5}, {12, 8}});
  d.Fill(thorax, Paint::RadialEllipse({3, -3}, 17, 12, 0, {{0, c.light}, {0.5, c.body}, {1, c.dark}}));
  Path stripes;
  stripes.Ellipse({2, -4.5}, 9, 1.4).Ellipse({2, 4.5}, 9, 1.4);
  d.Fill(stripes, WithAlpha(c.dark, 0.55));
  for (double side : {-1.0, 1.0}) {
    Path eye;
    eye.Ellipse({24, 6.2 * side}, 7.2, 7.4);
    d.Fill(eye, Paint::Radial({26, 4 * side - 2}, 9, {{0, c.eye_light}, {0.45, c.eye}, {1, c.dark}}));
  }
  Path face;
  face.Ellipse({30.5, 0}, 3.2, 5);
  d.Fill(face, Paint::Radial({30, -1}, 5, {{0, c.light}, {1, c.body}}));
  Path glints;
  glints.Ellipse({26, -8}, 2.2, 1.4).Ellipse({26, 4.4}, 2.2, 1.4);
  d.Fill(glints, Rgb(0xFFFFFF, 220));
  return d;
}

// A flight: hovering at each stop from `arrive` to `leave`, darting between stops.
struct Hover {
  Point at;
  int arrive, leave;
};

double Heading(Point from, Point to) { return std::atan2(to.y - from.y, to.x - from.x) * 180 / kPi; }

double Distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

int DartFrames(Point from, Point to) { return kDartFrames + int(Distance(from, to) / kDartPixelsPerFrame); }

// Turns the short way round.
double TurnTowards(double from, double to, double t) {
  double delta = std::remainder(to - from, 360.0);
  return from + delta * t;
}

// Where a dragonfly is in one frame, and which way it faces.
struct Fix {
  Point at;
  double heading;
  bool darting;
};

Fix Where(const std::vector<Hover>& stops, int f) {
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const Hover &here = stops[i], &next = stops[i + 1];
    double out = Heading(here.at, next.at);
    double in = i > 0 ? Heading(stops[i - 1].at, here.at) : out;
    if (f <= here.leave) {
      // Hovering: turn to face the next spot shortly before darting off.
      double turn = ease::InOutSine(Progress(f, here.leave - kTurnFrames, here.leave));
      return {here.at, TurnTowards(in, out, turn), false};
    }
    if (f < next.arrive) {
      double t = ease::InOutCubic(Progress(f, here.leave, next.arrive));
      return {Lerp(here.at, next.at, t), out, true};
    }
  }
  const Hover& last = stops.back();
  return {last.at, Heading(stops[stops.size() - 2].at, last.at), false};
}

// Whether a spot is taken, from `arrive` to `leave`, by one of the `others`.
bool Crowded(Point spot, int arrive, int leave, const std::vector<std::vector<Hover>>& others) {
  constexpr int kLook = 4;  // frames between looks
  for (const std::vector<Hover>& other : others)
    for (int f = arrive; f <= leave; f += kLook)
      if (Distance(Where(other, f).at, spot) < kPersonalSpace) return true;
  return false;
}

// Enters from `entry` off the stage, visits a few spots that the `others` leave
// free, leaves towards `exit`.
std::vector<Hover> Plan(Rng& rng, int start, Point entry, Point exit, const std::vector<std::vector<Hover>>& others) {
  constexpr int kTries = 24;
  std::vector<Hover> stops{{entry, start, start}};
  Point at = entry;
  int t = start;
  while (true) {
    int hover = rng.Int(kHoverMin, kHoverMax);
    Point next;
    int arrive = 0;
    for (int i = 0; i < kTries; ++i) {
      next = {rng.Uniform(90, 710), rng.Uniform(90, 500)};
      arrive = t + DartFrames(at, next);
      if (Distance(at, next) >= kMinDart && !Crowded(next, arrive, arrive + hover, others)) break;
    }
    int leave = arrive + hover;
    if (leave > kLastLeave) break;
    stops.push_back({next, arrive, leave});
    at = next;
    t = leave;
  }
  stops.push_back({exit, t + DartFrames(at, exit), kFrames});
  return stops;
}

struct Dragonfly {
  int livery;
  double size, phase;
  std::vector<Hover> stops;
};

}  // namespace

swf::Movie MakeDragonflies() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();

  uint16_t bodies[3];
  for (int i = 0; i < 3; ++i) bodies[i] = movie.Add(Body(kLiveries[i]));
  uint16_t fore = movie.Add(Wing(kForeLength, kForeWidth, false));
  uint16_t hind = movie.Add(Wing(kHindLength, kHindWidth, true));

  struct Entry {
    Point from, to;
    int start;
  };
  const Entry entries[] = {
      {{-120, 180}, {920, 120}, 0}, {{920, 420}, {-120, 520}, 4}, {{300, -120}, {700, 720}, 10},
      {{-120, 470}, {500, -130}, 16}, {{880, -80}, {-130, 300}, 24},
  };
  Rng rng(0xD2A90F1E);
  std::vector<Dragonfly> flies;
  std::vector<std::vector<Hover>> planned;
  for (int i = 0; i < 5; ++i) {
    Dragonfly d;
    d.livery = i % 3;
    d.size = rng.Uniform(0.72, 0.98);
    d.phase = rng.Uniform(0, 360);
    d.stops = Plan(rng, entries[i].start, entries[i].from, entries[i].to, planned);
    planned.push_back(d.stops);
    flies.push_back(d);
  }

  auto pose = [](const Dragonfly& d, int f, bool shadow) {
    Fix p = Where(d.stops, f);
    Point bob{0, p.darting ? 0 : 2.5 * Sin(d.phase + f * 23.0)};
    Point at = p.at + bob + (shadow ? kShadowOffset : Point{});
    double size = d.size * (shadow ? 0.94 : 1);
    Pose pose;
    pose.transform = Place(at, p.heading + 3 * Sin(d.phase + f * 17.0), size, size);
    pose.alpha = FadeInOut(f, kFrames, kFadeIn, kFadeOut);
    if (shadow) {
      pose.tint[0] = pose.tint[1] = pose.tint[2] = 0;
      pose.alpha *= 0.13;
    }
    return pose;
  };
  // Wings beat far faster than the frame rate: a beat that jumps about each frame
  // shows as a shimmering blur, fore and hind wings out of step, their sheen
  // flickering as they turn to the light.
  struct WingRow {
    uint16_t symbol;
    double root, sweep, side, offset;
  };
  const WingRow wings[] = {
      {hind, kHindRoot, kHindSweep, -1, 180}, {hind, kHindRoot, kHindSweep, 1, 180},
      {fore, kForeRoot, kForeSweep, -1, 0},   {fore, kForeRoot, kForeSweep, 1, 0},
  };

  int depth = 1;
  for (bool shadow : {true, false})
    for (const Dragonfly& d : flies) {
      int first = d.stops.front().leave, last = kFrames - 1;
      for (const WingRow& w : wings)
        tl.Show(depth++, w.symbol, first, last, [=](int f) {
          double beat = 0.5 + 0.5 * Sin(d.phase + w.offset + f * kBeatStep);
          Pose p = pose(d, f, shadow);
          p.transform = p.transform * WingPlace(w.root, w.side, w.sweep, beat);
          if (!shadow) p.brighten = 0.25 * beat - 0.08;
          return p;
        });
      tl.Show(depth++, bodies[d.livery], first, last, [=](int f) { return pose(d, f, shadow); });
    }
  return movie.Finish();
}

}  // namespace mm
