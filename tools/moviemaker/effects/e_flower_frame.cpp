// E: a garland grows in from the four corners along the edges of the sheet, leaves
// unfurl and flowers open along it until the sheet is framed; the frame breathes
// gently for a while, then fades away.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects.h"
#include "timeline.h"

namespace mm {
namespace {

constexpr int kFrames = 192;
constexpr double kDegreesPerRadian = 180 / 3.14159265358979;
constexpr int kFadeOut = 30;
constexpr int kFadeSteps = 16;  // each part fades in this many frames
constexpr double kInset = 40;           // the vine runs this far in from the edges
constexpr double kWave = 9;             // height of each hump of the vine
constexpr int kPieceFrames = 9;         // one hump grows in this many frames
constexpr int kPieceStep = 6;           // the next one starts this much later
constexpr int kGrowStart = 10;          // the first humps leave the corners
constexpr double kBreathRate = 6.5;     // degrees of phase per frame
constexpr int kLastOpen = 46;           // the last flowers open about then

const swf::Rgba kStem = Rgb(0x3F7A2A);
const swf::Rgba kLeafLight = Rgb(0x9ED65C), kLeaf = Rgb(0x4E9A2E), kLeafDark = Rgb(0x24581A);
const swf::Rgba kGold = Rgb(0xFFD54A), kGoldDark = Rgb(0xC98A12);

// One hump of the vine from (0,0) to (length,0), bulging towards -y.
Drawing VinePiece(double length) {
  Drawing d;
  Path stem;
  stem.MoveTo({0, 0}).QuadTo({length / 2, -2 * kWave}, {length, 0});
  d.Stroke(stem, Pen{4.2, kStem});
  return d;
}

// A leaf from its stalk at the origin along +x: a dark underside and a sunlit
// upper half meeting at the midrib. Flat colours and few edges: there are many.
Drawing Leaf() {
  constexpr double kLength = 34, kWidth = 13;
  Drawing d;
  Path blade;
  blade.MoveTo({0, 0})
      .QuadTo({kLength * 0.3, -kWidth}, {kLength * 0.75, -kWidth * 0.55})
      .QuadTo({kLength * 0.95, -kWidth * 0.25}, {kLength, 0})
      .QuadTo({kLength * 0.6, kWidth * 0.95}, {0, 0});
  d.Fill(blade, kLeafDark);
  Path upper;
  upper.MoveTo({1, -0.5})
      .QuadTo({kLength * 0.3, -kWidth * 0.9}, {kLength * 0.75, -kWidth * 0.5})
      .QuadTo({kLength * 0.93, -kWidth * 0.22}, {kLength * 0.97, -0.3})
      .QuadTo({kLength * 0.5, kWidth * 0.2}, {1, -0.5});
  d.Fill(upper, Mix(kLeaf, kLeafLight, 0.35));
  return d;
}

// A curling tendril from the origin along +x, winding towards -y.
Drawing Tendril() {
  Drawing d;
  Path curl;
  curl.MoveTo({0, 0})
      .QuadTo({10, -1}, {16, -6})
      .QuadTo({22, -13}, {17, -17})
      .QuadTo({12, -19}, {11, -13})
      .QuadTo({11, -10}, {14, -10});
  d.Stroke(curl, Pen{1.4, kStem});
  return d;
}

// A petal from the centre along +x: `round` 0 pointed, 1 broad with a shallow notch.
Path Petal(double length, double width, double round) {
  Path p;
  double notch = Lerp(1, 0.9, round);
  p.MoveTo({0, 0});
  p.QuadTo({length * 0.3, -width * 0.7}, {length * 0.8, -width * Lerp(0.3, 0.55, round)});
  p.QuadTo({length * 1.02, -width * Lerp(0.1, 0.35, round)}, {length * notch, 0});
  p.QuadTo({length * 1.02, width * Lerp(0.1, 0.35, round)}, {length * 0.8, width * Lerp(0.3, 0.55, round)});
  p.QuadTo({length * 0.3, width * 0.7}, {0, 0});
  return p;
}

// A dot too small to show its curve: a hexagon, lighter to draw than a circle.
void Dot(Path& p, Point at, double r) {
  std::vector<Point> corners;
  for (int i = 0; i < 6; ++i) corners.push_back(at + Polar(r, i * 60.0));
  p.Polygon(corners);
}

void Heart(Drawing& d, double r) {
  Path heart;
  heart.Circle({0, 0}, r);
  d.Fill(heart, Paint::Radial({-r * 0.3, -r * 0.3}, r * 1.2, {{0, Rgb(0xFFF4B0)}, {0.5, kGold}, {1, kGoldDark}}));
  Path dots;
  for (int i = 0; i < 7; ++i) Dot(dots, Polar(r * 0.55, i * 51.4 + 10), r * 0.13);
  d.Fill(dots, WithAlpha(kGoldDark, 0.8));
}

// The outline of `lobes` round petals about the origin, notches at radius `inner`,
// the first petal at `turn` degrees: a whole ring of petals in one layer.
Path Lobes(int lobes, double outer, double inner, double turn) {
  std::vector<Point> points;
  double step = 360.0 / lobes;
  for (int i = 0; i < lobes; ++i) {
    double at = turn + step * i;
    points.push_back(Polar(inner, at - step / 2));
    points.push_back(Polar(outer * 1.1, at - step * 0.24));
    points.push_back(Polar(outer * 1.1, at + step * 0.24));
  }
  return Path().Blob(points);
}

// Fine lines from the heart out to the notches, parting the petals of a ring.
Path Partings(int lobes, double from, double to, double turn) {
  Path p;
  double step = 360.0 / lobes;
  for (int i = 0; i < lobes; ++i) p.MoveTo(Polar(from, turn + step * (i - 0.5))).LineTo(Polar(to, turn + step * (i - 0.5)));
  return p;
}

// A rose: three rings of broad petals turning inwards to a tight bud.
Drawing Rose(swf::Rgba deep, swf::Rgba mid, swf::Rgba pale) {
  Drawing d;
  struct Ring {
    double outer, inner, turn;
    swf::Rgba body, rim;
  };
  const Ring rings[] = {{36, 20, 0, mid, deep}, {26, 13, 36, Mix(mid, pale, 0.4), mid}, {16, 8, 12, pale, mid}};
  for (const Ring& ring : rings) {
    d.FillStroke(Lobes(5, ring.outer, ring.inner, ring.turn),
                 Paint::Radial({0, 0}, ring.outer, {{0, deep}, {0.35, ring.body}, {0.8, ring.body}, {1, ring.rim}}),
                 Pen{0.8, WithAlpha(deep, 0.55)});
    d.Stroke(Partings(5, ring.inner * 0.6, ring.inner * 1.15, ring.turn), Pen{0.8, WithAlpha(deep, 0.5)});
  }
  Path bud;
  bud.Circle({0, 0}, 8);
  d.Fill(bud, Paint::Radial({-2, -2}, 9, {{0, pale}, {0.6, mid}, {1, deep}}));
  Path curl;  // the petals wrapped round the heart
  curl.MoveTo({-5, 1}).QuadTo({-3, -6}, {3, -5}).QuadTo({7, -2}, {4, 3});
  curl.MoveTo({-2, 5}).QuadTo({5, 7}, {6, 0});
  d.Stroke(curl, Pen{1.2, WithAlpha(deep, 0.8)});
  return d;
}

// A five-petalled blossom with broad round petals.
Drawing Blossom(swf::Rgba deep, swf::Rgba pale, double size) {
  Drawing d;
  d.FillStroke(Lobes(5, size, size * 0.42, -90), Paint::Radial({0, 0}, size, {{0, deep}, {0.4, Mix(deep, pale, 0.6)}, {1, pale}}),
               Pen{0.7, WithAlpha(deep, 0.6)});
  d.Stroke(Partings(5, size * 0.2, size * 0.5, -90), Pen{0.7, WithAlpha(deep, 0.5)});
  Heart(d, size * 0.26);
  return d;
}

// A daisy: many slender petals round a golden dome.
Drawing Daisy(swf::Rgba petal_colour, swf::Rgba shade, double size) {
  Drawing d;
  Path petals;
  for (int i = 0; i < 14; ++i) petals.Append(Petal(size, size * 0.34, 0).Transformed(Affine::Rotate(i * 360.0 / 14)));
  d.Fill(petals, Paint::Radial({0, 0}, size, {{0, shade}, {0.55, Mix(shade, petal_colour, 0.6)}, {1, petal_colour}}));
  Heart(d, size * 0.3);
  return d;
}

// A bud on a short stalk from the origin along +x.
Drawing Bud(swf::Rgba deep, swf::Rgba pale) {
  Drawing d;
  Path bud;
  bud.MoveTo({6, 0}).QuadTo({10, -9}, {20, -5}).QuadTo({24, 0}, {20, 5}).QuadTo({10, 9}, {6, 0});
  d.Fill(bud, deep);
  Path light;
  light.MoveTo({8, -1}).QuadTo({11, -7}, {19, -4}).QuadTo({13, -3}, {8, -1});
  d.Fill(light, pale);
  Path sepals;
  sepals.MoveTo({0, 0}).QuadTo({8, -7}, {13, -5}).QuadTo({8, -2}, {6, 0}).QuadTo({8, 2}, {13, 5}).QuadTo({8, 7}, {0, 0});
  d.Fill(sepals, kLeaf);
  return d;
}

// Vine, leaves, tendrils and buds grow in one by one; once all have grown they are
// drawn as a few still shapes (one per stretch of the vine, counted from the
// corners), which is much lighter to play than a hundred small ones.
struct Sprig {
  const Drawing* drawing;
  uint16_t symbol;
  Affine place;    // where it ends up
  int start, frames;  // it grows from nothing over these frames
  int stretch;        // how far along its run: 0 at the corners
  bool vine;
};

// A flower opens with a twist once the vine has passed its spot, then breathes:
// it swells a little and turns to and fro.
struct Flower {
  uint16_t symbol;
  Point at;
  double angle, size;
  int open;      // frame it starts to open
  double phase;  // of its breathing
};

constexpr double kWidth = kStageWidth, kHeight = kStageHeight;
constexpr double kHalfX = (kWidth - 2 * kInset) / 2, kHalfY = (kHeight - 2 * kInset) / 2;
constexpr int kPiecesX = 5, kPiecesY = 4;  // humps from a corner to the middle of an edge
constexpr int kDelayY = 2;                 // the runs along the short edges start a little later
constexpr int kLeafFrames = 12;
constexpr int kSettled = 56;               // everything but the flowers has grown by then
constexpr int kFadeIn = 4;

// Every drawing of the frame, and its symbol in the movie.
struct Kit {
  Drawing piece_x = VinePiece(kHalfX / kPiecesX), piece_y = VinePiece(kHalfY / kPiecesY);
  Drawing leaf = Leaf(), tendril = Tendril(), bud = Bud(Rgb(0xD8306A), Rgb(0xFFB0C8));
  uint16_t piece_x_id, piece_y_id, leaf_id, tendril_id, bud_id, rose, peach_rose, blossoms[2], daisy;

