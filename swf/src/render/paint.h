// What a fill paints with (a solid colour or a gradient, colour transform applied)
// and how a row of coverage is composited onto the canvas.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "swf/geometry.h"
#include "swf/types.h"

namespace swf {

// A colour transform: c' = c * mul + add per channel (0..255, r g b a), in the
// format's arithmetic: the multiply terms are its 8.8 fixed-point ones (term / 256),
// the product rounded down (the player's (c * term) >> 8), the add term added and
// only then the sum held to 0..255. Transforms of nested placements concatenate
// first, unrounded and unclamped (exact in doubles). Colours are transformed as
// they are, not premultiplied: an anti-aliased edge then scales the transformed
// colour, add terms included, by its coverage.
struct ColorMatrix {
  double mul[4] = {1, 1, 1, 1};
  double add[4] = {0, 0, 0, 0};

  static ColorMatrix From(const ColorTransform& c) {
    ColorMatrix m;
    for (int i = 0; i < 4; ++i) {
      m.mul[i] = c.mul[i] / 256.0;
      m.add[i] = c.add[i];
    }
    return m;
  }
  // This transform after `inner`.
  ColorMatrix Then(const ColorMatrix& inner) const {
    ColorMatrix m;
    for (int i = 0; i < 4; ++i) {
      m.mul[i] = inner.mul[i] * mul[i];
      m.add[i] = inner.add[i] * mul[i] + add[i];
    }
    return m;
  }
  Rgba Apply(Rgba c) const;
  // Every colour comes out fully transparent.
  bool Invisible() const { return add[3] < 1 && mul[3] * 255 + add[3] < 1; }
};

// Premultiplied 0xAARRGGBB.
uint32_t Premultiply(Rgba c);

// A gradient's ramp as the format's player builds it: 256 entries, entry i at ratio
// i. It walks the entries upwards with one record ahead of it, moving on to the
// next record (at most one an entry) once the entry has passed the one ahead.
// Entry i mixes the record before and the record ahead, in integers, rounded down:
// (c0 * (r1 - i) + c1 * (i - r0)) / (r1 - r0), held at either colour outside the
// two; a pair whose ratios do not rise gives the earlier colour. Entries before the
// first record take its colour, those after the walk ran out the last one's. So
// records out of order or with equal ratios each show for an entry as the walk
// goes by them.
std::array<Rgba, 256> RampColors(const swf::Gradient& g, const ColorMatrix& cx);

// A ramp as fills draw it, premultiplied: the player's (256 entries), which the
// anti-aliased qualities draw, each pixel taking the entry of its top-left corner as
// the format's player does, or a smooth one (kSmoothRampSize entries, the same
// records mixed exactly), which low quality draws at pixel centres.
constexpr int kSmoothRampSize = 4096;
using ColorRamp = std::vector<uint32_t>;

// Ramps already built, by gradient and colour transform: a movie draws the same
// few gradients frame after frame.
class RampCache {
 public:
  std::shared_ptr<const ColorRamp> Get(const swf::Gradient& g, const ColorMatrix& cx, bool smooth);

 private:
  std::unordered_map<std::string, std::shared_ptr<const ColorRamp>> ramps_;
  std::string key_;
};

class Paint {
 public:
  static Paint Solid(Rgba color);
  // A gradient fill; `to_pixels` maps the fill's gradient square to canvas pixels;
  // `smooth` draws the smooth ramp (see ColorRamp).
  static Paint Gradient(const FillStyle& fill, const Affine& to_pixels, const ColorMatrix& cx, RampCache& ramps,
                        bool smooth);
  // The stand-in for bitmap fills, which we do not play.
  static Paint Placeholder(const ColorMatrix& cx);

  uint32_t color() const { return color_; }

  // Composites pixels x0..x1-1 of row y (dst points at pixel x0) with per-pixel
  // coverage and an optional mask (both 0..255, indexed from x0).
  void BlendRow(uint32_t* dst, int y, int x0, int x1, const uint8_t* coverage, const uint8_t* mask) const;

 private:
  enum class Kind : uint8_t { Solid, Linear, Radial, Focal };
  void FillColors(uint32_t* out, int y, int x0, int x1) const;

  Kind kind_ = Kind::Solid;
  uint32_t color_ = 0;
  SpreadMode spread_ = SpreadMode::Pad;
  Affine to_gradient_;  // canvas pixels to the unit gradient space
  double focal_ = 0;
  bool smooth_ = false;
  std::shared_ptr<const ColorRamp> ramp_;
};

}  // namespace swf
