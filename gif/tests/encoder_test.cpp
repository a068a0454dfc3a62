// The GIF encoder, its files read back by giflib and drawn as a viewer draws them:
// what the stage shows after each frame against the frames as drawn, the frames'
// boxes, disposals and delays, the LZW data across many clear codes, the delays of
// a movie's frames, and the errors.
#include <gif_lib.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "gif/encoder.h"
#include "gif_decode.h"
#include "testkit.h"

// Every allocation counted, for what the encoder holds at most.
namespace {
std::atomic<size_t> g_live{0}, g_peak{0};
constexpr size_t kHeader = 16;
}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const size_t live = g_live += n;
  for (size_t peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return static_cast<char*>(p) + kHeader;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - kHeader;
  g_live -= *reinterpret_cast<size_t*>(base);
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using Frame = std::vector<uint32_t>;

// The most bytes held at once while `fn` runs, beyond what was held before.
template <typename Fn>
size_t PeakDuring(Fn fn) {
  const size_t before = g_live;
  g_peak = before;
  fn();
  return g_peak - before;
}

// A premultiplied pixel of colour 0xRRGGBB at `alpha`.
uint32_t Premultiplied(uint32_t rgb, double alpha) {
  auto ch = [&](int shift) { return uint32_t(std::lround(((rgb >> shift) & 255) * alpha)); };
  return (uint32_t(std::lround(alpha * 255)) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// `top` over `under`, both premultiplied.
uint32_t Over(uint32_t top, uint32_t under) {
  uint32_t rest = 255 - (top >> 24), out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t v = ((top >> shift) & 255) + (((under >> shift) & 255) * rest + 127) / 255;
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

struct Disc {
  double x, y, dx, dy, radius;
  uint32_t rgb;
  double alpha;
};

// Frame t of a few discs moving across the stage, their edges anti-aliased (4 x 4
// samples a pixel), one of them half transparent.
Frame DrawDiscs(int w, int h, int t, const std::vector<Disc>& discs) {
  Frame f(size_t(w) * size_t(h), 0);
  for (const Disc& d : discs) {
    double cx = d.x + d.dx * t, cy = d.y + d.dy * t;
    int x0 = std::max(0, int(cx - d.radius - 1)), x1 = std::min(w, int(cx + d.radius + 2));
    int y0 = std::max(0, int(cy - d.radius - 1)), y1 = std::min(h, int(cy + d.radius + 2));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        int inside = 0;
        for (int s = 0; s < 16; ++s) {
          double px = x + (s % 4 + 0.5) / 4 - cx, py = y + (s / 4 + 0.5) / 4 - cy;
          inside += px * px + py * py <= d.radius * d.radius;
        }
        if (inside == 0) continue;
        uint32_t& p = f[size_t(y) * size_t(w) + size_t(x)];
        p = Over(Premultiplied(d.rgb, d.alpha * inside / 16.0), p);
      }
  }
  return f;
}

const std::vector<Disc> kDiscs = {
    {20, 30, 6, 1, 14, 0xD02020, 1.0},
    {150, 40, -5, 2, 20, 0x2080F0, 1.0},
    {60, 90, 3, -3, 10, 0x30C040, 0.6},
};

// What the stage should show for an input pixel: 0 when empty, else 0xFFRRGGBB.
uint32_t Expected(uint32_t p, const gif::Options& o) {
  double a = (p >> 24) / 255.0;
  uint32_t out = 0xFF000000u;
  if (o.transparent) {
    if ((p >> 24) < 128) return 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= uint32_t(std::min(255L, std::lround(((p >> shift) & 255) / a))) << shift;
  } else {
    for (int shift = 0; shift < 24; shift += 8)
      out |= uint32_t(std::min(255L, std::lround(((p >> shift) & 255) + ((o.background >> shift) & 255) * (1 - a))))
             << shift;
  }
  return out;
}

struct Comparison {
  double squared = 0;  // summed over every channel of every pixel
  size_t channels = 0;
  int worst = 0;             // largest channel difference
  size_t wrong_coverage = 0;  // pixels empty where they should not be, or the reverse
  double Psnr() const { return squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(channels) / squared); }
};

void Compare(const Frame& input, const std::vector<uint32_t>& shown, const gif::Options& o, Comparison& c) {
  for (size_t i = 0; i < input.size(); ++i) {
    uint32_t want = Expected(input[i], o), got = shown[i];
    if ((want == 0) != (got >> 24 == 0)) {
      ++c.wrong_coverage;
      continue;
    }
    if (want == 0) continue;
    for (int shift = 0; shift < 24; shift += 8) {
      int d = int((want >> shift) & 255) - int((got >> shift) & 255);
      c.squared += d * d;
      c.worst = std::max(c.worst, std::abs(d));
      ++c.channels;
    }
  }
}

// Encodes frames with a palette built from all of them.
std::vector<uint8_t> Encode(const gif::Options& o, const std::vector<Frame>& frames, const std::vector<int>& delays,
                            int* written = nullptr) {
  gif::PaletteBuilder builder(o);
  for (const Frame& f : frames) builder.AddFrame(f.data());
  gif::MemoryOutput out;
  gif::Encoder encoder(o, builder.Build(), out);
  for (size_t i = 0; i < frames.size(); ++i) encoder.AddFrame(frames[i].data(), delays[i]);
  encoder.Finish();
  if (written) *written = encoder.frames_written();
  CHECK_EQ(encoder.bytes_written(), uint64_t(out.bytes.size()));
  return out.bytes;
}

std::vector<Frame> DiscMovie(int w, int h, int count) {
  std::vector<Frame> frames;
  for (int t = 0; t < count; ++t) frames.push_back(DrawDiscs(w, h, t, kDiscs));
  return frames;
}

}  // namespace

TEST_CASE("moving anti-aliased shapes come back as drawn, on a transparent and an opaque stage") {
  const int w = 200, h = 120, count = 24;
  const std::vector<Frame> frames = DiscMovie(w, h, count);
  struct Case {
    const char* what;
    bool transparent;
    gif::Dither dither;
  };
  for (const Case& k : {Case{"transparent", true, gif::Dither::None}, Case{"opaque", false, gif::Dither::None},
                        Case{"transparent, diffused", true, gif::Dither::Diffuse},
                        Case{"opaque, diffused", false, gif::Dither::Diffuse}}) {
    testkit::note(k.what);
    gif::Options o;
    o.width = w;
    o.height = h;
    o.transparent = k.transparent;
    o.background = 0xF0E0C0;
    o.dither = k.dither;
    std::vector<int> delays(count, 4);
    delays[5] = 7;
    int written = 0;
    std::vector<uint8_t> bytes = Encode(o, frames, delays, &written);
    giftest::Gif gif;
    std::vector<std::vector<uint32_t>> shown;
    std::string error;
    REQUIRE(giftest::DecodeAll(bytes, gif, shown, error));
    CHECK_EQ(error, std::string());
    CHECK_EQ(gif.width, w);
    CHECK_EQ(gif.height, h);
    CHECK(gif.loops);
    CHECK_EQ(gif.loop_count, 0);
    REQUIRE_EQ(shown.size(), size_t(count));
    CHECK_EQ(written, count);
    Comparison c;
    int total_delay = 0, restores = 0;
    for (int i = 0; i < count; ++i) {
      Compare(frames[size_t(i)], shown[size_t(i)], o, c);
      const giftest::FrameInfo& f = gif.frames[size_t(i)];
      CHECK_EQ(f.delay, delays[size_t(i)]);
      total_delay += f.delay;
      restores += f.disposal == 2 && i + 1 < count;  // the last frame clears for the loop's start
      // Cut to what changed, where no clearing widens it.
      if (i > 0 && f.disposal != 2 && gif.frames[size_t(i) - 1].disposal != 2) {
        const Frame &a = frames[size_t(i) - 1], &b = frames[size_t(i)];
        int x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (a[size_t(y * w + x)] != b[size_t(y * w + x)])
              x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        CHECK_EQ(f.x, x0);
        CHECK_EQ(f.y, y0);
        CHECK_EQ(f.width, x1 - x0);
        CHECK_EQ(f.height, y1 - y0);
      }
    }
    CHECK_EQ(total_delay, 4 * count + 3);
    CHECK_EQ(c.wrong_coverage, size_t(0));  // empty exactly where the stage is: no trails
    // Few colours in all (three discs and their edges): the palette serves them closely.
    CHECK(c.Psnr() > (k.dither == gif::Dither::None ? 40 : 34));
    CHECK(c.worst < (k.dither == gif::Dither::None ? 24 : 48));
    testkit::note("PSNR " + std::to_string(c.Psnr()) + " dB, worst " + std::to_string(c.worst) + ", " +
                  std::to_string(bytes.size()) + " bytes");
    // Moving away on a transparent stage clears what was there; an opaque stage never
    // needs to.
    if (k.transparent)
      CHECK(restores > 0);
    else
      CHECK_EQ(restores, 0);
  }
}

TEST_CASE("content that leaves the stage empty is cleared even where it was drawn frames before") {
  // A bar drawn in frame 0 stays through frame 1 (frame 1 changes elsewhere only),
  // then disappears in frame 2: frame 1 must clear an area it did not draw.
  const int w = 40, h = 30;
  gif::Options o;
  o.width = w;
  o.height = h;
  o.transparent = true;
  Frame a(size_t(w * h), 0), b, c(size_t(w * h), 0);
  for (int y = 5; y < 10; ++y)
    for (int x = 2; x < 20; ++x) a[size_t(y * w + x)] = 0xFF204080u;
  b = a;
  for (int y = 20; y < 25; ++y)
    for (int x = 30; x < 35; ++x) b[size_t(y * w + x)] = 0xFFFF0000u;
  c[size_t(29 * w + 39)] = 0xFF00FF00u;
  std::vector<uint8_t> bytes = Encode(o, {a, b, c, a}, {5, 5, 5, 5});
  giftest::Gif gif;
  std::vector<std::vector<uint32_t>> shown;
  std::string error;
  REQUIRE(giftest::DecodeAll(bytes, gif, shown, error));
  REQUIRE_EQ(shown.size(), size_t(4));
  const Frame* input[] = {&a, &b, &c, &a};
  for (size_t i = 0; i < 4; ++i) {
    Comparison cmp;
    Compare(*input[i], shown[i], o, cmp);
    CHECK_EQ(cmp.wrong_coverage, size_t(0));
    CHECK_EQ(cmp.worst, 0);
  }
}

TEST_CASE("a frame that changes nothing lengthens the frame before it") {
  const int w = 64, h = 48;
  gif::Options o;
  o.width = w;
  o.height = h;
  std::vector<Frame> frames = DiscMovie(w, h, 3);
  frames.insert(frames.begin() + 1, frames[1]);  // frames 1 and 2 the same
  int written = 0;
  std::vector<uint8_t> bytes = Encode(o, frames, {4, 5, 6, 7}, &written);
  giftest::Gif gif;
  std::string error;
  REQUIRE(giftest::Decode(bytes, gif, error));
  CHECK_EQ(written, 3);
  REQUIRE_EQ(gif.frames.size(), size_t(3));
  CHECK_EQ(gif.frames[0].delay, 4);
  CHECK_EQ(gif.frames[1].delay, 11);
  CHECK_EQ(gif.frames[2].delay, 7);

  // Nothing but one unchanging frame: one frame that lasts as long as all of them.
  gif::MemoryOutput out;
  gif::Encoder encoder(o, {gif::Rgb{1, 2, 3}}, out);
  for (int i = 0; i < 3; ++i) encoder.AddFrame(frames[0].data(), 10);
  encoder.Finish();
  REQUIRE(giftest::Decode(out.bytes, gif, error));
  REQUIRE_EQ(gif.frames.size(), size_t(1));
  CHECK_EQ(gif.frames[0].delay, 30);
}

TEST_CASE("one frame, no frame, and pictures of one pixel's width or height") {
  struct Case {
    int w, h, frames;
    bool transparent;
  };
  for (const Case& k : {Case{1, 1, 1, false}, Case{1, 1, 3, true}, Case{1, 600, 5, true}, Case{600, 1, 5, false},
                        Case{37, 23, 1, true}, Case{37, 23, 0, true}, Case{37, 23, 0, false}}) {
    testkit::note(std::to_string(k.w) + " x " + std::to_string(k.h) + ", " + std::to_string(k.frames) + " frames");
    gif::Options o;
    o.width = k.w;
    o.height = k.h;
    o.transparent = k.transparent;
    o.background = 0x123456;
    o.loop = k.w != 600;
    std::vector<Frame> frames;
    for (int t = 0; t < k.frames; ++t) {
      Frame f(size_t(k.w) * size_t(k.h));
      for (size_t i = 0; i < f.size(); ++i)
        f[i] = (i + size_t(t)) % 3 == 0 ? 0 : Premultiplied(uint32_t(i * 40503u + size_t(t) * 7919u) & 0xFFFFFF, 1);
      frames.push_back(f);
    }
    std::vector<int> delays(size_t(k.frames), 3);
    std::vector<uint8_t> bytes = Encode(o, frames, delays);
    giftest::Gif gif;
    std::vector<std::vector<uint32_t>> shown;
    std::string error;
    REQUIRE(giftest::DecodeAll(bytes, gif, shown, error));
    CHECK_EQ(gif.width, k.w);
    CHECK_EQ(gif.height, k.h);
    CHECK_EQ(gif.loops, o.loop);
    if (k.frames == 0) {
      // An empty animation still holds one frame: the empty stage or the background.
      REQUIRE_EQ(shown.size(), size_t(1));
      for (uint32_t p : shown[0]) CHECK_EQ(p, k.transparent ? 0u : 0xFF123456u);
      continue;
    }
    REQUIRE_EQ(shown.size(), size_t(k.frames));
    Comparison c;
    for (size_t i = 0; i < frames.size(); ++i) Compare(frames[i], shown[i], o, c);
    CHECK_EQ(c.wrong_coverage, size_t(0));
    if (k.w * k.h < 255) CHECK_EQ(c.worst, 0);  // fewer colours than the palette holds
  }
}

TEST_CASE("more colours than a palette holds: a gradient keeps close, dithered or not") {
  const int w = 256, h = 96;
  Frame f(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[size_t(y * w + x)] = 0xFF000000u | uint32_t(x << 16) | uint32_t((y * 255 / (h - 1)) << 8) | uint32_t(255 - x);
  for (gif::Dither d : {gif::Dither::None, gif::Dither::Diffuse}) {
    gif::Options o;
    o.width = w;
    o.height = h;
    o.dither = d;
    std::vector<uint8_t> bytes = Encode(o, {f}, {10});
    giftest::Gif gif;
    std::vector<std::vector<uint32_t>> shown;
    std::string error;
    REQUIRE(giftest::DecodeAll(bytes, gif, shown, error));
    REQUIRE_EQ(shown.size(), size_t(1));
    Comparison c;
    Compare(f, shown[0], o, c);
    testkit::note("PSNR " + std::to_string(c.Psnr()) + " dB, worst " + std::to_string(c.worst));
    CHECK(c.Psnr() > 32);
    CHECK(c.worst < 40);
  }
}

TEST_CASE("a frame gets a table of its own where the palette serves it badly, or a small one for few colours") {
  const int w = 120, h = 80;
  std::vector<gif::Rgb> reds;
  for (int i = 0; i < 200; ++i) reds.push_back(gif::Rgb{uint8_t(55 + i), 0, 0});
  auto red = [](int i) { return 0xFF000000u | uint32_t(55 + i) << 16; };
  Frame first(size_t(w * h)), blues, stripes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) first[size_t(y * w + x)] = red((x + y) % 200);
  // A block of blues and greens: nothing like the palette's colours.
  blues = first;
  for (int y = 20; y < 60; ++y)
    for (int x = 30; x < 90; ++x) blues[size_t(y * w + x)] = 0xFF000000u | uint32_t((x - 30) * 4) << 8 | uint32_t(100 + y * 2);
  // Three of the palette's colours in stripes.
  stripes = blues;
  for (int y = 10; y < 70; ++y)
    for (int x = 5; x < 115; ++x) stripes[size_t(y * w + x)] = red((x / 3 % 3) * 50);
  gif::Options o;
  o.width = w;
  o.height = h;
  gif::MemoryOutput out;
  gif::Encoder encoder(o, reds, out);
  for (const Frame* f : {&first, &blues, &stripes}) encoder.AddFrame(f->data(), 5);
  encoder.Finish();
  giftest::Gif gif;
  std::vector<std::vector<uint32_t>> shown;
  std::string error;
  REQUIRE(giftest::DecodeAll(out.bytes, gif, shown, error));
  REQUIRE_EQ(shown.size(), size_t(3));
  CHECK(shown[0] == first);
  CHECK(!gif.frames[0].local_table);
  CHECK(gif.frames[1].local_table);
  Comparison c;
  Compare(blues, shown[1], o, c);
  CHECK(c.Psnr() > 35);
  testkit::note("blues in a table of their own: PSNR " + std::to_string(c.Psnr()) + " dB");
  CHECK(gif.frames[2].local_table);
  CHECK_EQ(gif.frames[2].table_size, 4);  // three colours and the transparent entry
  CHECK(shown[2] == stripes);
}

TEST_CASE("the transparent entry is never the nearest colour, even to black") {
  // The entry after the colours is black in the table; black pixels still map to a
  // colour of the palette.
  for (bool transparent : {false, true}) {
    gif::Options o;
    o.width = 8;
    o.height = 2;
    o.transparent = transparent;
    gif::MemoryOutput out;
    gif::Encoder encoder(o, {gif::Rgb{255, 255, 255}, gif::Rgb{200, 0, 0}}, out);
    Frame black(16, 0xFF000000u), half(16, 0xFF000000u);
    std::fill(half.begin(), half.begin() + 8, 0xFFFFFFFFu);
    encoder.AddFrame(black.data(), 5);
    encoder.AddFrame(half.data(), 5);
    encoder.Finish();
    giftest::Gif gif;
    std::vector<std::vector<uint32_t>> shown;
    std::string error;
    REQUIRE(giftest::DecodeAll(out.bytes, gif, shown, error));
    REQUIRE_EQ(shown.size(), size_t(2));
    for (uint32_t p : shown[0]) CHECK_EQ(p, 0xFFC80000u);
    for (size_t i = 0; i < 16; ++i) CHECK_EQ(shown[1][i], i < 8 ? 0xFFFFFFFFu : 0xFFC80000u);
  }
}

TEST_CASE("LZW: noise over many table clears and every code size comes back exactly") {
  // Pixels drawn from a palette given to the encoder: each comes back exactly.
  std::mt19937 random(7);
  for (int colours : {1, 2, 3, 4, 5, 16, 17, 200, 255, 256}) {
    const int w = 311, h = 203;
    std::vector<gif::Rgb> palette;
    for (int i = 0; i < colours; ++i) palette.push_back(gif::Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    gif::Options o;
    o.width = w;
    o.height = h;
    gif::MemoryOutput out;
    gif::Encoder encoder(o, palette, out);
    std::vector<Frame> frames;
    for (int t = 0; t < 3; ++t) {
      Frame f(size_t(w * h));
      for (uint32_t& p : f) {
        const gif::Rgb& c = palette[random() % size_t(colours)];
        p = 0xFF000000u | uint32_t(c.r << 16) | uint32_t(c.g << 8) | c.b;
      }
      // Long runs too, for long codes.
      std::fill(f.begin() + 1000 * t, f.begin() + 1000 * t + 5000, f[0]);
      encoder.AddFrame(f.data(), 5);
      frames.push_back(f);
    }
    encoder.Finish();
    giftest::Gif gif;
    std::vector<std::vector<uint32_t>> shown;
    std::string error;
    REQUIRE(giftest::DecodeAll(out.bytes, gif, shown, error));
    // One colour: three equal frames, shown as one.
    REQUIRE_EQ(shown.size(), size_t(colours == 1 ? 1 : 3));
    for (size_t t = 0; t < shown.size(); ++t) CHECK(shown[t] == frames[t]);
  }
}

TEST_CASE("the encoder and the palette builder hold no more than they say") {
  struct Discard : gif::Output {
    void Write(const uint8_t*, size_t) override {}
  };
  struct Case {
    int w, h;
    bool transparent;
    gif::Dither dither;
  };
  for (const Case& k : {Case{320, 240, false, gif::Dither::None}, Case{320, 240, true, gif::Dither::Diffuse},
                        Case{1, 600, true, gif::Dither::None}, Case{97, 31, false, gif::Dither::Diffuse}}) {
    testkit::note(std::to_string(k.w) + " x " + std::to_string(k.h));
    gif::Options o;
    o.width = k.w;
    o.height = k.h;
    o.transparent = k.transparent;
    o.dither = k.dither;
    const std::vector<Frame> frames = DiscMovie(k.w, k.h, 8);
    std::vector<gif::Rgb> palette;
    const size_t building = PeakDuring([&] {
      gif::PaletteBuilder builder(o);
      for (const Frame& f : frames) builder.AddFrame(f.data());
      palette = builder.Build();
    });
    CHECK(building <= gif::PaletteBuilderBytes());
    // With the palette, and with one black colour that serves no frame (each then
    // gets a table of its own).
    for (const std::vector<gif::Rgb>& colours : {palette, std::vector<gif::Rgb>{gif::Rgb{}}}) {
      Discard out;
      const size_t encoding = PeakDuring([&] {
        gif::Encoder encoder(o, colours, out);
        for (const Frame& f : frames) encoder.AddFrame(f.data(), 4);
        encoder.Finish();
      });
      CHECK(encoding <= gif::EncoderBytes(k.w, k.h));
      testkit::note(std::to_string(encoding) + " of " + std::to_string(gif::EncoderBytes(k.w, k.h)) + " bytes");
    }
  }
}

TEST_CASE("seeded random animations of the palette's own colours come back exactly, frame by frame in time") {
  // Rectangles painted over the frame before, emptied on a transparent stage, frames
  // repeated: every shown picture, at the time each frame starts, is that frame.
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return lo + int(random() % uint32_t(hi - lo + 1)); };
    gif::Options o;
    o.width = pick(1, 48);
    o.height = pick(1, 48);
    o.transparent = random() % 2 == 0;
    o.background = random() & 0xFFFFFF;
    std::vector<gif::Rgb> palette;
    const int colours = pick(1, o.transparent ? 255 : 256);
    for (int i = 0; i < colours; ++i) palette.push_back(gif::Rgb{uint8_t(i), uint8_t(random()), uint8_t(random())});
    const size_t n = size_t(o.width) * size_t(o.height);
    Frame frame(n, 0);
    if (!o.transparent)
      for (uint32_t& p : frame) p = 0xFF000000u | uint32_t(palette[0].r) << 16 | uint32_t(palette[0].g) << 8 | palette[0].b;
    std::vector<Frame> frames;
    std::vector<int> delays;
    const int count = pick(1, 12);
    gif::MemoryOutput out;
    gif::Encoder encoder(o, palette, out);
    for (int f = 0; f < count; ++f) {
      for (int r = pick(0, 3); r > 0; --r) {
        const int x0 = pick(0, o.width - 1), y0 = pick(0, o.height - 1);
        const int x1 = pick(x0 + 1, o.width), y1 = pick(y0 + 1, o.height);
        const gif::Rgb& c = palette[size_t(pick(0, colours - 1))];
        const bool empty = o.transparent && random() % 3 == 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x)
            frame[size_t(y) * size_t(o.width) + size_t(x)] =
                empty ? uint32_t(random() % 0x7F) << 24 : 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
      }
      frames.push_back(frame);
      delays.push_back(pick(2, 9));
      encoder.AddFrame(frame.data(), delays.back());
    }
    encoder.Finish();
    giftest::Gif gif;
    std::vector<std::vector<uint32_t>> shown;
    std::string error;
    REQUIRE(giftest::DecodeAll(out.bytes, gif, shown, error));
    std::vector<long> starts;
    long t = 0;
    for (const giftest::FrameInfo& f : gif.frames) starts.push_back(t), t += f.delay;
    long start = 0, total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      size_t k = 0;
      while (k + 1 < starts.size() && starts[k + 1] <= start) ++k;
      size_t wrong = 0;
      for (size_t p = 0; p < n; ++p) wrong += shown[k][p] != Expected(frames[i][p], o);
      if (wrong) testkit::note("seed " + std::to_string(seed) + ", frame " + std::to_string(i) + ": " + std::to_string(wrong) + " pixels wrong");
      CHECK_EQ(wrong, size_t(0));
      start += delays[i];
    }
    for (const giftest::FrameInfo& f : gif.frames) total += f.delay;
    CHECK_EQ(total, start);
  }
}

