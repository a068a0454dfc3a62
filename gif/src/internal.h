// The encoder's parts, shared by its source files: the colour a pixel has on the
// stage, the histogram and quantiser behind every palette, the nearest-colour map
// with its cache, and the LZW coder with its byte sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/encoder.h"

namespace gif::detail {

// The stage value of a pixel less than half covered on a transparent stage; other
// stage values are 0x00RRGGBB.
constexpr uint32_t kEmpty = 0x01000000u;

// What a premultiplied pixel looks like on the stage of `options`.
class StageColour {
 public:
  explicit StageColour(const Options& options);
  bool transparent() const { return transparent_; }
  // True when the pixel becomes the transparent entry.
  bool Empty(uint32_t pixel) const { return transparent_ && (pixel >> 24) < 128; }
  uint32_t operator()(uint32_t pixel) const {
    uint32_t a = pixel >> 24;
    if (a == 255) return pixel & 0xFFFFFFu;
    return transparent_ ? Unpremultiply(pixel, a) : OverBackground(pixel, a);
  }

 private:
  uint32_t Unpremultiply(uint32_t pixel, uint32_t a) const;
  uint32_t OverBackground(uint32_t pixel, uint32_t a) const;
  bool transparent_;
  uint32_t bg_r_, bg_g_, bg_b_;
};

inline int Red(uint32_t c) { return int((c >> 16) & 255); }
inline int Green(uint32_t c) { return int((c >> 8) & 255); }
inline int Blue(uint32_t c) { return int(c & 255); }
inline uint32_t Pack(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
inline uint32_t Pack(const Rgb& c) { return Pack(c.r, c.g, c.b); }

inline int Distance(uint32_t a, uint32_t b) {
  int dr = Red(a) - Red(b), dg = Green(a) - Green(b), db = Blue(a) - Blue(b);
  return dr * dr + dg * dg + db * db;
}

// Colour counts in cells of 2^(8 - bits) levels a side, each with the mean of what
// fell in it.
class Histogram {
 public:
  explicit Histogram(int bits);
  void Add(uint32_t rgb, uint32_t count = 1);
  // Makes room for `pixels` more counts, halving every count when they could overflow.
  void Reserve(uint64_t pixels);
  bool empty() const { return total_ == 0; }

  struct Entry {
    uint32_t rgb;  // the cell's mean
    float weight;  // its count
  };
  std::vector<Entry> Entries() const;
  void Clear();

  // What a histogram of `bits` holds, with its entries.
  static size_t Bytes(int bits);

 private:
  int bits_, shift_;
  uint32_t offset_mask_;
  size_t CellOf(uint32_t rgb) const {
    return (size_t(Red(rgb) >> shift_) << (2 * bits_)) | (size_t(Green(rgb) >> shift_) << bits_) |
           size_t(Blue(rgb) >> shift_);
  }
  struct Cell {
    uint32_t n = 0, dr = 0, dg = 0, db = 0;  // count, sums of the offsets within the cell
  };
  std::vector<Cell> cells_;
  uint64_t total_ = 0;
};

// At most `max_colours` colours that serve the entries well: splits of the box of
// largest squared error where it lowers that error most, then a few passes of
// k-means, all weighted by the entries' counts.
std::vector<Rgb> Quantise(std::vector<Histogram::Entry> entries, int max_colours);

// The nearest of a palette's colours to any colour (squared RGB distance), through a
// cache keyed by the value looked up: a premultiplied pixel (ByPixel) or a stage
// colour (ByColour, for dithering). The cache also keeps each answer's error.
class ColourMap {
 public:
  enum Key { ByPixel, ByColour };
  ColourMap(const std::vector<Rgb>& colours, const StageColour& stage, Key key);

  struct Answer {
    uint32_t rgb;    // the colour the key stands for
    uint32_t error;  // its squared distance to the nearest
    uint8_t index;   // the nearest
  };
  Answer Lookup(uint32_t key) {
    size_t slot = (key * 0x9E3779B1u) >> (32 - kCacheBits);
    if (keys_[slot] != key) Fill(slot, key);
    return answers_[slot];
  }
  int Nearest(uint32_t rgb) const;
  size_t size() const { return colours_.size(); }

  static constexpr int kCacheBits = 16;
  static size_t Bytes();  // what one map holds, at most

 private:
  void Fill(size_t slot, uint32_t key);
  struct Entry {
    int g, r, b, index;
  };
  std::vector<uint32_t> colours_;
  std::vector<Entry> by_green_;  // the colours sorted by green, for a search that stops early
  StageColour stage_;
  Key key_;
  std::vector<uint32_t> keys_;
  std::vector<Answer> answers_;
};

// Bytes on their way to the Output, written in large pieces.
class ByteSink {
 public:
  explicit ByteSink(Output& out) : out_(out) { buffer_.reserve(kSize); }
  void Put(uint8_t b) {
    buffer_.push_back(b);
    if (buffer_.size() >= kSize) Flush();
  }
  void Put(const uint8_t* data, size_t n) {
    buffer_.insert(buffer_.end(), data, data + n);
    if (buffer_.size() >= kSize) Flush();
  }
  void Put16(unsigned v) {
    Put(uint8_t(v & 255));
    Put(uint8_t(v >> 8));
  }
  void Flush();
  uint64_t written() const { return written_ + buffer_.size(); }

  static constexpr size_t kSize = 64 * 1024;

 private:
  Output& out_;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
};

// GIF's LZW: variable-width codes from min_code_size + 1 up to 12 bits, a clear
// code whenever the table is full, the data in sub-blocks of at most 255 bytes.
class LzwEncoder {
 public:
  LzwEncoder();
  // Writes the minimum code size, the sub-blocks and the block terminator. Every
  // index is below 2^min_code_size.
  void Encode(const uint8_t* indices, size_t count, int min_code_size, ByteSink& sink);
  // The size Encode would write, without writing.
  size_t Measure(const uint8_t* indices, size_t count, int min_code_size);

  static constexpr int kTableBits = 14;
  static constexpr size_t kTableSize = size_t(1) << kTableBits;
  static size_t Bytes() { return (kTableSize + 4096) * sizeof(uint32_t) + 256; }

 private:
  template <typename Emit>
  void Run(const uint8_t* indices, size_t count, int min_code_size, Emit& emit);
  std::vector<uint32_t> table_;   // (prefix << 8 | byte) << 12 | code, or ~0 when free
  std::vector<uint32_t> recent_;  // by prefix: byte << 12 | code of its last string, or ~0
};

// The table size field and minimum code size for a table of `entries` colours.
int TableBits(size_t entries);  // 1 .. 8: the table holds 2^bits entries

}  // namespace gif::detail

namespace gif::detail {

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  Rect Union(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {x0 < o.x0 ? x0 : o.x0, y0 < o.y0 ? y0 : o.y0, x1 > o.x1 ? x1 : o.x1, y1 > o.y1 ? y1 : o.y1};
  }
  bool operator==(const Rect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// One frame to write, as the encoder hands it over once it knows the next frame.
struct FrameJob {
  const uint32_t* pixels = nullptr;  // the whole frame
  const uint8_t* moved = nullptr;    // 1 where it differs from the frame before, within moved_rect
  Rect moved_rect;
  Rect cleared;   // restored to the background before it: written whole where not empty
  Rect rect;      // what it must write at least
  Rect dispose;   // restored to the background after it (empty: nothing)
  int delay = 2;
  bool first = false;  // drawn over an empty picture, written whole
};

// Writes frames: their pixels mapped to the palette where they change what the
// picture shows (what it shows is kept here), cut to that box, then the graphic
// control, the image descriptor and the LZW data.
class FrameWriter {
 public:
  FrameWriter(const Options& options, const std::vector<Rgb>& palette, int transparent_index, int table_bits);
  void Write(const FrameJob& job, ByteSink& sink);

  // What a writer holds for frames of `pixels` pixels, `width` wide.
  static size_t Bytes(size_t pixels, size_t width);

 private:
  // A palette the frame's pixels are mapped to: the animation's or the frame's own.
  struct Table {
    const std::vector<Rgb>* colours;  // with the transparent entry, when there is one
    ColourMap* map;
    int keep;  // the transparent index, -1 for none
    int bits;
  };
  // The frame's indices over `r` in `table`, the picture updated to show them;
  // returns the box of the pixels that change what it shows, and adds the squared
  // error of those written to `error`.
  Rect MapPixels(const FrameJob& job, const Rect& r, const Table& table);
  Rect MapDiffused(const FrameJob& job, const Rect& r, const Table& table);
  // A palette of the frame's own when the animation's serves it badly: true with
  // local_ set when that one serves it much better.
  bool BuildLocal(const FrameJob& job, const Rect& r);
  // When the frame uses few of the palette's colours: a table of only those, with
  // the indices renumbered, if that makes the frame smaller. True with compact_ set.
  bool Compact(size_t count);
  // The squared error of the pixels a frame must write, over every 4th row, and
  // their count.
  double SampledError(const FrameJob& job, const Rect& r, ColourMap& map, size_t& count);

  Options options_;
  StageColour stage_;
  const std::vector<Rgb>& palette_;
  int transparent_index_;  // -1: none
  int table_bits_;
  ColourMap map_;
  LzwEncoder lzw_;
  std::vector<uint32_t> display_;  // what the picture shows: stage colours, kEmpty where empty
  std::vector<uint8_t> indices_;
  std::vector<int32_t> error_rows_;  // dithering: this row's and the next row's error, 3 a pixel
  // A frame's own palette, made when needed.
  std::unique_ptr<Histogram> local_histogram_;
  std::unique_ptr<ColourMap> local_map_;
  std::vector<Rgb> local_;
  std::vector<Rgb> compact_;
};

}  // namespace gif::detail
