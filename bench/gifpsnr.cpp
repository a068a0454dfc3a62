// gifpsnr: how close an animated GIF comes to the frames it was made from. The file
// is read back with giflib and drawn as a viewer draws it; each frame (a PNG) is
// compared with what the picture shows at the middle of that frame's time, both
// drawn over the background colour. Prints the pooled PSNR (squared error summed
// over every channel of every frame), the frames compared and the file's frames.
//
//   gifpsnr FILE.gif FRAMES FPS [--background RRGGBB]
//   FRAMES: a name with one %d for the frame's number from 1 (frames/%04d.png),
//   read until one is missing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif_decode.h"
#include "pngio/png_io.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "gifpsnr: %s\n", message.c_str());
  return 1;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::string FrameName(const std::string& pattern, int number) {
  char name[4096];
  std::snprintf(name, sizeof name, pattern.c_str(), number);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: gifpsnr FILE.gif FRAMES FPS [--background RRGGBB]\n", stderr);
    return 2;
  }
  const std::string gif_path = argv[1], pattern = argv[2];
  const double fps = std::strtod(argv[3], nullptr);
  uint32_t background = 0xFFFFFF;
  for (int i = 4; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--background") background = uint32_t(std::strtoul(argv[i + 1], nullptr, 16));
  if (!(fps > 0)) return Fail("bad frame rate");
  if (pattern.find('%') == std::string::npos || pattern.find('%', pattern.find('%') + 1) != std::string::npos)
    return Fail("FRAMES must hold one %d");

  std::ifstream in(gif_path, std::ios::binary);
  if (!in) return Fail("cannot read " + gif_path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto over = [background](uint32_t r, uint32_t g, uint32_t b, uint32_t a, int shift) {
    uint32_t c = shift == 16 ? r : shift == 8 ? g : b;
    uint32_t bg = (background >> shift) & 255;
    return (c * a + bg * (255 - a) + 127) / 255;
  };
  double squared = 0;
  size_t channels = 0;
  int next = 1;  // the next frame to compare, from 1
  long start = 0;
  std::string error;
  giftest::Gif gif;
  bool ok = giftest::Decode(bytes, gif, error, [&](size_t, const giftest::FrameInfo& info, const std::vector<uint32_t>& shown) {
    const long end = start + info.delay;
    for (; (next - 0.5) * 100.0 / fps < double(end); ++next) {
      const std::string name = FrameName(pattern, next);
      if (!Exists(name)) break;
      pngio::RgbaImage png;
      if (!pngio::ReadPng(name, png, &error) || png.width != gif.width || png.height != gif.height) {
        std::fprintf(stderr, "gifpsnr: %s: %s\n", name.c_str(), error.empty() ? "not the picture's size" : error.c_str());
        std::exit(1);
      }
      for (size_t i = 0; i < shown.size(); ++i) {
        const uint8_t* p = &png.pixels[i * 4];
        const uint32_t s = shown[i];
        for (int shift : {16, 8, 0}) {
          int want = int(over(p[0], p[1], p[2], p[3], shift));
          int got = int(over((s >> 16) & 255, (s >> 8) & 255, s & 255, s >> 24, shift));
          squared += double((want - got) * (want - got));
        }
        channels += 3;
      }
    }
    start = end;
  });
  if (!ok) return Fail(gif_path + ": " + error);
  // Frames after the file's end (its last frame too short to reach them) are not
  // compared; say how many were.
  int frames = next - 1;
  double psnr = squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(channels) / squared);
  std::printf("%.3f dB, %d frames compared, %zu in the file\n", psnr, frames, gif.frames.size());
  return 0;
}
