// The encoder: each frame compared with the one before, cut to what changed, its
// pixels mapped to the palette, written one frame behind so that it knows what the
// next frame needs it to dispose of. And the delays of a movie's frames.
#include "gif/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "internal.h"

namespace gif {

using detail::ColourMap;
using detail::StageColour;

namespace {

void CheckSize(int width, int height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
    throw EncodeError("the picture's width and height must be 1 to 65535 pixels");
  // The frames the encoder keeps are 4 bytes a pixel, two of them, plus indices.
  if (size_t(width) > std::numeric_limits<size_t>::max() / 16 / size_t(height))
    throw EncodeError("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is too large for this machine");
}

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  Rect Union(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
};

// The box of the pixels that differ between two frames: equal rows are skipped
// whole, then each differing row is searched from both ends.
Rect ChangedRect(const uint32_t* a, const uint32_t* b, int w, int h) {
  const size_t row = size_t(w) * sizeof(uint32_t);
  int y0 = 0;
  while (y0 < h && std::memcmp(a + size_t(y0) * size_t(w), b + size_t(y0) * size_t(w), row) == 0) ++y0;
  if (y0 == h) return {};
  int y1 = h;
  while (y1 > y0 && std::memcmp(a + size_t(y1 - 1) * size_t(w), b + size_t(y1 - 1) * size_t(w), row) == 0) --y1;
  int x0 = w, x1 = 0;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* pa = a + size_t(y) * size_t(w);
    const uint32_t* pb = b + size_t(y) * size_t(w);
    int l = 0;
    while (l < x0 && pa[l] == pb[l]) ++l;
    if (l == w) continue;  // an equal row between differing ones
    x0 = std::min(x0, l);
    int r = w;
    while (r > x1 && pa[r - 1] == pb[r - 1]) --r;
    x1 = std::max(x1, r);
  }
  return {x0, y0, x1, y1};
}

}  // namespace

std::vector<uint16_t> FrameDelays(double fps, int count) {
  if (!(fps > 0) || !std::isfinite(fps)) throw EncodeError("the frame rate must be above 0");
  if (count < 0) throw EncodeError("the frame count must not be negative");
  std::vector<uint16_t> delays(size_t(count), 0);
  if (count == 0) return delays;
  auto end_of = [fps](int i) { return std::llround(100.0 * (double(i) + 1) / fps); };
  long long shown_end = 0;  // where the last shown frame ends
  int last_shown = -1;
  for (int i = 0; i < count; ++i) {
    long long end = end_of(i);
    if (end - shown_end < 2) continue;  // merged into the next shown frame
    delays[size_t(i)] = uint16_t(std::min<long long>(end - shown_end, 65535));
    shown_end = end;
    last_shown = i;
  }
  const long long total = end_of(count - 1);
  if (last_shown < 0) {
    delays[size_t(count - 1)] = uint16_t(std::clamp<long long>(total, 2, 65535));
  } else if (total > shown_end) {
    // Frames at the end too short to be shown: the last shown frame takes their time.
    delays[size_t(last_shown)] = uint16_t(std::min<long long>(delays[size_t(last_shown)] + (total - shown_end), 65535));
  }
  return delays;
}

size_t EncoderBytes(int width, int height) {
  CheckSize(width, height);
  const size_t pixels = size_t(width) * size_t(height);
  auto add = [](size_t a, size_t b) { return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b; };
  auto mul = [](size_t a, size_t b) { return b != 0 && a > std::numeric_limits<size_t>::max() / b ? std::numeric_limits<size_t>::max() : a * b; };
  size_t bytes = mul(pixels, 2 * sizeof(uint32_t));                     // the previous and the pending frame
  bytes = add(bytes, mul(pixels, 2));                                  // the pending frame's indices, what moved
  bytes = add(bytes, mul(size_t(width) + 2, 2 * 3 * sizeof(int32_t)));  // two rows of diffused error
  bytes = add(bytes, ColourMap::Bytes());
  bytes = add(bytes, detail::LzwEncoder::Bytes());
  bytes = add(bytes, detail::ByteSink::kSize);
  bytes = add(bytes, sizeof(Encoder) + 4096);  // the encoder itself, its palette and small state
  return bytes;
}

