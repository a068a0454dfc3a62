// Gradient ramps as the format's player builds them: 256 entries, one per ratio,
// mixed in integers and rounded down, records walked one an entry (equal ratios and
// ratios out of order), the ends held. The expected colours are worked out by hand
// from those rules.
#include <string>
#include <vector>

#include "../src/render/paint.h"
#include "testkit.h"

using namespace swf;

namespace {

Gradient Of(std::vector<GradientRecord> records, InterpolationMode mode = InterpolationMode::Normal) {
  Gradient g;
  g.records = std::move(records);
  g.interpolation = mode;
  return g;
}

std::string Str(Rgba c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255},
    kWhite{255, 255, 255, 255}, kCyan{0, 255, 255, 255}, kMagenta{255, 0, 255, 255}, kYellow{255, 255, 0, 255};

struct Entry {
  int i;
  Rgba want;
};

void CheckEntries(const Gradient& g, const std::vector<Entry>& entries, const ColorMatrix& cx = ColorMatrix{}) {
  const auto ramp = RampColors(g, cx);
  for (const Entry& e : entries) CHECK_EQ(std::to_string(e.i) + ": " + Str(ramp[size_t(e.i)]), std::to_string(e.i) + ": " + Str(e.want));
}

}  // namespace

TEST_CASE("a ramp mixes its records in integers, rounded down, and holds its ends") {
  // Red to blue over the whole ramp: entry i is (255 - i, 0, i).
  CheckEntries(Of({{0, kRed}, {255, kBlue}}), {{0, kRed}, {1, {254, 0, 1, 255}}, {128, {127, 0, 128, 255}},
                                               {255, kBlue}});
  // Records at 64 and 192: the ends keep the outer colours; entry 100 is
  // (c0 * 92 + c1 * 36) / 128 per channel: 72.3, 113.7, 169 and 255, rounded down.
  const Rgba a{2, 128, 205, 255}, b{252, 77, 77, 255};
  CheckEntries(Of({{64, a}, {192, b}}), {{0, a}, {63, a}, {64, a}, {100, {72, 113, 169, 255}}, {192, b}, {255, b}});
  // Alpha mixes like the colours: from 0 to 255 over 0..3, entry 1 is 85.
  CheckEntries(Of({{0, {10, 20, 30, 0}}, {3, {10, 20, 30, 255}}}), {{1, {10, 20, 30, 85}}, {200, {10, 20, 30, 255}}});
  // A single record paints the whole ramp.
  CheckEntries(Of({{90, kGreen}}), {{0, kGreen}, {90, kGreen}, {255, kGreen}});
}

TEST_CASE("records with equal ratios each show for one entry as the walk passes them") {
  // Four records at 6, then white at 150: the walk takes one record an entry, so 7
  // still mixes red with red (the pair does not rise: the earlier colour), 8 shows
  // green, 9 blue, and 10 mixes black towards white: 255 * 4 / 144 = 7.08.
  CheckEntries(Of({{6, kRed}, {6, kGreen}, {6, kBlue}, {6, kBlack}, {150, kWhite}}),
               {{0, kRed}, {6, kRed}, {7, kRed}, {8, kGreen}, {9, kBlue}, {10, {7, 7, 7, 255}}, {150, kWhite},
                {255, kWhite}});
  // Two at 0 and two at 255: the first pair shows its first colour at 0 and 1, the
  // last record is never reached (entry 255 still mixes towards the third).
  CheckEntries(Of({{0, kRed}, {0, kGreen}, {255, kBlue}, {255, kYellow}}),
               {{0, kRed}, {1, kRed}, {2, {0, 253, 2, 255}}, {255, kBlue}});
}

TEST_CASE("records out of order are walked in the order given") {
  // 31 red, 80 green, 50 cyan, 100 magenta, 90 yellow. Up to 80 red mixes to green;
  // at 81 the walk reaches the pair green (80) to cyan (50), which does not rise:
  // green; at 82 cyan (50) to magenta (100), 32 of 50: (163, 91, 255); at 101 magenta
  // (100) to yellow (90), not rising: magenta; past that the walk has run out: yellow.
  CheckEntries(Of({{31, kRed}, {80, kGreen}, {50, kCyan}, {100, kMagenta}, {90, kYellow}}),
               {{31, kRed}, {80, kGreen}, {81, kGreen}, {82, {163, 91, 255, 255}}, {100, kMagenta},
                {101, kMagenta}, {102, kYellow}, {255, kYellow}});
}

TEST_CASE("linear-RGB ramps mix as light through the player's tables") {
  // Red to blue: at 128 red is 127 in light, blue 128, which come back as 187 both
  // (255 * (1.055 * (v / 255)^(1 / 2.4) - 0.055): 187.2 and 187.9, truncated); full
  // light comes back as 254, and alpha is not converted.
  CheckEntries(Of({{0, kRed}, {255, {0, 0, 255, 100}}}, InterpolationMode::Linear),
               {{0, {254, 0, 0, 255}}, {128, {187, 0, 187, 177}}, {255, {0, 0, 254, 100}}});
}

TEST_CASE("a ramp takes its records' colours through the colour transform first") {
  ColorTransform t;
  t.mul[0] = 128;  // red halved: 255 * 128 / 256, rounded down
  t.add[2] = 255;  // blue full
  CheckEntries(Of({{0, kRed}, {255, kBlack}}), {{0, {127, 0, 255, 255}}, {255, {0, 0, 255, 255}}},
               ColorMatrix::From(t));
}