TEST_CASE("frame delays: each frame ends at the hundredth nearest its end, none shorter than 2") {
  struct Case {
    double fps;
    int count;
    std::vector<uint16_t> expect;
  };
  const Case cases[] = {
      {24, 12, {4, 4, 5, 4, 4, 4, 4, 4, 5, 4, 4, 4}},
      {25, 4, {4, 4, 4, 4}},
      {30, 6, {3, 4, 3, 3, 4, 3}},
      {60, 6, {2, 0, 3, 2, 0, 3}},      // 1.67 hundredths a frame: every third is merged
      {12.5, 3, {8, 8, 8}},
      {1, 2, {100, 100}},
      {24, 1, {4}},
      {200, 1, {2}},  // shorter than 2: shown for 2
      {24, 0, {}},
  };
  for (const Case& k : cases) {
    std::vector<uint16_t> got = gif::FrameDelays(k.fps, k.count);
    testkit::note(std::to_string(k.fps) + " fps, " + std::to_string(k.count) + " frames");
    REQUIRE_EQ(got.size(), size_t(k.count));
    CHECK(got == k.expect);
    long total = 0;
    for (uint16_t d : got) {
      CHECK(d == 0 || d >= 2);
      total += d;
    }
    if (k.count > 0) CHECK(std::labs(total - std::lround(100.0 * k.count / k.fps)) <= 1);
  }
  // 100 fps: every other frame shown, for 2; the odd one at the end goes to the last shown.
  CHECK(gif::FrameDelays(100, 5) == (std::vector<uint16_t>{0, 2, 0, 3, 0}));
  // Every frame ends where it should, to the hundredth, over a long movie.
  std::vector<uint16_t> d = gif::FrameDelays(24, 2400);
  long end = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    end += d[i];
    if (d[i]) CHECK_EQ(end, std::lround(100.0 * double(i + 1) / 24));
  }
  // A rate so slow that every frame lasts the longest delay.
  for (double slow : {0.001, 1e-300, 1e-310})
    CHECK(gif::FrameDelays(slow, 3) == (std::vector<uint16_t>{65535, 65535, 65535}));
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    bool threw = false;
    try {
      gif::FrameDelays(bad, 3);
    } catch (const gif::EncodeError&) {
      threw = true;
    }
    CHECK(threw);
  }
}

