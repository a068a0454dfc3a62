#include "render/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swf {
namespace {

inline uint32_t Div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// src over dst, both premultiplied, src scaled by c (0..255) first.
inline uint32_t Over(uint32_t dst, uint32_t src, uint32_t c) {
  if (c != 255) {
    uint32_t rb = (src & 0x00FF00FF) * c;
    uint32_t ag = ((src >> 8) & 0x00FF00FF) * c;
    rb = ((rb + 0x00800080 + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    ag = ((ag + 0x00800080 + ((ag >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    src = rb | (ag << 8);
  }
  uint32_t inv = 255 - (src >> 24);
  if (inv == 0) return src;
  uint32_t rb = (dst & 0x00FF00FF) * inv;
  uint32_t ag = ((dst >> 8) & 0x00FF00FF) * inv;
  rb = ((rb + 0x00800080 + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  ag = ((ag + 0x00800080 + ((ag >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  return src + (rb | (ag << 8));
}

// The entries of positions t[0..n) (0..1 along the gradient) in a ramp of the
// format's player: entry floor(t * 256), the spread mode applied to that whole
// entry (pad holds the ends, repeat starts over, reflect runs back every other
// time). Positions far outside are held at +-2^20 entries first, where every spread
// mode has settled; a position that is not a number takes the first entry.
void PlayerIndices(const float* t, int* at, int n, SpreadMode spread) {
  constexpr float kFar = 1048576.0f;
  int i = 0;
#if defined(__SSE2__)
  // Four at a time: maxps keeps its second operand where the first is not a number.
  const __m128 scale = _mm_set1_ps(256.0f), low = _mm_set1_ps(-kFar), high = _mm_set1_ps(kFar);
  for (; i + 4 <= n; i += 4) {
    const __m128 r = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(t + i), scale), low), high);
    // floor: truncation, one less where that went up (negative fractions).
    __m128i k = _mm_cvttps_epi32(r);
    k = _mm_add_epi32(k, _mm_castps_si128(_mm_cmplt_ps(r, _mm_cvtepi32_ps(k))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), k);
  }
#endif
  for (; i < n; ++i) {
    const float r = t[i] * 256.0f;
    at[i] = int(std::floor(r > -kFar ? (r < kFar ? r : kFar) : -kFar));  // NaN to the low end
  }
  switch (spread) {
    case SpreadMode::Repeat:
      for (int k = 0; k < n; ++k) at[k] &= 255;
      break;
    case SpreadMode::Reflect:
      for (int k = 0; k < n; ++k) {
        const int p = at[k] & 511;
        at[k] = p > 255 ? 511 - p : p;
      }
      break;
    default:
      for (int k = 0; k < n; ++k) at[k] = std::clamp(at[k], 0, 255);
      break;
  }
}

// The entries of positions t[0..n) in a smooth ramp, the spread mode already
// applied to t: position t falls at ratio t * 256 - 0.5 (as a 256-texel ramp sampled
// at t), held at the ends; a position that is not a number takes the first entry.
void SmoothIndices(const float* t, int* at, int n) {
  constexpr float kToEntry = (kSmoothRampSize - 1) / 255.0f;
  int i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(256.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(),
               top = _mm_set1_ps(255.0f), to_entry = _mm_set1_ps(kToEntry);
  for (; i + 4 <= n; i += 4) {
    __m128 r = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(t + i), scale), half);
    r = _mm_min_ps(_mm_max_ps(r, zero), top);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(r, to_entry), half)));
  }
#endif
  for (; i < n; ++i) {
    float r = t[i] * 256.0f - 0.5f;
    r = r > 0 ? (r < 255 ? r : 255.0f) : 0.0f;  // NaN goes to 0 too
    at[i] = int(r * kToEntry + 0.5f);
  }
}

}  // namespace

Rgba ColorMatrix::Apply(Rgba c) const {
  const double in[4] = {double(c.r), double(c.g), double(c.b), double(c.a)};
  uint8_t out[4];
  for (int i = 0; i < 4; ++i) {
    const double v = std::floor(in[i] * mul[i] + add[i]);
    out[i] = uint8_t(v > 0 ? (v < 255 ? v : 255.0) : 0.0);
  }
  return {out[0], out[1], out[2], out[3]};
}

uint32_t Premultiply(Rgba c) {
  uint32_t a = c.a;
  return a << 24 | Div255(c.r * a) << 16 | Div255(c.g * a) << 8 | Div255(c.b * a);
}

Paint Paint::Solid(Rgba color) {
  Paint p;
  p.color_ = Premultiply(color);
  return p;
}

Paint Paint::Placeholder(const ColorMatrix& cx) { return Solid(cx.Apply(Rgba{192, 192, 192, 255})); }

namespace {

double SrgbToLinear(double c) {  // 0..255 to 0..1
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c) {  // 0..1 to 0..255
  c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return c * 255.0;
}

// Linear-RGB gradients of the player's ramp mix their colours as light, in its
// integers: each channel goes to linear light on a 0..255 scale (rounded), is mixed
// there, and comes back truncated. The way back is computed in floating point, where
// full light comes out a hair below 255: its top entry is 254.
const std::array<uint8_t, 256>& ToLinear() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(std::lround(255.0 * SrgbToLinear(i)));
    return t;
  }();
  return table;
}

const std::array<uint8_t, 256>& FromLinear() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(std::clamp(int(LinearToSrgb(i / 255.0)), 0, 255));
    return t;
  }();
  return table;
}

// The record ahead at each entry of the walk RampColors takes: 0 before the first
// record, records.size() once the walk ran out.
std::array<uint8_t, 256> Walk(const swf::Gradient& g) {
  std::array<uint8_t, 256> ahead{};
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    if (k < g.records.size() && i > g.records[k].ratio) ++k;
    ahead[size_t(i)] = uint8_t(k);
  }
  return ahead;
}

}  // namespace