  explicit Kit(MovieMaker& movie)
      : piece_x_id(movie.Add(piece_x)),
        piece_y_id(movie.Add(piece_y)),
        leaf_id(movie.Add(leaf)),
        tendril_id(movie.Add(tendril)),
        bud_id(movie.Add(bud)),
        rose(movie.Add(Rose(Rgb(0xB0204A), Rgb(0xE8507A), Rgb(0xFFC8D6)))),
        peach_rose(movie.Add(Rose(Rgb(0xC8502A), Rgb(0xFF9466), Rgb(0xFFE0C8)))),
        blossoms{movie.Add(Blossom(Rgb(0xE2487A), Rgb(0xFFE4EE), 17)), movie.Add(Blossom(Rgb(0x8A5AC8), Rgb(0xF0E4FF), 15))},
        daisy(movie.Add(Daisy(Rgb(0x7FA8EC), Rgb(0xFFFFFF), 18))) {}
};

// Two runs of vine leave each corner, one along each edge, and meet their
// neighbours in the middle of the edge.
struct Corner {
  Point at;
  double along_x, along_y;  // headings of the two runs, degrees
};

const Corner kCorners[] = {
    {{kInset, kInset}, 0, 90},
    {{kWidth - kInset, kInset}, 180, 90},
    {{kWidth - kInset, kHeight - kInset}, 180, -90},
    {{kInset, kHeight - kInset}, 0, -90},
};

// When a run's hump `i` starts to grow; `i` = its count is when the run is whole.
int PieceStart(int i, bool horizontal) { return kGrowStart + i * kPieceStep + (horizontal ? 0 : kDelayY); }

class Garland {
 public:
  Garland(const Kit& kit, Rng& rng) : kit_(kit), rng_(rng) {
    for (int c = 0; c < 4; ++c)
      for (bool horizontal : {true, false}) AddRun(c, horizontal);
    AddMiddles();
    for (int c = 0; c < 4; ++c) AddCorner(c);
  }
  const std::vector<Sprig>& sprigs() const { return sprigs_; }
  const std::vector<Flower>& flowers() const { return flowers_; }