struct Encoder::Impl {
  Options options;
  StageColour stage;
  detail::ByteSink sink;
  std::vector<Rgb> palette;
  int transparent_index = -1;  // -1: an opaque stage whose palette has no room for it
  int table_bits = 1;
  ColourMap map;
  detail::LzwEncoder lzw;

  size_t pixel_count;
  std::vector<uint32_t> display;  // what the picture shows: stage colours, kEmpty where empty
  std::vector<uint32_t> pending;  // the frame waiting to be written
  std::vector<uint8_t> indices;
  std::vector<uint8_t> moved;  // 1 where the pending frame differs from the one before, within moved_rect
  Rect moved_rect;
  std::vector<int32_t> error_rows;  // dithering: this row's and the next row's error, 3 a pixel

  bool have_pending = false, finished = false;
  bool pending_first = false;  // the first frame: drawn over an empty stage, written whole
  Rect pending_rect;           // what the pending frame must write
  Rect cleared;                // the area restored to the background before the pending frame
  int pending_delay = 0;
  int frames = 0;

  Impl(const Options& o, std::vector<Rgb> colours, Output& out)
      : options(o),
        stage(o),
        sink(out),
        palette(std::move(colours)),
        map(palette, stage, o.dither == Dither::Diffuse ? ColourMap::ByColour : ColourMap::ByPixel),
        pixel_count(size_t(o.width) * size_t(o.height)) {}

  int width() const { return options.width; }
  int height() const { return options.height; }

  void WriteHeader();
  // Writes the pending frame, covering at least `dispose` too when it is not empty,
  // which is then restored to the background after it. Returns the area written.
  Rect WritePending(const Rect& dispose);
  // The pending frame's indices over `r`, the picture updated to show them; returns
  // the box of the pixels that change what it shows.
  Rect MapPixels(const Rect& r);
  Rect MapDiffused(const Rect& r);
  // Whether a pixel may stay as it is shown: when what it shows is as close to what
  // it should show as the palette's nearest colour, or nearly.
  static bool Keeps(uint32_t shown, uint32_t want, uint32_t nearest_error) {
    return shown != detail::kEmpty && uint32_t(detail::Distance(shown, want)) <= nearest_error + kKeepError;
  }
  static constexpr uint32_t kKeepError = 0;

  // Of row y, the columns [x0, x1) where pixels must be looked at: changed from the
  // frame before, or in the cleared area.
  struct Row {
    int moved0, moved1, fresh0, fresh1;
  };
  Row RowOf(int y) const {
    Row r{0, 0, 0, 0};
    if (y >= moved_rect.y0 && y < moved_rect.y1) r.moved0 = moved_rect.x0, r.moved1 = moved_rect.x1;
    if (y >= cleared.y0 && y < cleared.y1) r.fresh0 = cleared.x0, r.fresh1 = cleared.x1;
    return r;
  }
  bool Unchanged(const Row& r, size_t i, int x) const {
    if (pending_first || (x >= r.fresh0 && x < r.fresh1)) return false;
    return !(x >= r.moved0 && x < r.moved1 && moved[i]);
  }
};

void Encoder::Impl::WriteHeader() {
  static const uint8_t kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
  sink.Put(kSignature, sizeof kSignature);
  sink.Put16(unsigned(width()));
  sink.Put16(unsigned(height()));
  sink.Put(uint8_t(0x80 | (7 << 4) | (table_bits - 1)));  // global table, 8-bit colour resolution
  sink.Put(uint8_t(transparent_index >= 0 ? transparent_index : 0));  // background index
  sink.Put(0);                                                        // square pixels
  const size_t entries = size_t(1) << table_bits;
  for (size_t i = 0; i < entries; ++i) {
    Rgb c = i < palette.size() ? palette[i] : Rgb{};
    sink.Put(c.r);
    sink.Put(c.g);
    sink.Put(c.b);
  }
  if (options.loop) {
    static const uint8_t kLoop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    sink.Put(kLoop, sizeof kLoop);  // loop count 0: for ever
  }
}