std::array<Rgba, 256> RampColors(const swf::Gradient& g, const ColorMatrix& cx) {
  std::array<Rgba, 256> out{};
  const size_t n = g.records.size();
  if (n == 0) return out;
  const bool linear = g.interpolation == InterpolationMode::Linear;
  struct Stop {
    int ratio;
    int c[4];
  };
  std::vector<Stop> stops(n);
  for (size_t k = 0; k < n; ++k) {
    const Rgba c = cx.Apply(g.records[k].color);
    stops[k] = {g.records[k].ratio, {c.r, c.g, c.b, c.a}};
    if (linear)
      for (int j = 0; j < 3; ++j) stops[k].c[j] = ToLinear()[size_t(stops[k].c[j])];
  }
  const std::array<uint8_t, 256> walk = Walk(g);
  for (int i = 0; i < 256; ++i) {
    const size_t ahead = walk[size_t(i)];
    int c[4];
    if (ahead == 0 || ahead == n) {
      const Stop& st = stops[ahead == 0 ? 0 : n - 1];
      std::copy(st.c, st.c + 4, c);
    } else {
      const Stop &s0 = stops[ahead - 1], &s1 = stops[ahead];
      const int span = s1.ratio - s0.ratio, at = std::clamp(i - s0.ratio, 0, std::max(span, 0));
      for (int j = 0; j < 4; ++j) c[j] = span > 0 ? (s0.c[j] * (span - at) + s1.c[j] * at) / span : s0.c[j];
    }
    if (linear)
      for (int j = 0; j < 3; ++j) c[j] = FromLinear()[size_t(c[j])];
    out[size_t(i)] = Rgba{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
  }
  return out;
}

namespace {

ColorRamp PlayerRamp(const swf::Gradient& g, const ColorMatrix& cx) {
  const std::array<Rgba, 256> colors = RampColors(g, cx);
  ColorRamp ramp(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) ramp[i] = Premultiply(colors[i]);
  return ramp;
}

// The smooth ramp: kSmoothRampSize entries over the ratios 0..255, each mixing the
// records the walk of the player's ramp (Walk) pairs at the next whole ratio,
// exactly (as light for linear-RGB gradients), rounded to the nearest level.
ColorRamp SmoothRamp(const swf::Gradient& g, const ColorMatrix& cx) {
  const size_t n = g.records.size();
  const bool linear = g.interpolation == InterpolationMode::Linear;
  struct Stop {
    double ratio;
    double c[4];
  };
  std::vector<Stop> stops(n);
  for (size_t k = 0; k < n; ++k) {
    const Rgba c = cx.Apply(g.records[k].color);
    stops[k] = {double(g.records[k].ratio), {double(c.r), double(c.g), double(c.b), double(c.a)}};
    if (linear)
      for (int j = 0; j < 3; ++j) stops[k].c[j] = SrgbToLinear(stops[k].c[j]);
  }
  const std::array<uint8_t, 256> walk = Walk(g);
  ColorRamp ramp(kSmoothRampSize);
  for (int e = 0; e < kSmoothRampSize; ++e) {
    const double ratio = e * 255.0 / (kSmoothRampSize - 1);
    const size_t ahead = walk[size_t(std::min(255.0, std::ceil(ratio)))];
    double c[4];
    if (ahead == 0 || ahead == n) {
      const Stop& st = stops[ahead == 0 ? 0 : n - 1];
      std::copy(st.c, st.c + 4, c);
    } else {
      const Stop &s0 = stops[ahead - 1], &s1 = stops[ahead];
      const double span = s1.ratio - s0.ratio;
      const double t = span > 0 ? std::clamp((ratio - s0.ratio) / span, 0.0, 1.0) : 0.0;
      for (int j = 0; j < 4; ++j) c[j] = s0.c[j] + (s1.c[j] - s0.c[j]) * t;
    }
    if (linear)
      for (int j = 0; j < 3; ++j) c[j] = LinearToSrgb(c[j]);
    uint8_t v[4];
    for (int j = 0; j < 4; ++j) v[j] = uint8_t(std::clamp(c[j], 0.0, 255.0) + 0.5);
    ramp[size_t(e)] = Premultiply(Rgba{v[0], v[1], v[2], v[3]});
  }
  return ramp;
}

}  // namespace

std::shared_ptr<const ColorRamp> RampCache::Get(const swf::Gradient& g, const ColorMatrix& cx, bool smooth) {
  // The key is built in a buffer kept from call to call: a frame asks for the same
  // few ramps many times.
  std::string& key = key_;
  key.assign(reinterpret_cast<const char*>(&cx), sizeof cx);
  key += char(g.interpolation);
  key += char(smooth);
  for (const GradientRecord& r : g.records) {
    const char bytes[5] = {char(r.ratio), char(r.color.r), char(r.color.g), char(r.color.b), char(r.color.a)};
    key.append(bytes, 5);
  }
  auto it = ramps_.find(key);
  if (it != ramps_.end()) return it->second;
  // Bounded: 16 KB a ramp at most, 2 MB in all; a frame asks for a few dozen at most.
  if (ramps_.size() >= 128) ramps_.clear();
  auto ramp = std::make_shared<const ColorRamp>(smooth ? SmoothRamp(g, cx) : PlayerRamp(g, cx));
  ramps_.emplace(key, ramp);
  return ramp;
}

Paint Paint::Gradient(const FillStyle& fill, const Affine& to_pixels, const ColorMatrix& cx, RampCache& ramps,
                      bool smooth) {
  const swf::Gradient& g = fill.gradient;
  if (g.records.empty()) return Solid(Rgba{0, 0, 0, 0});
  // Gradient square -16384..16384 to -1..1, then on to pixels.
  Affine unit{16384, 0, 0, 16384, 0, 0};
  Affine inverse;
  if (!(to_pixels * unit).Invert(inverse)) return Solid(cx.Apply(g.records.back().color));

  Paint p;
  p.kind_ = fill.type == FillType::LinearGradient  ? Kind::Linear
            : fill.type == FillType::FocalGradient ? Kind::Focal
                                                   : Kind::Radial;
  p.spread_ = g.spread;
  p.to_gradient_ = inverse;
  // The focal point lies on the axis within the circle, its edges included: a
  // focal point at -1 or 1 sits on the circle itself.
  p.focal_ = std::clamp(g.focal_point / 256.0, -1.0, 1.0);
  p.smooth_ = smooth;
  p.ramp_ = ramps.Get(g, cx, smooth);
  return p;
}

void Paint::FillColors(uint32_t* out, int y, int x0, int x1) const {
  // Gradient position of each pixel, stepping along the row: of its top-left corner
  // in the player's ramp, of its centre in the smooth one.
  const Affine& m = to_gradient_;
  int n = x1 - x0;
  float t[256];
  const double at_pixel = smooth_ ? 0.5 : 0.0;
  double px = x0 + at_pixel, py = y + at_pixel;
  double gx = m.a * px + m.c * py + m.tx, gy = m.b * px + m.d * py + m.ty;
  switch (kind_) {
    case Kind::Linear:
      for (int i = 0; i < n; ++i) t[i] = float((gx + m.a * i + 1) * 0.5);
      break;
    case Kind::Radial:
      for (int i = 0; i < n; ++i) {
        double x = gx + m.a * i, yy = gy + m.b * i;
        t[i] = float(std::sqrt(x * x + yy * yy));
      }
      break;
    default:
      // The ray from the focal point through the pixel meets the unit circle at
      // focal + s * (pixel - focal); the pixel lies at 1/s of the way. With the
      // focal point on the circle, the rays leaving it outwards never meet it again:
      // those pixels lie past the end of the ramp.
      for (int i = 0; i < n; ++i) {
        double dx = gx + m.a * i - focal_, dy = gy + m.b * i;
        double a = dx * dx + dy * dy, b = 2 * focal_ * dx, c = focal_ * focal_ - 1;
        const double d = -b + std::sqrt(b * b - 4 * a * c);
        t[i] = a <= 0 ? 0.0f : d > 0 ? float((2 * a) / d) : 1048576.0f;
      }
      break;
  }
  int at[256];
  if (!smooth_) {
    PlayerIndices(t, at, n, spread_);
  } else {
    switch (spread_) {
      case SpreadMode::Repeat:
        for (int i = 0; i < n; ++i) t[i] -= std::floor(t[i]);
        break;
      case SpreadMode::Reflect:
        for (int i = 0; i < n; ++i) {
          float v = std::fabs(t[i]);
          v -= 2 * std::floor(v * 0.5f);
          t[i] = v > 1 ? 2 - v : v;
        }
        break;
      default:
        break;
    }
    SmoothIndices(t, at, n);
  }
  const ColorRamp& ramp = *ramp_;
  for (int i = 0; i < n; ++i) out[i] = ramp[size_t(at[i])];
}

namespace {

#if defined(__SSE2__)
// Over() for four pixels at once: dst[0..4) = Over(dst, src, c) with c = coverage[0..4),
// the same sums in 16-bit lanes. Over's branches (a coverage of 255 leaves src as it is,
// an opaque src replaces dst, a coverage of 0 leaves dst) are what the sums give anyway.
inline __m128i Over4(__m128i dst, __m128i src, uint32_t coverage4) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(0x80);
  auto scale = [&](__m128i v, __m128i by) {  // (v * by + 128 + (v * by >> 8)) >> 8 per lane
    __m128i x = _mm_mullo_epi16(v, by);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, round), _mm_srli_epi16(x, 8)), 8);
  };
  // Coverage to 16-bit lanes, each pixel's on its four channels.
  __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(coverage4)), zero);
  c = _mm_unpacklo_epi16(c, c);
  const __m128i c_lo = _mm_unpacklo_epi32(c, c), c_hi = _mm_unpackhi_epi32(c, c);
  src = _mm_packus_epi16(scale(_mm_unpacklo_epi8(src, zero), c_lo), scale(_mm_unpackhi_epi8(src, zero), c_hi));
  __m128i inv = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(src, 24));
  inv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(inv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
  const __m128i inv_lo = _mm_unpacklo_epi16(inv, inv), inv_hi = _mm_unpackhi_epi16(inv, inv);
  const __m128i under =
      _mm_packus_epi16(scale(_mm_unpacklo_epi8(dst, zero), inv_lo), scale(_mm_unpackhi_epi8(dst, zero), inv_hi));
  return _mm_add_epi32(src, under);  // as Over adds: whole pixels
}