 private:
  double Breath() { return rng_.Uniform(0, 360); }

  void AddLeaf(Point at, double angle, double size, int start, int stretch) {
    sprigs_.push_back({&kit_.leaf, kit_.leaf_id, Place(at, angle, size, size), start, kLeafFrames, stretch, false});
  }

  // Humps alternating sides, the first bulging towards the sheet's edge; a pair of
  // leaves where each hump meets the next, now and then a tendril, a flower on each
  // crest, a bud at the end.
  void AddRun(int c, bool horizontal) {
    const Corner& corner = kCorners[c];
    double heading = horizontal ? corner.along_x : corner.along_y;
    int count = horizontal ? kPiecesX : kPiecesY;
    double length = (horizontal ? kHalfX : kHalfY) / count;
    Point dir = Polar(1, heading), normal = Polar(1, heading - 90);
    Point towards_edge = corner.at - Point{kWidth / 2, kHeight / 2};
    double first_flip = normal.x * towards_edge.x + normal.y * towards_edge.y > 0 ? 1 : -1;
    for (int i = 0; i < count; ++i) {
      double flip = i % 2 ? -first_flip : first_flip;
      int start = PieceStart(i, horizontal);
      Point from = corner.at + dir * (i * length);
      sprigs_.push_back({horizontal ? &kit_.piece_x : &kit_.piece_y, horizontal ? kit_.piece_x_id : kit_.piece_y_id,
                         Place(from, heading, 1, flip), start, kPieceFrames, i, true});
      if (i == 0) continue;  // the corner has leaves of its own
      for (double side : {-1.0, 1.0}) AddLeaf(from, heading + side * rng_.Uniform(38, 58), rng_.Uniform(0.8, 1.1), start + 2, i);
      if (i % 2 == 0) {
        double side = flip > 0 ? 1 : -1;
        sprigs_.push_back({&kit_.tendril, kit_.tendril_id, Place(from, heading + side * 25, 1.5, 1.5 * side), start + 5,
                           kLeafFrames, i, false});
      }
      Point crest = from + dir * (length / 2) + normal * (-flip * kWave);
      uint16_t flower = (c + i) % 3 == 0 ? kit_.daisy : kit_.blossoms[(c + i + horizontal) % 2];
      flowers_.push_back({flower, crest, rng_.Uniform(0, 72), rng_.Uniform(0.85, 1.1), start + 6, Breath()});
    }
    Point end = corner.at + dir * (count * length);
    sprigs_.push_back({&kit_.bud, kit_.bud_id, Place(end, heading - 90 * first_flip + 20), PieceStart(count, horizontal),
                       kLeafFrames, count - 1, false});
  }

