// One frame into the file: its pixels mapped to the palette where they change what
// the picture shows, the box of those changes, and the frame's blocks.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace gif::detail {

namespace {

// A frame's own palette counts colours in cells of 8 x 8 x 8 levels.
constexpr int kLocalCellBits = 5;

// A pixel may stay as the picture shows it when that is as close to what it should
// show as the palette's nearest colour.
bool Keeps(uint32_t shown, uint32_t want, uint32_t nearest_error) {
  return shown != kEmpty && uint32_t(Distance(shown, want)) <= nearest_error;
}

// Of one row, the columns where pixels must be looked at: those that changed from
// the frame before, and those of the cleared area.
struct Row {
  int moved0 = 0, moved1 = 0, fresh0 = 0, fresh1 = 0;
  Row(const FrameJob& job, int y) {
    if (y >= job.moved_rect.y0 && y < job.moved_rect.y1) moved0 = job.moved_rect.x0, moved1 = job.moved_rect.x1;
    if (y >= job.cleared.y0 && y < job.cleared.y1) fresh0 = job.cleared.x0, fresh1 = job.cleared.x1;
  }
  bool Unchanged(const FrameJob& job, size_t i, int x) const {
    if (job.first || (x >= fresh0 && x < fresh1)) return false;
    return !(x >= moved0 && x < moved1 && job.moved[i]);
  }
};

}  // namespace

FrameWriter::FrameWriter(const Options& options, const std::vector<Rgb>& palette, int transparent_index,
                         int table_bits)
    : options_(options),
      stage_(options),
      palette_(palette),
      transparent_index_(transparent_index),
      table_bits_(table_bits),
      // The transparent entry is no colour to map to.
      map_(transparent_index >= 0 ? std::vector<Rgb>(palette.begin(), palette.begin() + transparent_index) : palette,
           stage_, options.dither == Dither::Diffuse ? ColourMap::ByColour : ColourMap::ByPixel),
      display_(size_t(options.width) * size_t(options.height), kEmpty),
      indices_(size_t(options.width) * size_t(options.height)) {}

size_t FrameWriter::Bytes(size_t pixels, size_t width) {
  // What the picture shows and the indices; the rows of diffused error; the map and
  // the coder; a frame's own palette: its histogram and map.
  return pixels * (sizeof(uint32_t) + 1) + (width + 2) * 2 * 3 * sizeof(int32_t) + 2 * ColourMap::Bytes() +
         LzwEncoder::Bytes() + Histogram::Bytes(kLocalCellBits) + 4 * 256 * sizeof(Rgb) + sizeof(FrameWriter);
}

Rect FrameWriter::MapPixels(const FrameJob& job, const Rect& r, const Table& table) {
  const int keep = table.keep;
  const std::vector<Rgb>& palette = *table.colours;
  ColourMap& map = *table.map;
  const size_t width = size_t(options_.width);
  uint8_t* out = indices_.data();
  Rect changed;
  int last = -1;  // the index written before
  for (int y = r.y0; y < r.y1; ++y) {
    const size_t row = size_t(y) * width;
    const Row span(job, y);
    int x0 = r.x1, x1 = r.x0;
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = row + size_t(x);
      const uint32_t p = job.pixels[i];
      // Empty: the picture is empty there already. Unchanged: it shows that pixel.
      if (keep >= 0 && (stage_.Empty(p) || span.Unchanged(job, i, x))) {
        *out++ = uint8_t(last = keep);
        continue;
      }
      const ColourMap::Answer a = map.Lookup(p);
      const uint32_t shown = display_[i];
      // A pixel that may stay as it is continues a run of its colour, else one of
      // the transparent index: longer strings for the LZW coder.
      if (keep >= 0 && last != a.index && Keeps(shown, a.rgb, a.error)) {
        *out++ = uint8_t(last = keep);
        continue;
      }
      *out++ = uint8_t(last = a.index);
      const uint32_t colour = Pack(palette[a.index]);
      if (colour == shown) continue;
      display_[i] = colour;
      x0 = std::min(x0, x);
      x1 = x + 1;
    }
    if (x0 < x1) changed = changed.Union(Rect{x0, y, x1, y + 1});
  }
  return changed;
}

