// PNG files for the native tools and tests: a canvas written as a PNG, any PNG read
// back as straight RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/render.h"

namespace pngio {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4: r, g, b, a
};

// Writes a canvas (premultiplied BGRA) as an RGBA PNG, undoing the premultiplication.
bool WritePng(const std::string& path, const swf::Canvas& canvas);
bool WritePng(const std::string& path, const RgbaImage& image);

// Reads any PNG as RGBA; false (and `error` set) when the file is not a readable PNG.
bool ReadPng(const std::string& path, RgbaImage& image, std::string* error = nullptr);

// The canvas as straight RGBA.
RgbaImage ToRgba(const swf::Canvas& canvas);

}  // namespace pngio