inline uint32_t Load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
#endif

// dst[i] = Over(dst[i], src[i] (or the one colour `solid` when src is null), c[i]).
void BlendPixels(uint32_t* dst, const uint32_t* src, uint32_t solid, const uint8_t* c, int n) {
  int i = 0;
#if defined(__SSE2__)
  const bool opaque = !src && (solid >> 24) == 255;
  const __m128i solid4 = _mm_set1_epi32(int(solid));
  for (; i + 4 <= n; i += 4) {
    const uint32_t c4 = Load4(c + i);
    if (c4 == 0) continue;
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    if (c4 == 0xFFFFFFFFu && opaque) {
      _mm_storeu_si128(d, solid4);
      continue;
    }
    const __m128i s = src ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)) : solid4;
    _mm_storeu_si128(d, Over4(_mm_loadu_si128(d), s, c4));
  }
#endif
  for (; i < n; ++i)
    if (c[i]) dst[i] = Over(dst[i], src ? src[i] : solid, c[i]);
}

}  // namespace

void Paint::BlendRow(uint32_t* dst, int y, int x0, int x1, const uint8_t* coverage, const uint8_t* mask) const {
  const int n = x1 - x0;
  if (kind_ == Kind::Solid && color_ == 0) return;
  // Coverage through the mask, a chunk at a time; then the colours of the chunk
  // (gradients) and the compositing.
  uint8_t masked[256];
  uint32_t colors[256];
  for (int start = 0; start < n; start += 256) {
    const int len = std::min(256, n - start);
    const uint8_t* c = coverage + start;
    if (mask) {
      for (int i = 0; i < len; ++i) masked[i] = uint8_t(Div255(uint32_t(c[i]) * mask[start + i]));
      c = masked;
    }
    if (kind_ == Kind::Solid) {
      BlendPixels(dst + start, nullptr, color_, c, len);
    } else {
      FillColors(colors, y, x0 + start, x0 + start + len);
      BlendPixels(dst + start, colors, 0, c, len);
    }
  }
}

}  // namespace swf