Rect Encoder::Impl::MapPixels(const Rect& r) {
  const int keep = transparent_index;
  uint8_t* out = indices.data();
  Rect changed;
  int last = -1;  // the index written before
  for (int y = r.y0; y < r.y1; ++y) {
    const size_t row = size_t(y) * size_t(width());
    const Row span = RowOf(y);
    int x0 = r.x1, x1 = r.x0;
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = row + size_t(x);
      const uint32_t p = pending[i];
      // Empty: the picture is empty there already. Unchanged: it shows that pixel.
      if (keep >= 0 && (stage.Empty(p) || Unchanged(span, i, x))) {
        *out++ = uint8_t(last = keep);
        continue;
      }
      const ColourMap::Answer a = map.Lookup(p);
      const uint32_t shown = display[i];
      // A pixel that may stay as it is continues a run of its colour, else one of
      // the transparent index: longer strings for the LZW coder.
      if (keep >= 0 && last != a.index && Keeps(shown, a.rgb, a.error)) {
        *out++ = uint8_t(last = keep);
        continue;
      }
      *out++ = uint8_t(last = a.index);
      const uint32_t colour = detail::Pack(palette[a.index]);
      if (colour == shown) continue;
      display[i] = colour;
      x0 = std::min(x0, x);
      x1 = x + 1;
    }
    if (x0 < x1) changed = changed.Union(Rect{x0, y, x1, y + 1});
  }
  return changed;
}

// Floyd and Steinberg's error diffusion over the pixels that changed; pixels kept
// for being close enough pass on the error of what they show.
Rect Encoder::Impl::MapDiffused(const Rect& r) {
  const int keep = transparent_index;
  const size_t span = size_t(r.width()) + 2;
  error_rows.assign(span * 3 * 2, 0);
  int32_t* now = error_rows.data();
  int32_t* below = now + span * 3;
  uint8_t* out = indices.data();
  Rect changed;
  for (int y = r.y0; y < r.y1; ++y) {
    std::fill(below, below + span * 3, 0);
    const size_t row = size_t(y) * size_t(width());
    const Row span = RowOf(y);
    int x0 = r.x1, x1 = r.x0;
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = row + size_t(x);
      const uint32_t p = pending[i];
      if (keep >= 0 && (stage.Empty(p) || Unchanged(span, i, x))) {
        *out++ = uint8_t(keep);
        continue;
      }
      const uint32_t c = stage(p);
      int32_t* e = now + size_t(x - r.x0 + 1) * 3;
      int want[3] = {detail::Red(c) + e[0] / 16, detail::Green(c) + e[1] / 16, detail::Blue(c) + e[2] / 16};
      for (int& v : want) v = std::clamp(v, 0, 255);
      const uint32_t wanted = detail::Pack(want[0], want[1], want[2]);
      const ColourMap::Answer a = map.Lookup(wanted);
      uint32_t got = display[i];
      if (keep >= 0 && Keeps(got, wanted, a.error)) {
        *out++ = uint8_t(keep);
      } else {
        *out++ = a.index;
        got = display[i] = detail::Pack(palette[a.index]);
        x0 = std::min(x0, x);
        x1 = x + 1;
      }
      const int diff[3] = {want[0] - detail::Red(got), want[1] - detail::Green(got), want[2] - detail::Blue(got)};
      int32_t* b = below + size_t(x - r.x0 + 1) * 3;
      for (int k = 0; k < 3; ++k) {
        e[3 + k] += diff[k] * 7;
        b[-3 + k] += diff[k] * 3;
        b[k] += diff[k] * 5;
        b[3 + k] += diff[k];
      }
    }
    if (x0 < x1) changed = changed.Union(Rect{x0, y, x1, y + 1});
    std::swap(now, below);
  }
  return changed;
}

