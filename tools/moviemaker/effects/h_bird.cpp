// H: a round little bird hops in, looks about, flutters, sings a few notes and
// flies off to the upper right, leaving a feather drifting down.
#include <algorithm>
#include <cmath>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 168;
constexpr int kFadeIn = 8, kFadeOut = 14;
constexpr double kScale = 1.5;   // the bird's drawing units to stage pixels
constexpr double kGround = 478;  // stage y of the ground the bird hops on
constexpr double kFeet = 58;     // drawing y of the feet, below the body's centre
constexpr double kRestX = 400;   // where the bird settles
constexpr int kBirdDepth = 100;  // the bird's parts stand over everything else

// The beats of the scene, in frames.
constexpr int kHops = 3, kHopFrames = 13, kHopAir = 10;
constexpr double kHopLength = 150, kHopHeight = 70;
constexpr int kLanded = kHops * kHopFrames;
constexpr int kLookUp = 48, kTurnAway = 60, kTurnBack = 82, kTurnFrames = 5;
constexpr int kFlutter = 92, kFlutterEnd = 108;
constexpr int kSing = 110, kSingEnd = 138, kNotes = 4, kNoteLife = 40;
const double kNoteDrift[kNotes] = {2.6, -0.6, 1.4, 3.4};  // sideways, pixels a frame
constexpr int kCrouch = 139, kTakeOff = 146;

const swf::Rgba kBlueLight = Rgb(0x9BDBFF), kBlue = Rgb(0x3E9FEA), kBlueDark = Rgb(0x1D5BA6);
const swf::Rgba kOutline = Rgb(0x17467E), kBelly = Rgb(0xFFF3E2), kBellyShade = Rgb(0xFFC79A);
const swf::Rgba kBeak = Rgb(0xFFC23A), kBeakDark = Rgb(0xE07A12), kLeg = Rgb(0xE8902C);

// Where the bird is and how it holds itself in one frame, in its own drawing units.
struct BirdState {
  Point feet{kRestX, kGround};  // stage point under the feet
  double facing = 1;          // 1 faces right, -1 left; in between while turning
  double tilt = 0;            // degrees, positive leans forward
  double squash = 0;          // positive squats, negative stretches
  double size = 1;
  double wing = 0;   // 0 folded, 1 raised
  double beak = 0;   // 0 shut, 1 open
  double eye = 1;    // 1 open, near 0 shut
  double joy = 0;    // 0 plain, 1 eyes squeezed shut in a happy arc while singing
  double gaze = 0;   // degrees the face slides round the head; negative looks up
  double legs = 1;   // 1 standing, 0 tucked up in flight
  double tail = 0;   // degrees
  double crest = 0;  // degrees
};

// A feather or leaf shape from `base` along `degrees`, rounded at the tip.
Path Feather(Point base, double degrees, double length, double width) {
  return Leaf(base, degrees, length, width, {0.45, 0.85, 0.55, 1.06});
}

Drawing Body() {
  Drawing d;
  Path body;
  body.Ellipse({0, 0}, 50, 46);
  d.FillStroke(body, Paint::Radial({14, -20}, 70, {{0, kBlueLight}, {0.5, kBlue}, {1, kBlueDark}}), Pen{1.8, kOutline});
  Path belly;
  belly.Blob({{45, -4}, {42, 22}, {20, 41}, {-10, 43}, {-26, 32}, {-6, 16}, {20, 2}});
  d.Fill(belly, Paint::Radial({22, 14}, 46, {{0, Rgb(0xFFFFFF)}, {0.55, kBelly}, {1, kBellyShade}}));
  Path marks;  // a few soft breast feathers
  for (Point m : {Point{6, 24}, Point{20, 30}, Point{-6, 34}, Point{30, 18}}) {
    marks.MoveTo(m + Point{-4, 0}).QuadTo(m + Point{0, 3}, m + Point{4, 0});
  }
  d.Stroke(marks, Pen{1.2, Rgb(0xF0A878, 160)});
  Path sheen;
  sheen.Ellipse({0, 0}, 24, 11);
  d.Fill(sheen.Transformed(Place({6, -30}, -12)),
         Paint::RadialEllipse({6, -30}, 24, 11, -12, {{0, Rgb(0xFFFFFF, 170)}, {1, Rgb(0xFFFFFF, 0)}}));
  return d;
}

