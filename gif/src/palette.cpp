// Palettes: the stage colour of a pixel, colour histograms, the quantiser that
// turns a histogram into at most 256 colours, and the animation's palette builder.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"

namespace gif {
namespace detail {

// The background is read as 0xRRGGBB, so red sits in the highest of the three bytes. Whatever lies
// above bit 23 is masked away.
StageColour::StageColour(const Options& options)
    : transparent_(options.transparent),
      bg_r_((options.background >> 16) & 255),
      bg_g_((options.background >> 8) & 255),
      bg_b_(options.background & 255) {}

// Undoes premultiplication with rounding: adding a / 2 before dividing rounds to nearest. A
// channel of 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The clamp catches pixels whose
// channel is larger than their alpha, and alpha 0 returns early because it would divide by zero.
uint32_t StageColour::Unpremultiply(uint32_t pixel, uint32_t a) const {
  if (a == 0) return 0;
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return Pack(int(un((pixel >> 16) & 255)), int(un((pixel >> 8) & 255)), int(un(pixel & 255)));
}

// The pixel is premultiplied, so its channel is added as it stands and only the background is
// scaled, by 255 - a. A channel of 64 at alpha 128 over a background of 255 gives 64 + (255 * 127
// + 127) / 255 = 64 + 127 = 191.
uint32_t StageColour::OverBackground(uint32_t pixel, uint32_t a) const {
  uint32_t rest = 255 - a;
  auto over = [rest](uint32_t c, uint32_t bg) { return std::min<uint32_t>(255, c + (bg * rest + 127) / 255); };
  return Pack(int(over((pixel >> 16) & 255, bg_r_)), int(over((pixel >> 8) & 255, bg_g_)),
              int(over(pixel & 255, bg_b_)));
}

// The top `bits` of each channel choose the cell, and the low bits that remain are summed inside
// it. With 6 bits the shift is 2, the mask 3, and there are 2^18 cells.
Histogram::Histogram(int bits)
    : bits_(bits), shift_(8 - bits), offset_mask_((1u << (8 - bits)) - 1), cells_(size_t(1) << (3 * bits)) {}

// Counts an Entry for each cell as well, the worst case for Entries, where every cell is occupied.
size_t Histogram::Bytes(int bits) { return (size_t(1) << (3 * bits)) * (sizeof(Cell) + sizeof(Entry)); }

void Histogram::Clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  total_ = 0;
}

// Makes room before a frame is counted, by halving every cell's count until the frame fits under
// the limit. Older frames thereby lose weight against newer ones, but no colour vanishes.
void Histogram::Reserve(uint64_t pixels) {
  // Sums of offsets grow by at most offset_mask_ a count; keep them below 2^32.
  const uint64_t limit = std::numeric_limits<uint32_t>::max() / (offset_mask_ + 1);
  while (total_ + pixels > limit && total_ > 0) {
    // Remembered to detect a pass that changes nothing: cells with a count of 1 round back up to
    // 1, and the loop would otherwise never end.
    const uint64_t before = total_;
    total_ = 0;
    for (Cell& c : cells_) {
      if (c.n == 0) continue;
      uint32_t n = (c.n + 1) / 2;  // a colour that was there stays
      // The offset sums shrink in proportion so the cell's mean stays about the same: count 5 with
      // sum 7 becomes count 3 with sum 7 * 3 / 5 = 4. The product needs 64 bits, and c.n must keep
      // its old value until all three sums are scaled.
      c.dr = uint32_t(uint64_t(c.dr) * n / c.n);
      c.dg = uint32_t(uint64_t(c.dg) * n / c.n);
      c.db = uint32_t(uint64_t(c.db) * n / c.n);
      c.n = n;
      total_ += n;
    }
    // One frame near the limit or beyond: its counts saturate in Add.
    if (pixels > limit || total_ == before) break;
  }
}

void Histogram::Add(uint32_t rgb, uint32_t count) {
  Cell& c = cells_[CellOf(rgb)];
  // The count is subtracted from the limit because c.n + count could wrap. This relies on count
  // not exceeding the limit itself; AddFrame passes runs of at most 65535. A run that does not fit
  // is dropped whole and left out of total_ too.
  if (c.n > std::numeric_limits<uint32_t>::max() / (offset_mask_ + 1) - count) return;  // saturated
  c.n += count;
  c.dr += (uint32_t(Red(rgb)) & offset_mask_) * count;
  c.dg += (uint32_t(Green(rgb)) & offset_mask_) * count;
  c.db += (uint32_t(Blue(rgb)) & offset_mask_) * count;
  total_ += count;
}

// Turns each occupied cell into one weighted colour, the mean of what fell into it rather than the
// cell's corner. Counting first lets the vector be reserved at its final size, so it never
// regrows.
std::vector<Histogram::Entry> Histogram::Entries() const {
  std::vector<Entry> out;
  out.reserve(size_t(std::count_if(cells_.begin(), cells_.end(), [](const Cell& c) { return c.n != 0; })));
  const size_t side = size_t(1) << bits_;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& c = cells_[i];
    if (c.n == 0) continue;
    // Takes the cell index apart again: red in the top bits, green in the middle, blue lowest,
    // each shifted back to the lowest level of its cell.
    const int r = int((i >> (2 * bits_)) << shift_), g = int(((i >> bits_) & (side - 1)) << shift_),
              b = int((i & (side - 1)) << shift_);
    // Rounds the mean offset to nearest. Levels 102 and 103 in the cell starting at 100 have
    // offset sum 5, so the mean is 100 + (5 + 1) / 2 = 103.
    auto mean = [&](int base, uint32_t sum) { return base + int((sum + c.n / 2) / c.n); };
    out.push_back({Pack(mean(r, c.dr), mean(g, c.dg), mean(b, c.db)), float(c.n)});
  }
  return out;
}

