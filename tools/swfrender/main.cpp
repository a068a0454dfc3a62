// swfrender: draws one frame of a SWF movie into a PNG file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pngio/png_io.h"
#include "swf/reader.h"
#include "swf/render.h"

namespace {

// Checks the whole command line first, then loads the movie, works out one canvas size and one
// view from its stage, and draws through a MoviePlayer. A single frame is reached with Seek, while
// "all" starts at the first frame and advances with NextFrame, reusing the same canvas and view.
// Usage errors return 2, and other failures return 1 with a message.
const char kUsage[] =
    "usage: swfrender FILE FRAME OUT.png [--scale S | --width PX] [--transparent] [--quality Q]\n"
    "  Draws frame FRAME (1 is the first frame) of the SWF movie FILE into OUT.png.\n"
    "  FRAME all draws every frame, OUT then a name with one %d (or %04d and the like)\n"
    "  for the frame's number from 1: swfrender A.swf all frames/%04d.png\n"
    "  --scale S      pixels per stage pixel (default 1)\n"
    "  --width PX     the scale that makes the picture PX pixels wide\n"
    "  --transparent  transparent background instead of the movie's background colour\n"
    "  --quality Q    edges as the player's quality Q draws them: low (hard edges, one\n"
    "                 sample per pixel), medium, high (the player's default) or best\n"
    "                 (exact coverage, the default here); autolow and autohigh are\n"
    "                 low and high\n"
    "  --aliased      the same as --quality low\n";

// At four bytes a pixel this is a 256 MB canvas.
constexpr double kMaxPixels = 64.0 * 1024 * 1024;

// A file name with one %d, %Nd or %0Nd (N at most 9) and no other %: safe to hand
// to snprintf with the frame's number.
bool FramePattern(const std::string& pattern) {
  // Leaves room in main's 4096-byte name buffer for the frame number put in place of the
  // conversion.
  if (pattern.size() > 4000) return false;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // In "%04d", j passes the 0 and the 4 and must land on the d. "%12d" fails at its second width
    // digit, and "%%" fails at once.
    size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '0') ++j;
    if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') ++j;
    if (j >= pattern.size() || pattern[j] != 'd') return false;
    ++conversions;
    i = j;
  }
  return conversions == 1;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "swfrender: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  double scale = 1;
  // 0 means that --width was not given; when it is given, it overrides --scale.
  long width = 0;
  bool transparent = false;
  swf::Quality quality = swf::Quality::Best;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--transparent") {
      transparent = true;
    } else if (a == "--aliased") {
      quality = swf::Quality::Low;
    } else if (a == "--quality" && i + 1 < argc) {
      if (!swf::ParseQuality(argv[++i], quality)) return Fail(std::string("bad --quality value: ") + argv[i]);
    } else if (a == "--scale" && i + 1 < argc) {
      char* end = nullptr;
      scale = std::strtod(argv[++i], &end);
      // Written as !(scale > 0) so that NaN, which fails every comparison, is refused too.
      if (!end || *end || !(scale > 0) || scale > 100) return Fail("bad --scale value");
    } else if (a == "--width" && i + 1 < argc) {
      char* end = nullptr;
      width = std::strtol(argv[++i], &end, 10);
      // A number too large for long comes back as the largest long, which the upper limit refuses.
      if (!end || *end || width < 1 || width > 16384) return Fail("bad --width value");
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      // Unknown options end here, and so do --quality, --scale and --width as the last word, since
      // their branches require a following value. A dash before a digit is let through, so "-1" as
      // FRAME gets the message about frame numbers.
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const bool every = positional[1] == "all";
  // Stays 1 for "all", so the later Seek goes to the first frame.
  long frame = 1;
  if (!every) {
    char* end = nullptr;
    frame = std::strtol(positional[1].c_str(), &end, 10);
    if (!end || *end || frame < 1) return Fail("FRAME must be a number from 1 or all");
  } else if (!FramePattern(positional[2])) {
    return Fail("with FRAME all, OUT must hold one %d (or %04d and the like) and no other %");
  }

  std::ifstream in(positional[0], std::ios::binary);
  if (!in) return Fail("cannot open " + positional[0]);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    auto movie = std::make_shared<swf::Movie>(swf::ParseMovie(data.data(), data.size()));
    swf::MoviePlayer player(movie);
    // Also refuses a movie without frames, since `frame` is at least 1.
    if (frame > player.frame_count()) return Fail("the movie has " + std::to_string(player.frame_count()) + " frames");
    player.Seek(int(frame - 1));
    const swf::Rect& stage = movie->info.frame;
    if (width > 0) {
      if (stage.width() <= 0) return Fail("the movie's stage has no width");
      // Stage measures are in twentieths of a pixel. A stage 11000 units wide (550 pixels) drawn
      // 800 wide gives 800 x 20 / 11000, about 1.45.
      scale = double(width) * 20.0 / stage.width();
    }
    double w = std::ceil(stage.width() / 20.0 * scale), h = std::ceil(stage.height() / 20.0 * scale);
    if (width > 0) w = double(width);  // not one more from rounding
    // Tested as doubles, before the casts to int, so a huge size cannot overflow them. The side
    // limit alone would still let 16384 x 16384 through, four times kMaxPixels.
    if (!(w >= 1 && h >= 1) || w * h > kMaxPixels || w > 16384 || h > 16384)
      return Fail("stage size out of range for drawing");
    swf::Canvas canvas{int(w), int(h)};
    swf::View view;
    view.scale = scale / 20.0;
    // Moves the stage's left edge to pixel 0: with xmin 200 and a view scale of 0.05 the offset is
    // -10, and 200 x 0.05 - 10 = 0.
    view.offset_x = -stage.xmin * view.scale;
    view.offset_y = -stage.ymin * view.scale;
    view.quality = quality;
    if (!every) {
      player.Render(canvas, view, transparent);
      if (!pngio::WritePng(positional[2], canvas)) return Fail("cannot write " + positional[2]);
      return 0;
    }
    for (int f = 1; f <= player.frame_count(); ++f) {
      // Seek has already placed the player on the first frame, so stepping starts with the second.
      if (f > 1) player.NextFrame();
      player.Render(canvas, view, transparent);
      char name[4096];
      // FramePattern has accepted this name as a format with exactly one int conversion.
      std::snprintf(name, sizeof name, positional[2].c_str(), f);
      // Stops at the first picture that cannot be written; the earlier ones stay on disk.
      if (!pngio::WritePng(name, canvas)) return Fail(std::string("cannot write ") + name);
    }
  } catch (const swf::Error& e) {
    return Fail(positional[0] + ": " + e.what());
  }
  return 0;
}
