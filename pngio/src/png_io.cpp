/*
 * Turns a canvas of packed pixels with premultiplied colour into straight-alpha RGBA bytes, and
 * stores and loads such images as PNG files through libpng. Writing a canvas goes through ToRgba
 * and then the image overload of WritePng. ReadPng fills the same layout that WritePng expects:
 * four bytes per pixel and rows without padding.
 */
#include "pngio/png_io.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pngio {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

RgbaImage ToRgba(const swf::Canvas& canvas) {
  RgbaImage img;
  img.width = canvas.width;
  img.height = canvas.height;
  img.pixels.resize(size_t(canvas.width) * canvas.height * 4);
  // Both bounds matter: a canvas with too few pixels leaves the rest transparent black, and
  // surplus pixels are dropped.
  for (size_t i = 0; i < canvas.pixels.size() && i * 4 < img.pixels.size(); ++i) {
    uint32_t p = canvas.pixels[i];
    uint32_t a = p >> 24;
    uint8_t* out = &img.pixels[i * 4];
    uint32_t c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
    // Divides the alpha back out, rounding to nearest: colour 64 at alpha 128 gives (16320 + 64) /
    // 128 = 128. The cap catches a colour larger than its alpha, and alpha 0 skips the division.
    for (int k = 0; k < 3; ++k) out[k] = uint8_t(a ? std::min<uint32_t>((c[k] * 255 + a / 2) / a, 255) : 0);
    out[3] = uint8_t(a);
  }
  return img;
}

bool WritePng(const std::string& path, const swf::Canvas& canvas) { return WritePng(path, ToRgba(canvas)); }

bool WritePng(const std::string& path, const RgbaImage& image) {
  // The exact size check keeps each row pointer below inside the buffer.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
    return false;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this has to precede the writing calls.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.pixels[size_t(y) * image.width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // FileCloser discards the result of fclose, so a failed write of buffered bytes has to be caught
  // here.
  return std::fflush(f.get()) == 0;
}

bool ReadPng(const std::string& path, RgbaImage& image, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return fail(img.message);
  // Replaces the file's own format, so libpng converts palette, grey or 16-bit images to 8-bit
  // RGBA.
  img.format = PNG_FORMAT_RGBA;
  if (img.width > 32768 || img.height > 32768) {
    // The read was begun but will not be finished, so libpng's state has to be released by hand.
    png_image_free(&img);
    return fail("image too large");
  }
  image.width = int(img.width);
  image.height = int(img.height);
  image.pixels.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, image.pixels.data(), 0, nullptr)) return fail(img.message);
  return true;
}

}  // namespace pngio