  // A bigger blossom in the middle of each edge, where two runs meet.
  void AddMiddles() {
    struct Middle {
      Point at;
      bool horizontal;
    };
    for (const Middle& m : {Middle{{kWidth / 2, kInset}, true}, Middle{{kWidth / 2, kHeight - kInset}, true},
                            Middle{{kInset, kHeight / 2}, false}, Middle{{kWidth - kInset, kHeight / 2}, false}}) {
      int whole = PieceStart(m.horizontal ? kPiecesX : kPiecesY, m.horizontal);
      flowers_.push_back({kit_.blossoms[0], m.at, 18, 1.25, whole + 2, Breath()});
    }
  }

  // A spray of leaves and buds under a big rose, a blossom on each side.
  void AddCorner(int c) {
    const Corner& corner = kCorners[c];
    double out = std::atan2(corner.at.y - kHeight / 2, corner.at.x - kWidth / 2) * kDegreesPerRadian;
    for (double spread : {-165.0, -128.0, 128.0, 165.0}) AddLeaf(corner.at, out + spread, 1.6, 3, 0);
    for (double spread : {-146.0, 146.0})
      sprigs_.push_back({&kit_.bud, kit_.bud_id, Place(corner.at + Polar(30, out + spread), out + spread, 1.1, 1.1), 8,
                         kLeafFrames, 0, false});
    for (double heading : {corner.along_x, corner.along_y}) {
      Point at = corner.at + Polar(50, heading) + Polar(16, out + 180);
      flowers_.push_back({kit_.blossoms[c % 2], at, rng_.Uniform(0, 72), 0.95, 9, Breath()});
    }
    flowers_.push_back({c % 2 ? kit_.peach_rose : kit_.rose, corner.at, rng_.Uniform(0, 72), 1.15, 2, Breath()});
  }