// Floyd and Steinberg's error diffusion over the pixels that changed; pixels kept
// for being close enough pass on the error of what they show.
Rect FrameWriter::MapDiffused(const FrameJob& job, const Rect& r, const Table& table) {
  const int keep = table.keep;
  const std::vector<Rgb>& palette = *table.colours;
  ColourMap& map = *table.map;
  const size_t width = size_t(options_.width);
  const size_t span = size_t(r.width()) + 2;
  error_rows_.assign(span * 3 * 2, 0);
  int32_t* now = error_rows_.data();
  int32_t* below = now + span * 3;
  uint8_t* out = indices_.data();
  Rect changed;
  for (int y = r.y0; y < r.y1; ++y) {
    std::fill(below, below + span * 3, 0);
    const size_t row = size_t(y) * width;
    const Row cols(job, y);
    int x0 = r.x1, x1 = r.x0;
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = row + size_t(x);
      const uint32_t p = job.pixels[i];
      if (keep >= 0 && (stage_.Empty(p) || cols.Unchanged(job, i, x))) {
        *out++ = uint8_t(keep);
        continue;
      }
      const uint32_t c = stage_(p);
      int32_t* e = now + size_t(x - r.x0 + 1) * 3;
      int want[3] = {Red(c) + e[0] / 16, Green(c) + e[1] / 16, Blue(c) + e[2] / 16};
      for (int& v : want) v = std::clamp(v, 0, 255);
      const uint32_t wanted = Pack(want[0], want[1], want[2]);
      const ColourMap::Answer a = map.Lookup(wanted);
      uint32_t got = display_[i];
      if (keep >= 0 && Keeps(got, wanted, a.error)) {
        *out++ = uint8_t(keep);
      } else {
        *out++ = a.index;
        const uint32_t colour = Pack(palette[a.index]);
        if (colour != got) {
          display_[i] = got = colour;
          x0 = std::min(x0, x);
          x1 = x + 1;
        }
      }
      const int diff[3] = {want[0] - Red(got), want[1] - Green(got), want[2] - Blue(got)};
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

double FrameWriter::SampledError(const FrameJob& job, const Rect& r, ColourMap& map, size_t& count) {
  const size_t width = size_t(options_.width);
  const bool by_colour = options_.dither == Dither::Diffuse;
  double error = 0;
  count = 0;
  for (int y = r.y0; y < r.y1; y += 4) {
    const size_t row = size_t(y) * width;
    const Row span(job, y);
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = row + size_t(x);
      const uint32_t p = job.pixels[i];
      if (stage_.Empty(p) || span.Unchanged(job, i, x)) continue;
      error += map.Lookup(by_colour ? stage_(p) : p).error;
      ++count;
    }
  }
  return error;
}

bool FrameWriter::BuildLocal(const FrameJob& job, const Rect& r) {
  // Worth a look when many pixels are written, on average farther than about 8
  // levels a channel from their nearest colour.
  constexpr size_t kMinSampled = 512;
  constexpr double kPoorError = 3 * 8 * 8;
  size_t sampled = 0;
  const double global = SampledError(job, r, map_, sampled);
  if (sampled < kMinSampled || global < kPoorError * double(sampled)) return false;

  if (!local_histogram_) local_histogram_ = std::make_unique<Histogram>(kLocalCellBits);
  Histogram& histogram = *local_histogram_;
  histogram.Clear();
  histogram.Reserve(uint64_t(r.width()) * uint64_t(r.height()));
  const size_t width = size_t(options_.width);
  for (int y = r.y0; y < r.y1; ++y) {
    const size_t row = size_t(y) * width;
    const Row span(job, y);
    for (int x = r.x0; x < r.x1; ++x) {
      const size_t i = row + size_t(x);
      const uint32_t p = job.pixels[i];
      if (!stage_.Empty(p) && !span.Unchanged(job, i, x)) histogram.Add(stage_(p));
    }
  }
  local_ = Quantise(histogram.Entries(), 255);
  if (local_.empty()) return false;
  local_map_.reset();  // one at a time
  local_map_ = std::make_unique<ColourMap>(
      local_, stage_, options_.dither == Dither::Diffuse ? ColourMap::ByColour : ColourMap::ByPixel);
  size_t count = 0;
  const double own = SampledError(job, r, *local_map_, count);
  // Its own table costs up to 768 bytes: only for an error at least halved.
  if (own > global / 2) return false;
  local_.push_back(Rgb{});  // the transparent entry
  return true;
}

bool FrameWriter::Compact(size_t count) {
  const int keep = transparent_index_;
  bool used[256] = {};
  for (size_t i = 0; i < count; ++i) used[indices_[i]] = true;
  uint8_t renumber[256], back[256];
  compact_.clear();
  for (int i = 0; i < 256; ++i) {
    if (!used[i] || i == keep) continue;
    renumber[i] = uint8_t(compact_.size());
    back[compact_.size()] = uint8_t(i);
    compact_.push_back(palette_[size_t(i)]);
  }
  if (keep >= 0) {
    renumber[keep] = uint8_t(compact_.size());
    back[compact_.size()] = uint8_t(keep);
    compact_.push_back(Rgb{});
  }
  const int bits = TableBits(compact_.size());
  if (bits >= table_bits_ || compact_.empty()) return false;
  const size_t global = lzw_.Measure(indices_.data(), count, table_bits_);
  for (size_t i = 0; i < count; ++i) indices_[i] = renumber[indices_[i]];
  const size_t own = lzw_.Measure(indices_.data(), count, bits) + 3 * (size_t(1) << bits);
  if (own < global) return true;
  for (size_t i = 0; i < count; ++i) indices_[i] = back[indices_[i]];
  return false;
}

void FrameWriter::Write(const FrameJob& job, ByteSink& sink) {
  Rect r = job.rect.Union(job.dispose);
  if (r.empty()) r = {0, 0, 1, 1};
  Table table{&palette_, &map_, transparent_index_, table_bits_};
  bool own_table = false;
  if (BuildLocal(job, r)) {
    table = Table{&local_, local_map_.get(), int(local_.size()) - 1, TableBits(local_.size())};
    own_table = true;
  }
  const Rect changed = options_.dither == Dither::Diffuse ? MapDiffused(job, r, table) : MapPixels(job, r, table);
  if (job.dispose.empty() && !job.first) {
    // Only what changes the picture: the indices of that box moved to the front.
    const Rect cut = changed.empty() ? Rect{r.x0, r.y0, r.x0 + 1, r.y0 + 1} : changed;
    if (!(cut == r)) {
      uint8_t* to = indices_.data();
      for (int y = cut.y0; y < cut.y1; ++y) {
        const uint8_t* from = indices_.data() + size_t(y - r.y0) * size_t(r.width()) + size_t(cut.x0 - r.x0);
        std::memmove(to, from, size_t(cut.width()));
        to += cut.width();
      }
      r = cut;
    }
  }
  const size_t count = size_t(r.width()) * size_t(r.height());
  if (!own_table && Compact(count)) {
    table = Table{&compact_, nullptr, transparent_index_ >= 0 ? int(compact_.size()) - 1 : -1, TableBits(compact_.size())};
    own_table = true;
  }

  // Graphic control: disposal, delay, transparent index.
  const int disposal = job.dispose.empty() ? 1 : 2;
  const bool transparency = table.keep >= 0;
  const uint8_t control[] = {0x21,
                             0xF9,
                             4,
                             uint8_t((disposal << 2) | (transparency ? 1 : 0)),
                             uint8_t(job.delay & 255),
                             uint8_t(job.delay >> 8),
                             uint8_t(transparency ? table.keep : 0),
                             0};
  sink.Put(control, sizeof control);
  // Image descriptor, and the frame's own table when it has one.
  sink.Put(0x2C);
  sink.Put16(unsigned(r.x0));
  sink.Put16(unsigned(r.y0));
  sink.Put16(unsigned(r.width()));
  sink.Put16(unsigned(r.height()));
  sink.Put(own_table ? uint8_t(0x80 | (table.bits - 1)) : uint8_t(0));
  if (own_table) {
    for (size_t i = 0; i < (size_t(1) << table.bits); ++i) {
      const Rgb c = i < table.colours->size() ? (*table.colours)[i] : Rgb{};
      const uint8_t rgb[] = {c.r, c.g, c.b};
      sink.Put(rgb, 3);
    }
  }
  lzw_.Encode(indices_.data(), count, table.bits, sink);
  if (!job.dispose.empty()) {
    for (int y = r.y0; y < r.y1; ++y)
      std::fill_n(display_.begin() + std::ptrdiff_t(size_t(y) * size_t(options_.width) + size_t(r.x0)), r.width(),
                  kEmpty);
  }
}

}  // namespace gif::detail