namespace {

// A colour as three doubles, for the sums of the quantiser.
struct Sums {
  // Total weight, weighted channel sums, and the weighted sum of squared lengths. All are
  // additive, so one part's sums can be had by subtracting the other part's from the whole.
  double w = 0, r = 0, g = 0, b = 0, sq = 0;
  void Add(const Histogram::Entry& e) {
    const double er = Red(e.rgb), eg = Green(e.rgb), eb = Blue(e.rgb), ew = e.weight;
    w += ew;
    r += ew * er;
    g += ew * eg;
    b += ew * eb;
    sq += ew * (er * er + eg * eg + eb * eb);
  }
  Sums operator-(const Sums& o) const { return {w - o.w, r - o.r, g - o.g, b - o.b, sq - o.sq}; }
  // The weighted squared distance of the colours to their mean, found without a second pass. Reds
  // 0 and 10 of weight 1 give 100 - 10 * 10 / 2 = 50, which is 25 + 25. Rounding can push the
  // difference slightly below zero, hence the max.
  double Error() const { return w > 0 ? std::max(0.0, sq - (r * r + g * g + b * b) / w) : 0; }
};

// A half-open range of the shared entries vector. Boxes never overlap and together cover it, so
// sorting inside one leaves the others valid.
struct Box {
  size_t begin, end;
  Sums sums;
  double error;
};

Box MakeBox(const std::vector<Histogram::Entry>& e, size_t begin, size_t end) {
  Box box{begin, end, {}, 0};
  for (size_t i = begin; i < end; ++i) box.sums.Add(e[i]);
  // A single entry gets exactly 0, since a rounding residue could make Quantise choose a box that
  // cannot be split.
  box.error = end - begin > 1 ? box.sums.Error() : 0;
  return box;
}

// Splits `box` where the two halves' squared error is least, along the channel of
// largest spread; false when it cannot be split.
bool Split(std::vector<Histogram::Entry>& e, const Box& box, Box& left, Box& right) {
  if (box.end - box.begin < 2) return false;
  double var[3] = {0, 0, 0}, mean[3] = {box.sums.r / box.sums.w, box.sums.g / box.sums.w, box.sums.b / box.sums.w};
  for (size_t i = box.begin; i < box.end; ++i) {
    double d[3] = {Red(e[i].rgb) - mean[0], Green(e[i].rgb) - mean[1], Blue(e[i].rgb) - mean[2]};
    for (int c = 0; c < 3; ++c) var[c] += double(e[i].weight) * d[c] * d[c];
  }
  int axis = var[0] >= var[1] && var[0] >= var[2] ? 0 : var[1] >= var[2] ? 1 : 2;
  auto channel = [axis](uint32_t rgb) { return axis == 0 ? Red(rgb) : axis == 1 ? Green(rgb) : Blue(rgb); };
  // Reorders this box's range only. Once sorted, every candidate split is a prefix against the
  // rest.
  std::sort(e.begin() + std::ptrdiff_t(box.begin), e.begin() + std::ptrdiff_t(box.end),
            [&](const Histogram::Entry& a, const Histogram::Entry& b) { return channel(a.rgb) < channel(b.rgb); });
  Sums prefix;
  double best = std::numeric_limits<double>::max();
  size_t at = 0;
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    prefix.Add(e[i]);
    if (channel(e[i].rgb) == channel(e[i + 1].rgb)) continue;  // split between different values only
    // The right half comes from subtraction, so all split points are tried in one pass over the
    // range.
    double err = prefix.Error() + (box.sums - prefix).Error();
    if (err < best) best = err, at = i + 1;
  }
  // A real split is at least 1, so 0 means no two neighbours differed along the axis.
  if (at == 0) return false;
  left = MakeBox(e, box.begin, at);
  right = MakeBox(e, at, box.end);
  return true;
}