// Three tail feathers fanning up and back from the origin.
Drawing Tail() {
  Drawing d;
  const double angles[] = {222, 206, 190}, lengths[] = {40, 46, 40};
  for (int i = 0; i < 3; ++i) {
    Point tip = Polar(lengths[i], angles[i]);
    d.FillStroke(Feather({0, 0}, angles[i], lengths[i], 8.5), Paint::Linear({0, 0}, tip, {{0, kBlue}, {1, kBlueDark}}),
                 Pen{1.2, kOutline});
  }
  return d;
}

// Two curly feathers on the crown, standing up from the origin.
Drawing Crest() {
  Drawing d;
  for (double angle : {-118.0, -86.0}) {
    d.FillStroke(Feather({0, 0}, angle, angle < -100 ? 14 : 18, 4.5),
                 Paint::Linear({0, 0}, Polar(18, angle), {{0, kBlue}, {1, kBlueDark}}), Pen{1, kOutline});
  }
  return d;
}

// A wing from the shoulder at the origin: 0 folded along the side, 1 raised high.
Path Wing(double raise) {
  double angle = Lerp(160, 240, raise), length = Lerp(50, 64, raise), width = Lerp(19, 25, raise);
  Point u = Polar(1, angle), n{-u.y, u.x};  // n points to the leading edge
  auto at = [&](double a, double c) { return u * a + n * c; };
  Path p;
  p.MoveTo(at(0, 9));
  p.QuadTo(at(length * 0.5, width), at(length, width * 0.05));
  // Flight feathers: scallops back along the trailing edge.
  p.QuadTo(at(length * 0.98, -width * 0.4), at(length * 0.8, -width * 0.3));
  p.QuadTo(at(length * 0.76, -width * 0.75), at(length * 0.6, -width * 0.6));
  p.QuadTo(at(length * 0.52, -width * 0.98), at(length * 0.36, -width * 0.75));
  p.QuadTo(at(length * 0.14, -width * 0.85), at(0, -9));
  return p.Close();
}

Paint WingPaint(double raise) {
  double angle = Lerp(160, 240, raise), length = Lerp(50, 64, raise);
  Point u = Polar(1, angle), n{-u.y, u.x};
  return Paint::Linear(n * 14, u * length - n * 10,
                       {{0, kBlueLight}, {0.3, kBlue}, {0.75, kBlueDark}, {1, Rgb(0x123E74)}});
}

Morph WingMorph() {
  Morph m;
  m.Fill(Wing(0), Wing(1), WingPaint(0), WingPaint(1));
  return m;
}

// Two short legs from the hips at the origin down to the toes at y 20.
Drawing Legs() {
  Drawing d;
  Path legs;
  for (double x : {-9.0, 9.0}) {
    legs.MoveTo({x, 0}).LineTo({x + 1, 20});
    legs.MoveTo({x - 5, 21}).LineTo({x + 1, 20}).LineTo({x + 8, 21});
    legs.MoveTo({x + 1, 20}).LineTo({x - 2, 23});
  }
  d.Stroke(legs, Pen{3, kLeg});
  return d;
}

// One eye, centred on the origin.
Drawing Eye() {
  Drawing d;
  Path eye;
  eye.Ellipse({0, 0}, 6.5, 8);
  d.Fill(eye, Paint::Radial({-1, 1}, 9, {{0, Rgb(0x3A3050)}, {1, Rgb(0x0E0C18)}}));
  Path glints;
  glints.Circle({2.2, -3}, 2.5).Circle({-2.2, 3.2}, 1.1);
  d.Fill(glints, Rgb(0xFFFFFF));
  return d;
}

// An eye squeezed shut with joy: an upturned arc.
Drawing HappyEye() {
  Drawing d;
  Path arc;
  arc.MoveTo({-6.5, 2.5}).QuadTo({0, -8}, {6.5, 2.5});
  d.Stroke(arc, Pen{2.8, Rgb(0x1A1626)});
  return d;
}

// The cheek's blush and the mouth behind the beak, in the bird's drawing units.
Drawing Cheek() {
  Drawing d;
  d.Glow({30, 4}, 11, 6.5, {{0, Rgb(0xFF7FA0, 170)}, {1, Rgb(0xFF7FA0, 0)}});
  Path mouth;
  mouth.Polygon({{43, -10}, {54, -7}, {43, -4}});
  d.Fill(mouth, Rgb(0xB0303A));
  return d;
}