Rect Encoder::Impl::WritePending(const Rect& dispose) {
  Rect r = pending_rect.Union(dispose);
  if (r.empty()) r = {0, 0, 1, 1};
  const Rect changed = options.dither == Dither::Diffuse ? MapDiffused(r) : MapPixels(r);
  if (dispose.empty() && !pending_first) {
    // Only what changes the picture: the indices of that box moved to the front.
    const Rect cut = changed.empty() ? Rect{r.x0, r.y0, r.x0 + 1, r.y0 + 1} : changed;
    if (cut.x0 != r.x0 || cut.y0 != r.y0 || cut.x1 != r.x1 || cut.y1 != r.y1) {
      uint8_t* to = indices.data();
      for (int y = cut.y0; y < cut.y1; ++y) {
        const uint8_t* from = indices.data() + size_t(y - r.y0) * size_t(r.width()) + size_t(cut.x0 - r.x0);
        std::memmove(to, from, size_t(cut.width()));
        to += cut.width();
      }
      r = cut;
    }
  }
  const size_t count = size_t(r.width()) * size_t(r.height());

  // Graphic control: disposal, delay, transparent index.
  const int disposal = dispose.empty() ? 1 : 2;
  sink.Put(0x21);
  sink.Put(0xF9);
  sink.Put(4);
  sink.Put(uint8_t((disposal << 2) | (transparent_index >= 0 ? 1 : 0)));
  sink.Put16(unsigned(pending_delay));
  sink.Put(uint8_t(transparent_index >= 0 ? transparent_index : 0));
  sink.Put(0);
  // Image descriptor, no local table.
  sink.Put(0x2C);
  sink.Put16(unsigned(r.x0));
  sink.Put16(unsigned(r.y0));
  sink.Put16(unsigned(r.width()));
  sink.Put16(unsigned(r.height()));
  sink.Put(0);
  lzw.Encode(indices.data(), count, table_bits, sink);
  ++frames;
  if (!dispose.empty()) {
    for (int y = r.y0; y < r.y1; ++y)
      std::fill_n(display.begin() + std::ptrdiff_t(size_t(y) * size_t(width()) + size_t(r.x0)), r.width(), detail::kEmpty);
  }
  return r;
}

Encoder::Encoder(const Options& options, const std::vector<Rgb>& palette, Output& out) {
  CheckSize(options.width, options.height);
  if (options.background > 0xFFFFFFu) throw EncodeError("the background colour must be 0xRRGGBB");
  if (options.dither != Dither::None && options.dither != Dither::Diffuse) throw EncodeError("unknown dithering");
  std::vector<Rgb> colours = palette;
  const size_t room = options.transparent ? 255 : 256;
  if (colours.size() > room)
    throw EncodeError("a palette of " + std::to_string(colours.size()) + " colours; at most " + std::to_string(room) +
                      (options.transparent ? " on a transparent stage" : ""));
  if (colours.empty()) {
    uint32_t bg = options.transparent ? 0 : options.background;
    colours.push_back(Rgb{uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg)});
  }
  const size_t colour_count = colours.size();
  impl_ = std::make_unique<Impl>(options, std::move(colours), out);
  Impl& m = *impl_;
  // The transparent entry follows the colours: the empty stage on a transparent
  // stage, pixels that stay as they are on either.
  if (colour_count < 256) {
    m.transparent_index = int(colour_count);
    m.palette.push_back(Rgb{});
  }
  m.table_bits = detail::TableBits(m.palette.size());
  m.display.assign(m.pixel_count, detail::kEmpty);
  m.pending.assign(m.pixel_count, 0);
  m.indices.assign(m.pixel_count, 0);
  m.moved.assign(m.pixel_count, 0);
  m.WriteHeader();
}

Encoder::~Encoder() = default;

