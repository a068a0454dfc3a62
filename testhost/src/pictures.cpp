#include "testhost/pictures.h"

#include <algorithm>

namespace pictures {
namespace {

void U16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
void U16BigEndian(Bytes& b, unsigned v) {
  b.push_back(uint8_t((v >> 8) & 0xFF));
  b.push_back(uint8_t(v & 0xFF));
}
void Text(Bytes& b, const char* s) {
  while (*s) b.push_back(uint8_t(*s++));
}

// GIF image data without compression: with a minimum code size of 7 every code is
// one byte wide, and a clear code before the table could make codes wider keeps it
// so. Pixels are colour indices below 128.
constexpr int kMinCodeSize = 7;
constexpr uint8_t kClear = 1 << kMinCodeSize, kEnd = kClear + 1;
constexpr int kLiteralsPerClear = (1 << kMinCodeSize) - 2;

void GifImageData(Bytes& out, const std::vector<uint8_t>& pixels) {
  Bytes codes;
  int since_clear = kLiteralsPerClear;
  for (uint8_t p : pixels) {
    if (since_clear == kLiteralsPerClear) {
      codes.push_back(kClear);
      since_clear = 0;
    }
    codes.push_back(p);
    ++since_clear;
  }
  codes.push_back(kEnd);
  out.push_back(kMinCodeSize);
  for (size_t i = 0; i < codes.size(); i += 255) {
    size_t n = std::min<size_t>(255, codes.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), codes.begin() + long(i), codes.begin() + long(i + n));
  }
  out.push_back(0);  // block terminator
}

// Four colours; frame f shifts them so that each frame looks different.
void ColourTable(Bytes& out, int frame) {
  static const uint8_t kColours[4][3] = {{255, 255, 255}, {200, 30, 30}, {30, 160, 60}, {40, 60, 200}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(kColours[(i + frame) % 4][c]);
}

// Row order of an interlaced image: every 8th row from 0, from 4, every 4th from 2,
// every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

Bytes Gif(int width, int height, GifOptions o) {
  Bytes b;
  Text(b, o.gif89a || o.frames > 1 ? "GIF89a" : "GIF87a");
  U16(b, unsigned(width));
  U16(b, unsigned(height));
  // Global colour table of 4 entries (size field 1), colour resolution 2 bits.
  b.push_back(o.local_colour_table ? uint8_t(0x10) : uint8_t(0x91));
  b.push_back(0);  // background colour
  b.push_back(0);  // pixel aspect ratio
  if (!o.local_colour_table) ColourTable(b, 0);
  if (o.frames > 1) {  // loop for ever
    b.push_back(0x21);
    b.push_back(0xFF);
    b.push_back(11);
    Text(b, "NETSCAPE2.0");
    b.push_back(3);
    b.push_back(1);
    U16(b, 0);
    b.push_back(0);
  }
  for (int f = 0; f < o.frames; ++f) {
    if (o.gif89a || o.frames > 1) {  // graphic control: 10/100 s per frame, no transparency
      b.push_back(0x21);
      b.push_back(0xF9);
      b.push_back(4);
      b.push_back(0x04);  // disposal: leave in place
      U16(b, 10);
      b.push_back(0);
      b.push_back(0);
    }
    b.push_back(0x2C);
    U16(b, 0);
    U16(b, 0);
    U16(b, unsigned(width));
    U16(b, unsigned(height));
    b.push_back(uint8_t((o.local_colour_table ? 0x81 : 0x00) | (o.interlaced ? 0x40 : 0x00)));
    if (o.local_colour_table) ColourTable(b, f);
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y : RowOrder(height, o.interlaced))
      for (int x = 0; x < width; ++x) pixels.push_back(uint8_t(((x + y) / 8 + f) % 4));
    GifImageData(b, pixels);
  }
  b.push_back(0x3B);
  return b;
}

Bytes Bmp(int width, int height) {
  const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t image = row * uint32_t(height);
  Bytes b;
  Text(b, "BM");
  U32(b, 14 + 40 + image);
  U32(b, 0);
  U32(b, 14 + 40);
  U32(b, 40);  // BITMAPINFOHEADER
  U32(b, uint32_t(width));
  U32(b, uint32_t(height));
  U16(b, 1);
  U16(b, 24);
  U32(b, 0);  // BI_RGB
  U32(b, image);
  U32(b, 2835);
  U32(b, 2835);
  U32(b, 0);
  U32(b, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      b.push_back(uint8_t(x * 255 / (width > 1 ? width - 1 : 1)));
      b.push_back(uint8_t(y * 255 / (height > 1 ? height - 1 : 1)));
      b.push_back(0x80);
    }
    for (uint32_t pad = uint32_t(width) * 3; pad < row; ++pad) b.push_back(0);
  }
  return b;
}

Bytes Jpeg(int width, int height) {
  Bytes b = {0xFF, 0xD8};
  // JFIF APP0
  b.insert(b.end(), {0xFF, 0xE0, 0x00, 0x10});
  Text(b, "JFIF");
  b.insert(b.end(), {0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
  // One quantisation table of ones.
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  b.insert(b.end(), 64, 1);
  // Baseline frame, 8 bits, one component without subsampling.
  b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08});
  U16BigEndian(b, unsigned(height));
  U16BigEndian(b, unsigned(width));
  b.insert(b.end(), {0x01, 0x01, 0x11, 0x00});
  // Huffman tables with one code each ("0", one bit): DC difference category 0, and
  // end of block.
  for (uint8_t table : {0x00, 0x10}) {
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, table, 0x01});
    b.insert(b.end(), 15, 0);
    b.push_back(0x00);
  }
  b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  // Every 8 x 8 block: DC difference 0 and end of block, two zero bits; the last
  // byte is padded with ones.
  const size_t blocks = size_t((width + 7) / 8) * size_t((height + 7) / 8);
  const size_t bits = blocks * 2;
  b.insert(b.end(), bits / 8, 0);
  if (bits % 8) b.push_back(uint8_t(0xFF >> (bits % 8)));
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

Bytes Icon() {
  const uint32_t pixels = 16 * 16 * 4, mask = 16 * 4;
  const uint32_t image = 40 + pixels + mask;
  Bytes b;
  U16(b, 0);
  U16(b, 1);  // icon
  U16(b, 1);  // one image
  b.insert(b.end(), {16, 16, 0, 0});
  U16(b, 1);
  U16(b, 32);
  U32(b, image);
  U32(b, 6 + 16);
  U32(b, 40);
  U32(b, 16);
  U32(b, 32);  // colour and mask
  U16(b, 1);
  U16(b, 32);
  U32(b, 0);
  U32(b, pixels + mask);
  U32(b, 0);
  U32(b, 0);
  U32(b, 0);
  U32(b, 0);
  for (int i = 0; i < 16 * 16; ++i) b.insert(b.end(), {0x30, 0x90, 0xE0, 0xFF});
  b.insert(b.end(), mask, 0);
  return b;
}

Bytes Truncated(const Bytes& file, size_t keep) {
  return Bytes(file.begin(), file.begin() + long(std::min(keep, file.size())));
}

}  // namespace pictures