// The upper and lower bill, hinged at the origin; 0 shut, 1 singing.
Path Bill(double open, bool upper) {
  double turn = upper ? -20 * open : 28 * open;
  Path p;
  if (upper) {
    p.MoveTo({-2, -7}).QuadTo({9, -8}, {17, 0}).LineTo({-2, 0});
  } else {
    p.MoveTo({-2, 0}).LineTo({15, 0.5}).QuadTo({8, 6.5}, {-2, 5.5});
  }
  return p.Close().Transformed(Affine::Rotate(turn));
}

Morph BeakMorph() {
  Morph m;
  m.Fill(Bill(0, true), Bill(1, true), Paint::Linear({0, -7}, {0, 0}, {{0, kBeak}, {1, kBeakDark}}),
         Paint::Linear({0, -7}, {0, 0}, {{0, kBeak}, {1, kBeakDark}}).Transformed(Affine::Rotate(-20)));
  m.Fill(Bill(0, false), Bill(1, false), Paint::Linear({0, 0}, {0, 6}, {{0, kBeakDark}, {1, Rgb(0xC05A08)}}),
         Paint::Linear({0, 0}, {0, 6}, {{0, kBeakDark}, {1, Rgb(0xC05A08)}}).Transformed(Affine::Rotate(28)));
  return m;
}

// A tuft of grass with two little flowers, standing on the origin.
Drawing Tuft() {
  Drawing d;
  struct GrassBlade {
    double angle, length, width;
  };
  const GrassBlade blades[] = {{-132, 26, 4}, {-116, 38, 4.5}, {-100, 50, 5},
                               {-86, 44, 5},  {-72, 34, 4.5},  {-56, 24, 4}};
  for (const GrassBlade& b : blades) {
    Point tip = Polar(b.length, b.angle);
    d.Fill(Feather({0, 0}, b.angle, b.length, b.width),
           Paint::Linear({0, 0}, tip, {{0, Rgb(0x2E7A2E)}, {1, Rgb(0x8AD460)}}));
  }
  for (Point at : {Point{-16, -30}, Point{14, -24}}) {
    Path stalk;
    stalk.MoveTo({at.x * 0.3, 0}).QuadTo({at.x * 0.6, at.y * 0.5}, at);
    d.Stroke(stalk, Pen{1.4, Rgb(0x3C8A34)});
    Path petals;
    for (int k = 0; k < 5; ++k) petals.Circle(at + Polar(4, k * 72.0 - 90), 2.3);  // apart, or they cut holes
    d.FillStroke(petals, Rgb(0xFFFFFF), Pen{0.6, Rgb(0xE8A0B8)});
    Path heart;
    heart.Circle(at, 2.2);
    d.Fill(heart, Rgb(0xFFC830));
  }
  return d;
}

Drawing Shadow() {
  Drawing d;
  d.Glow({0, 0}, 56, 9, {{0, Rgb(0x203040, 90)}, {1, Rgb(0x203040, 0)}});
  return d;
}

// A quaver, or two beamed together, standing on the origin.
Drawing Note(bool pair, swf::Rgba top, swf::Rgba bottom) {
  Drawing d;
  Paint paint = Paint::Linear({0, -34}, {0, 6}, {{0, top}, {1, bottom}});
  Pen edge{1.2, Mix(bottom, Rgb(0x000000), 0.35)};
  Path heads, stems, flag;
  Path head;
  head.Ellipse({0, 0}, 7.5, 5.2);
  heads.Append(head.Transformed(Place({0, 0}, -22)));
  stems.Rect(4.8, -30, 2.6, 28);
  if (pair) {
    heads.Append(head.Transformed(Place({20, -4}, -22)));
    stems.Rect(24.8, -34, 2.6, 28);
    flag.Polygon({{4.8, -30}, {27.4, -34}, {27.4, -27}, {4.8, -23}});
  } else {
    flag.MoveTo({5, -30}).QuadTo({8, -22}, {17, -17}).QuadTo({20, -11}, {16, -6});
    flag.QuadTo({16, -13}, {7.4, -20}).Close();
  }
  d.FillStroke(stems, paint, edge);
  d.FillStroke(flag, paint, edge);
  d.FillStroke(heads, paint, edge);
  return d;
}

Drawing Glint() {
  Drawing d;
  d.Glow({0, 0}, 9, {{0, Rgb(0xFFFFFF, 220)}, {1, Rgb(0xFFF0A0, 0)}});
  Path star;
  star.Star({0, 0}, 4, 12, 2.2);
  d.Fill(star, Rgb(0xFFE27A));
  return d;
}