void Encoder::AddFrame(const uint32_t* pixels, int delay) {
  Impl& m = *impl_;
  if (m.finished) throw EncodeError("a frame after the last");
  delay = std::clamp(delay, 2, 65535);
  const int w = m.width(), h = m.height();
  if (!m.have_pending) {
    std::memcpy(m.pending.data(), pixels, m.pixel_count * sizeof(uint32_t));
    m.have_pending = true;
    m.pending_first = true;
    m.pending_rect = {0, 0, w, h};
    m.cleared = {};
    m.pending_delay = delay;
    return;
  }
  const Rect changed = ChangedRect(m.pending.data(), pixels, w, h);
  if (changed.empty() && m.pending_delay + delay <= 65535) {
    m.pending_delay += delay;  // nothing to show: the frame before lasts longer
    return;
  }
  // What the pending frame must clear: pixels it covers that this frame leaves empty.
  Rect dispose;
  if (m.stage.transparent()) {
    for (int y = changed.y0; y < changed.y1; ++y) {
      const size_t row = size_t(y) * size_t(w);
      int x0 = w, x1 = -1;
      for (int x = changed.x0; x < changed.x1; ++x)
        if (!m.stage.Empty(m.pending[row + size_t(x)]) && m.stage.Empty(pixels[row + size_t(x)])) x0 = std::min(x0, x), x1 = x;
      if (x1 >= 0) dispose = dispose.Union(Rect{x0, y, x1 + 1, y + 1});
    }
  }
  const Rect written = m.WritePending(dispose);
  // Which pixels of the new frame differ from the frame before it.
  for (int y = changed.y0; y < changed.y1; ++y) {
    const size_t row = size_t(y) * size_t(w);
    for (int x = changed.x0; x < changed.x1; ++x) m.moved[row + size_t(x)] = m.pending[row + size_t(x)] != pixels[row + size_t(x)];
  }
  m.moved_rect = changed;
  std::memcpy(m.pending.data(), pixels, m.pixel_count * sizeof(uint32_t));
  m.pending_first = false;
  m.pending_delay = delay;
  m.cleared = dispose.empty() ? Rect{} : written;
  // What the new frame must write: what changed and what it shows in the cleared area.
  Rect need = changed;
  for (int y = m.cleared.y0; y < m.cleared.y1; ++y) {
    const size_t row = size_t(y) * size_t(w);
    int x0 = w, x1 = -1;
    for (int x = m.cleared.x0; x < m.cleared.x1; ++x)
      if (!m.stage.Empty(pixels[row + size_t(x)])) x0 = std::min(x0, x), x1 = x;
    if (x1 >= 0) need = need.Union(Rect{x0, y, x1 + 1, y + 1});
  }
  m.pending_rect = need.empty() ? Rect{0, 0, 1, 1} : need;
}

void Encoder::Finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  if (!m.have_pending) {
    m.have_pending = true;
    m.pending_first = true;
    m.pending_rect = {0, 0, m.width(), m.height()};
    m.pending_delay = 2;
  }
  // On a transparent stage the last frame clears what it shows, so that a decoder
  // that does not empty the stage when the loop starts again shows no trails.
  Rect dispose;
  if (m.stage.transparent() && m.options.loop) {
    for (int y = 0; y < m.height(); ++y) {
      const size_t row = size_t(y) * size_t(m.width());
      int x0 = m.width(), x1 = -1;
      for (int x = 0; x < m.width(); ++x)
        if (!m.stage.Empty(m.pending[row + size_t(x)])) x0 = std::min(x0, x), x1 = x;
      if (x1 >= 0) dispose = dispose.Union(Rect{x0, y, x1 + 1, y + 1});
    }
  }
  m.WritePending(dispose);
  m.sink.Put(0x3B);
  m.sink.Flush();
  m.finished = true;
}

int Encoder::frames_written() const { return impl_->frames; }
uint64_t Encoder::bytes_written() const { return impl_->sink.written(); }

}  // namespace gif