  const Kit& kit_;
  Rng& rng_;
  std::vector<Sprig> sprigs_;
  std::vector<Flower> flowers_;
};

// The frame fades in the order it grew, from the corners to the middles of the edges.
double Fade(int f, int grown) {
  int out = kFrames - kFadeOut + std::min(grown, kLastOpen) * (kFadeOut - kFadeSteps) / kLastOpen;
  return FadeInOut(f, kFrames, kFadeIn, 1) * (1 - ease::InOutSine(Progress(f, out, out + kFadeSteps)));
}

}  // namespace

swf::Movie MakeFlowerFrame() {
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Timeline& tl = movie.timeline();
  const Kit kit(movie);
  Rng rng(0xF1A3E5);
  const Garland garland(kit, rng);

  // The grown garland, one still shape per stretch, vine under foliage.
  int depth = 1;
  for (int stretch = 0; stretch < kPiecesX; ++stretch) {
    Drawing still;
    for (bool vine : {true, false})
      for (const Sprig& s : garland.sprigs())
        if (s.stretch == stretch && s.vine == vine) still.Add(*s.drawing, s.place);
    uint16_t id = movie.Add(still);
    int grown = PieceStart(stretch, true);
    tl.Show(depth++, id, kSettled, kFrames - 1, [=](int f) {
      // The foliage brightens and dims with the breath, a wave out from the corners.
      double wave = Sin(f * kBreathRate - stretch * 40.0);
      Pose pose;
      pose.alpha = Fade(f, grown);
      pose.brighten = 0.035 * wave * Progress(f, kSettled, kSettled + 12);
      return pose;
    });
  }
  // The same while growing, part by part.
  for (bool vine : {true, false})
    for (const Sprig& s : garland.sprigs()) {
      if (s.vine != vine) continue;
      tl.Show(depth++, s.symbol, s.start, kSettled - 1, [=](int f) {
        double t = Progress(f, s.start, s.start + s.frames);
        double grow = s.vine ? ease::OutQuad(t) : ease::OutCubic(t);
        Pose pose;
        pose.transform = s.place * Affine::Scale(grow);
        pose.alpha = FadeInOut(f, kFrames, kFadeIn, 1) * Progress(f, s.start, s.start + 3);
        return pose;
      });
    }
  for (const Flower& o : garland.flowers()) {
    tl.Show(depth++, o.symbol, o.open, kFrames - 1, [=](int f) {
      double open = ease::OutBack(Progress(f, o.open, o.open + 16));
      double wave = Sin(o.phase + f * kBreathRate);
      double size = o.size * open * (1 + 0.05 * wave);
      Pose pose;
      pose.transform = Place(o.at, o.angle + 4 * wave + 40 * (1 - open), size, size);
      pose.alpha = Fade(f, o.open) * Progress(f, o.open, o.open + 3);
      pose.brighten = 0.04 * wave;
      return pose;
    });
  }
  return movie.Finish();
}

}  // namespace mm