Drawing LooseFeather() {
  Drawing d;
  d.FillStroke(Feather({-12, 0}, 0, 26, 6), Paint::Linear({-12, 0}, {14, 0}, {{0, kBlueLight}, {1, kBlue}}),
               Pen{0.8, kOutline});
  Path shaft;
  shaft.MoveTo({-14, 0}).QuadTo({0, -1.5}, {11, 0});
  d.Stroke(shaft, Pen{0.8, Rgb(0xFFFFFF, 200)});
  return d;
}

// 0 at `from`, 1 at `to`, smoothly.
double Smooth(int frame, int from, int to) { return ease::InOutSine(Progress(frame, from, to)); }

// A turn about, 1 to -1 over kTurnFrames: the round body narrows a little and flips
// at the top of a small hop.
double Turn(int frame, int start) {
  double c = Cos(180 * Progress(frame, start, start + kTurnFrames));
  return (c < 0 ? -1 : 1) * std::max(0.7, std::abs(c));
}
double TurnHop(int frame, int start) { return 12 * Sin(180 * Progress(frame, start - 1, start + kTurnFrames + 1)); }

// A short blink centred on `at`.
double Blink(int frame, int at) { return std::abs(frame - at) >= 2 ? 1 : 0.1 + 0.45 * std::abs(frame - at); }

// The whole performance: how the bird stands in every frame.
BirdState StateAt(int f) {
  BirdState s;
  if (f < kLanded) {  // hopping in from beyond the left edge
    int hop = f / kHopFrames, in_hop = f % kHopFrames;
    double t = Clamp01(double(in_hop) / kHopAir);
    double x0 = kRestX - (kHops - hop) * kHopLength;
    s.feet = {x0 + kHopLength * ease::InOutSine(t), kGround - kHopHeight * 4 * t * (1 - t)};
    s.squash = in_hop < kHopAir ? -0.1 * Sin(180 * t) : 0.16 * Sin(180.0 * (in_hop - kHopAir + 1) / 4);
    s.wing = in_hop < kHopAir ? 0.45 * Sin(180 * t) : 0;
    s.tilt = in_hop < kHopAir ? 10 * Cos(180 * t) : 4;
    s.tail = -14 * Cos(180 * t);
    s.crest = 18 * Cos(180 * t);
    return s;
  }
  // Settling after the last hop: a springy wag of tail and crest.
  double settle = std::exp(-(f - kLanded) / 8.0) * Cos((f - kLanded) * 50.0);
  s.tail = 12 * settle;
  s.crest = -10 * settle;
  s.squash = 0.06 * settle;

  // Looking about: up, round to the left, down at the ground, back to the right.
  s.gaze = -20 * Smooth(f, kLookUp, kLookUp + 6) * (1 - Smooth(f, kTurnAway - 2, kTurnAway + 3)) +
           14 * Smooth(f, kTurnAway + 8, kTurnAway + 13) * (1 - Smooth(f, kTurnBack - 5, kTurnBack));
  s.tilt = -5 * Smooth(f, kLookUp, kLookUp + 6) * (1 - Smooth(f, kTurnAway - 2, kTurnAway + 3));
  s.facing = f < kTurnBack ? Turn(f, kTurnAway) : -Turn(f, kTurnBack);
  s.feet.y -= TurnHop(f, kTurnAway) + TurnHop(f, kTurnBack);
  s.eye = std::min(Blink(f, 72), Blink(f, 88));

  if (f >= kFlutter && f < kFlutterEnd) {  // a happy flutter, lifting off the ground a little
    double t = Progress(f, kFlutter, kFlutterEnd);
    s.wing = 0.5 - 0.5 * Cos((f - kFlutter) * 360.0 / 5.33);
    s.feet.y -= 16 * Sin(180 * t);
    s.tail = 10 * Sin((f - kFlutter) * 67.5);
    s.crest = -8 * Sin((f - kFlutter) * 67.5);
  }
  if (f >= kSing && f < kCrouch) {  // chest out, head up, eyes shut, a note a phrase
    double up = Smooth(f, kSing, kSing + 4) * (1 - Smooth(f, kSingEnd - 2, kCrouch));
    s.tilt = -9 * up;
    s.gaze = -14 * up;
    double phase = (f - kSing) * double(kNotes) / (kSingEnd - kSing);
    s.beak = f < kSingEnd ? std::max(0.0, Sin(phase * 360)) : 0;
    s.tail = 8 * Sin((f - kSing) * 30.0) * up;
    s.joy = Smooth(f, kSing + 3, kSing + 6) * (1 - Smooth(f, kSingEnd - 3, kSingEnd));
  }
  if (f >= kCrouch && f < kTakeOff) {  // crouching to spring
    double t = Smooth(f, kCrouch, kTakeOff - 1);
    s.squash = 0.18 * t;
    s.tilt = 12 * t;
    s.wing = 0.25 * t;
    s.tail = -10 * t;
  }
  if (f >= kTakeOff) {  // away to the upper right, wings beating fast
    double age = f - kTakeOff, t = age / (kFrames - kTakeOff);
    s.feet = {kRestX + 560 * std::pow(t, 1.4), kGround - 470 * ease::OutQuad(t)};
    s.wing = 0.5 - 0.5 * Cos(age * 360.0 / 5);
    s.squash = -0.12 * std::exp(-age / 4);
    s.tilt = -10 * Smooth(f, kTakeOff, kTakeOff + 4) + 5 * Sin(age * 72);  // head up as it climbs
    s.legs = 1 - Progress(f, kTakeOff, kTakeOff + 5);
    s.size = Lerp(1, 0.78, t);
    s.tail = 8 * Sin(age * 72);
    s.crest = 14;
  }
  return s;
}