// The nearest of `centres` (sorted by green) to a colour.
struct Centre {
  double r, g, b;
};

// Searches outwards from the green position and stops on each side once green alone is as far as
// the best found. Needs at least one centre, and the order by green must hold.
size_t NearestCentre(const std::vector<Centre>& c, double r, double g, double b) {
  size_t mid = size_t(std::lower_bound(c.begin(), c.end(), g, [](const Centre& x, double v) { return x.g < v; }) -
                      c.begin());
  double best = std::numeric_limits<double>::max();
  size_t found = std::min(mid, c.size() - 1);
  auto test = [&](size_t i) {
    double dg = c[i].g - g;
    if (dg * dg >= best) return false;
    double dr = c[i].r - r, db = c[i].b - b, d = dr * dr + dg * dg + db * db;
    if (d < best) best = d, found = i;
    return true;
  };
  for (size_t i = mid; i < c.size() && test(i); ++i) {
  }
  for (size_t i = mid; i-- > 0 && test(i);) {
  }
  return found;
}

}  // namespace

// Repeatedly splits the box with the largest error, then refines the means. The result may hold
// fewer colours than asked for, and none when there are no entries or max_colours is not positive.
std::vector<Rgb> Quantise(std::vector<Histogram::Entry> entries, int max_colours) {
  if (entries.empty() || max_colours <= 0) return {};
  std::vector<Box> boxes{MakeBox(entries, 0, entries.size())};
  while (int(boxes.size()) < max_colours) {
    size_t worst = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].error > boxes[worst].error) worst = i;
    if (boxes[worst].error <= 0) break;
    Box left, right;
    if (!Split(entries, boxes[worst], left, right)) {
      // Clearing the error keeps this box as a colour but stops it from being picked again, which
      // would loop forever.
      boxes[worst].error = 0;
      continue;
    }
    boxes[worst] = left;
    boxes.push_back(right);
  }
  std::vector<Centre> centres;
  for (const Box& b : boxes) centres.push_back({b.sums.r / b.sums.w, b.sums.g / b.sums.w, b.sums.b / b.sums.w});

  // k-means over the entries, a few passes: each centre moves to the mean of what is
  // nearest to it.
  for (int pass = 0; pass < 6; ++pass) {
    // Sorted again on each pass because the moves of the previous one may have broken the green
    // order that NearestCentre depends on.
    std::sort(centres.begin(), centres.end(), [](const Centre& a, const Centre& b) { return a.g < b.g; });
    std::vector<Sums> sums(centres.size());
    for (const auto& e : entries) sums[NearestCentre(centres, Red(e.rgb), Green(e.rgb), Blue(e.rgb))].Add(e);
    bool moved = false;
    for (size_t i = 0; i < centres.size(); ++i) {
      // A centre that attracted no entry stays where it is; its mean would divide by zero.
      if (sums[i].w <= 0) continue;
      Centre c{sums[i].r / sums[i].w, sums[i].g / sums[i].w, sums[i].b / sums[i].w};
      if (std::fabs(c.r - centres[i].r) + std::fabs(c.g - centres[i].g) + std::fabs(c.b - centres[i].b) > 0.1)
        moved = true;
      centres[i] = c;
    }
    if (!moved) break;
  }
  std::vector<Rgb> out;
  for (const Centre& c : centres) {
    auto level = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    Rgb rgb{level(c.r), level(c.g), level(c.b)};
    // Centres that differ by fractions can round to the same colour, which is kept once.
    if (std::find(out.begin(), out.end(), rgb) == out.end()) out.push_back(rgb);
  }
  return out;
}

ColourMap::ColourMap(const std::vector<Rgb>& colours, const StageColour& stage, Key key)
    : stage_(stage), key_(key), keys_(size_t(1) << kCacheBits, 0), answers_(size_t(1) << kCacheBits) {
  // Stops at 256 colours because an answer stores its index in a uint8_t.
  for (size_t i = 0; i < colours.size() && i < 256; ++i) {
    colours_.push_back(Pack(colours[i]));
    by_green_.push_back({colours[i].g, colours[i].r, colours[i].b, int(i)});
  }
  // Sorting loses the palette order, so each entry carries its original index. Both lists must be
  // ready before the first Fill, which searches them.
  std::sort(by_green_.begin(), by_green_.end(), [](const Entry& a, const Entry& b) { return a.g < b.g; });
  // Every slot starts as the answer for key 0.
  Fill(0, 0);
  // keys_ starts as all zeros, so every slot already claims key 0 and must hold its answer.
  std::fill(answers_.begin(), answers_.end(), answers_[0]);
}

