// What a fill paints with (a solid colour or a gradient, colour transform applied)
// and how a row of coverage is composited onto the canvas.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "geometry.h"
#include "swf/types.h"

namespace swf {

// A colour transform in floating point: c' = c * mul + add (channels 0..255, r g b a).
struct ColorMatrix {
  float mul[4] = {1, 1, 1, 1};
  float add[4] = {0, 0, 0, 0};

  static ColorMatrix From(const ColorTransform& c) {
    ColorMatrix m;
    for (int i = 0; i < 4; ++i) {
      m.mul[i] = c.mul[i] / 256.0f;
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
  bool Invisible() const { return add[3] <= 0 && mul[3] * 255 + add[3] <= 0; }
};

// Premultiplied 0xAARRGGBB.
uint32_t Premultiply(Rgba c);

// A gradient's colours along its ramp, premultiplied, finely enough stepped that
// neighbouring entries differ by less than one colour level.
constexpr int kRampSize = 4096;
using ColorRamp = std::array<uint32_t, kRampSize>;

// Ramps already built, by gradient and colour transform: a movie draws the same
// few gradients frame after frame.
class RampCache {
 public:
  std::shared_ptr<const ColorRamp> Get(const swf::Gradient& g, const ColorMatrix& cx);

 private:
  std::unordered_map<std::string, std::shared_ptr<const ColorRamp>> ramps_;
  std::string key_;
};

class Paint {
 public:
  static Paint Solid(Rgba color);
  // A gradient fill; `to_pixels` maps the fill's gradient square to canvas pixels.
  static Paint Gradient(const FillStyle& fill, const Affine& to_pixels, const ColorMatrix& cx, RampCache& ramps);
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
  Affine to_gradient_;  // pixel centre to the unit gradient space
  double focal_ = 0;
  std::shared_ptr<const ColorRamp> ramp_;
};

}  // namespace swf