// The bird's drawing units to the stage: squash and lean about the feet.
Affine BirdTransform(const BirdState& s) {
  double k = kScale * s.size;
  return Affine::Translate(s.feet) * Affine::Scale(k * s.facing * (1 + s.squash), k * (1 - s.squash)) *
         Affine::Rotate(s.tilt) * Affine::Translate(0, -kFeet);
}

// The face slides round the head to look up or down.
Affine FaceTransform(const BirdState& s) { return BirdTransform(s) * Affine::Rotate(s.gaze); }

}  // namespace

swf::Movie MakeLittleBird() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  auto fade = [](int f) { return FadeInOut(f, kFrames, kFadeIn, kFadeOut); };

  uint16_t shadow = movie.Add(Shadow()), tail = movie.Add(Tail()), wing = movie.Add(WingMorph());
  uint16_t legs = movie.Add(Legs()), body = movie.Add(Body()), crest = movie.Add(Crest());
  uint16_t cheek = movie.Add(Cheek()), eye = movie.Add(Eye()), beak = movie.Add(BeakMorph());
  uint16_t happy_eye = movie.Add(HappyEye());

  // One part of the bird at `depth`: `part` sets its pose from the bird's state.
  auto show = [&](int depth, uint16_t symbol, int last, auto part) {
    tl.Show(depth, symbol, 0, last, [=](int f) {
      BirdState s = StateAt(f);
      Pose p;
      p.alpha = fade(f);
      part(s, p);
      return p;
    });
  };
  constexpr int last = kFrames - 1;
  tl.Show(1, shadow, 0, kFrames - 1, [&](int f) {
    BirdState s = StateAt(f);
    double lift = Clamp01((kGround - s.feet.y) / 160);
    Pose p;
    p.transform = Place({s.feet.x, kGround + 2}, 0, kScale * (1 - 0.5 * lift), kScale * (1 - 0.5 * lift));
    p.alpha = fade(f) * (1 - lift);
    return p;
  });
  show(kBirdDepth, wing, last, [](const BirdState& s, Pose& p) {  // the far wing, seen past the body
    p.transform = BirdTransform(s) * Affine::Translate(8, -12);
    p.ratio = s.wing;
    p.tint[0] = p.tint[1] = p.tint[2] = 0.72;
  });
  show(kBirdDepth + 1, tail, last, [](const BirdState& s, Pose& p) {
    p.transform = BirdTransform(s) * Place({-42, 6}, s.tail);
  });
  show(kBirdDepth + 2, legs, last, [](const BirdState& s, Pose& p) {
    p.transform = BirdTransform(s) * Place({0, 38}, 40 * (1 - s.legs), 1, Lerp(0.5, 1, s.legs));
  });
  show(kBirdDepth + 3, crest, last, [](const BirdState& s, Pose& p) {
    p.transform = BirdTransform(s) * Affine::Rotate(s.gaze * 0.4) * Place({8, -44}, s.crest);
  });
  show(kBirdDepth + 4, body, last, [](const BirdState& s, Pose& p) { p.transform = BirdTransform(s); });
  show(kBirdDepth + 5, cheek, last, [](const BirdState& s, Pose& p) { p.transform = FaceTransform(s); });
  show(kBirdDepth + 6, eye, last, [](const BirdState& s, Pose& p) {
    p.transform = FaceTransform(s) * Place({23, -15}, 0, 1, Lerp(s.eye, 0.1, s.joy));
    p.alpha *= 1 - s.joy;
  });
  show(kBirdDepth + 7, happy_eye, last, [](const BirdState& s, Pose& p) {
    p.transform = FaceTransform(s) * Place({23, -15}, 0, 1, 0.4 + 0.6 * s.joy);
    p.alpha *= s.joy;
  });
  show(kBirdDepth + 8, beak, last, [](const BirdState& s, Pose& p) {
    p.transform = FaceTransform(s) * Affine::Translate(45, -7);
    p.ratio = s.beak;
  });
  // The near wing over a darker copy of itself a little larger, which outlines it.
  for (bool edge : {true, false}) {
    show(kBirdDepth + (edge ? 9 : 10), wing, last, [edge](const BirdState& s, Pose& p) {
      p.transform = BirdTransform(s) * Affine::Translate(-6, -4) * Affine::Scale(edge ? 1.07 : 1);
      p.ratio = s.wing;
      if (edge) p.tint[0] = p.tint[1] = p.tint[2] = 0.45;
    });
  }

  // The song: a note rises from the open beak at each phrase, with a glint or two.
  uint16_t notes[] = {movie.Add(Note(false, Rgb(0xFF8AC0), Rgb(0xD6337A))),
                      movie.Add(Note(true, Rgb(0xB490FF), Rgb(0x6A3FD0))),
                      movie.Add(Note(false, Rgb(0x7FD8FF), Rgb(0x2A8FD8)))};
  uint16_t glint = movie.Add(Glint());
  // Two tufts of grass either side of where the bird settles, rocking in a breeze.
  uint16_t tuft = movie.Add(Tuft());
  const Point tufts[] = {{282, kGround + 4}, {522, kGround + 4}};
  for (int i = 0; i < 2; ++i) {
    tl.Show(2 + i, tuft, 0, kFrames - 1, [&, i](int f) {
      Pose p;
      p.transform = Place(tufts[i], 3 * Sin(f * 6.0 + i * 120), i ? -1.4 : 1.4, 1.4);
      p.alpha = fade(f);
      return p;
    });
  }
  int depth = 4;  // the notes hang in the air behind the bird as it flies off
  for (int i = 0; i < kNotes; ++i) {
    int start = kSing + 2 + i * (kSingEnd - kSing) / kNotes;
    Point from = FaceTransform(StateAt(start)).Apply({62, -10});
    double drift = kNoteDrift[i], sway = 12 + 4 * i, rise = 5 - 0.6 * (i % 2), size = 1.55 - 0.12 * (i % 2);
    auto drifted = [=](int f) {
      double age = f - start;
      return from + Point{drift * age + sway * Sin(age * 12), -rise * age};
    };
    tl.Show(depth++, notes[i % 3], start, start + kNoteLife, [=](int f) {
      double age = f - start;
      double grow = size * ease::OutBack(Progress(f, start, start + 8));
      Pose p;
      p.transform = Place(drifted(f), 14 * Sin(age * 10 + i * 90), grow, grow);
      p.alpha = fade(f) * (1 - Progress(int(age), kNoteLife - 14, kNoteLife));
      return p;
    });
    for (int g = 0; g < 2; ++g) {
      int glint_start = start + 3 + g * 5;
      Point off{g ? 30.0 : -16.0, g ? -40.0 : -10.0};
      tl.Show(depth++, glint, glint_start, glint_start + 14, [=](int f) {
        double t = Progress(f, glint_start, glint_start + 14);
        double twinkle = Sin(180 * t);
        Pose p;
        p.transform = Place(drifted(f) + off, 90 * t, twinkle, twinkle);
        p.alpha = fade(f) * twinkle;
        return p;
      });
    }
  }

  // A feather knocked loose at take-off, rocking gently down.
  uint16_t feather = movie.Add(LooseFeather());
  Point loose = StateAt(kTakeOff + 2).feet + Point{-10, -60};
  tl.Show(depth++, feather, kTakeOff + 2, kFrames - 1, [=](int f) {
    double age = f - kTakeOff - 2;
    Pose p;
    p.transform = Place(loose + Point{18 * Sin(age * 12), 1.6 * age}, 25 * Sin(age * 12 + 60), 1.5, 1.5);
    p.alpha = fade(f) * Progress(f, kTakeOff + 2, kTakeOff + 6);
    return p;
  });
  return movie.Finish();
}

}  // namespace mm