size_t ColourMap::Bytes() {
  return (size_t(1) << kCacheBits) * (sizeof(uint32_t) + sizeof(Answer)) + 256 * (sizeof(uint32_t) + sizeof(Entry));
}

// Returns the index in the caller's palette order, or 0 without colours. On equal distance the
// first one met wins, and the side of equal or higher green is walked first.
int ColourMap::Nearest(uint32_t rgb) const {
  if (by_green_.empty()) return 0;
  const int r = Red(rgb), g = Green(rgb), b = Blue(rgb);
  size_t mid = size_t(std::lower_bound(by_green_.begin(), by_green_.end(), g,
                                       [](const Entry& e, int v) { return e.g < v; }) -
                      by_green_.begin());
  int best = std::numeric_limits<int>::max(), found = by_green_[std::min(mid, by_green_.size() - 1)].index;
  // Outwards from the nearest green on both sides, each side until its green alone
  // is farther than the best found.
  for (size_t i = mid; i < by_green_.size(); ++i) {
    const Entry& e = by_green_[i];
    int dg = e.g - g;
    if (dg * dg >= best) break;
    int d = (e.r - r) * (e.r - r) + dg * dg + (e.b - b) * (e.b - b);
    if (d < best) best = d, found = e.index;
  }
  for (size_t i = mid; i-- > 0;) {
    const Entry& e = by_green_[i];
    int dg = e.g - g;
    if (dg * dg >= best) break;
    int d = (e.r - r) * (e.r - r) + dg * dg + (e.b - b) * (e.b - b);
    if (d < best) best = d, found = e.index;
  }
  return found;
}

void ColourMap::Fill(size_t slot, uint32_t key) {
  // The key is either a raw input pixel, which still has to pass through the stage, or a colour
  // already. The slot remembers the key as given, not the resulting colour.
  uint32_t rgb = key_ == ByPixel ? stage_(key) & 0xFFFFFFu : key & 0xFFFFFFu;
  int index = Nearest(rgb);
  keys_[slot] = key;
  // Without colours there is nothing to measure against, so the distance is recorded as 0.
  answers_[slot] = {rgb, colours_.empty() ? 0u : uint32_t(Distance(rgb, colours_[size_t(index)])), uint8_t(index)};
}

}  // namespace detail

// Cells of 4 x 4 x 4 levels: flat colours a few levels apart stay apart.
constexpr int kPaletteCellBits = 6;

struct PaletteBuilder::Impl {
  Options options;
  detail::StageColour stage;
  detail::Histogram histogram;
  explicit Impl(const Options& o) : options(o), stage(o), histogram(kPaletteCellBits) {}
};

PaletteBuilder::PaletteBuilder(const Options& options) {
  if (options.width < 1 || options.width > kMaxSide || options.height < 1 || options.height > kMaxSide)
    throw EncodeError("the picture's width and height must be 1 to 65535 pixels");
  impl_ = std::make_unique<Impl>(options);
}

// Defined here because destroying impl_ needs the complete Impl.
PaletteBuilder::~PaletteBuilder() = default;

// Reads width * height pixels row after row without padding. Reserve has to come before any Add,
// so that the frame's counts fit.
void PaletteBuilder::AddFrame(const uint32_t* pixels) {
  const size_t count = size_t(impl_->options.width) * size_t(impl_->options.height);
  impl_->histogram.Reserve(count);
  // Runs of one pixel value are counted at once: flat-shaded frames are mostly runs.
  size_t i = 0;
  while (i < count) {
    const uint32_t p = pixels[i];
    size_t j = i + 1;
    while (j < count && pixels[j] == p && j - i < 0xFFFF) ++j;
    // A run is capped at 65535, so 70000 equal pixels are added as 65535 and 4465. Empty pixels
    // take no palette colour and are not counted.
    if (!impl_->stage.Empty(p)) impl_->histogram.Add(impl_->stage(p), uint32_t(j - i));
    i = j;
  }
}

// Leaves the histogram untouched, so more frames can be added and the palette built again. If
// nothing was counted, a transparent stage needs no colours and an opaque one just its background.
std::vector<Rgb> PaletteBuilder::Build() const {
  if (impl_->histogram.empty()) {
    if (impl_->options.transparent) return {};
    uint32_t bg = impl_->options.background;
    return {Rgb{uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg)}};
  }
  // One below the 256 entries a table can hold, which leaves room for the transparent entry.
  return detail::Quantise(impl_->histogram.Entries(), 255);
}

// The bound does not depend on the picture's size, as the histogram has a fixed number of cells
// and frames are not kept.
size_t PaletteBuilderBytes() {
  // The histogram and its entries (their copy is moved into the quantiser), the
  // quantiser's boxes and centres, the builder itself.
  return detail::Histogram::Bytes(kPaletteCellBits) + 256 * 256 + sizeof(PaletteBuilder) + 4096;
}

}  // namespace gif