TEST_CASE("sizes and palettes the encoder refuses, and a failing output") {
  auto refuses = [](auto fn) {
    try {
      fn();
    } catch (const gif::EncodeError&) {
      return true;
    }
    return false;
  };
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {65536, 1}, {1, 65536}}) {
    gif::Options o;
    o.width = w;
    o.height = h;
    gif::MemoryOutput out;
    CHECK(refuses([&] { gif::Encoder e(o, {}, out); }));
    CHECK(refuses([&] { gif::PaletteBuilder b(o); }));
    CHECK(refuses([&] { gif::EncoderBytes(w, h); }));
    CHECK(out.bytes.empty());
  }
  gif::Options o;
  o.width = 4;
  o.height = 4;
  o.transparent = true;
  gif::MemoryOutput out;
  std::vector<gif::Rgb> full(256);
  CHECK(refuses([&] { gif::Encoder e(o, full, out); }));  // no room for the transparent entry
  o.transparent = false;
  CHECK(!refuses([&] { gif::Encoder e(o, full, out); }));
  o.background = 0x1000000;
  CHECK(refuses([&] { gif::Encoder e(o, {}, out); }));
  o.background = 0;
  {
    gif::MemoryOutput after;
    gif::Encoder e(o, {}, after);
    e.Finish();
    Frame f(16, 0);
    CHECK(refuses([&] { e.AddFrame(f.data(), 2); }));
  }

  struct Full : gif::Output {
    size_t room;
    void Write(const uint8_t*, size_t n) override {
      if (n > room) throw std::runtime_error("disk full");
      room -= n;
    }
  };
  Full small;
  small.room = 10;
  bool threw = false;
  try {
    gif::Encoder e(o, {}, small);
    e.Finish();
  } catch (const std::runtime_error& e) {
    threw = std::string(e.what()) == "disk full";
  }
  CHECK(threw);

  // An output that fills up while frames are written: its error comes out of the
  // call that wrote, later calls are refused, and the encoder goes away cleanly.
  o.width = 200;
  o.height = 150;
  std::mt19937 random(3);
  Full medium;
  medium.room = 200000;
  gif::Encoder e(o, {gif::Rgb{0, 0, 0}, gif::Rgb{255, 255, 255}, gif::Rgb{255, 0, 0}}, medium);
  Frame noise(size_t(o.width * o.height));
  int failed_at = -1;
  for (int t = 0; t < 40 && failed_at < 0; ++t) {
    for (uint32_t& p : noise) p = 0xFF000000u | (random() % 3 == 0 ? 0xFFFFFFu : 0u);
    try {
      e.AddFrame(noise.data(), 4);
    } catch (const std::runtime_error& error) {
      CHECK_EQ(std::string(error.what()), std::string("disk full"));
      failed_at = t;
    }
  }
  CHECK(failed_at > 0);
  CHECK(refuses([&] { e.AddFrame(noise.data(), 4); }));
  CHECK(refuses([&] { e.Finish(); }));
}
