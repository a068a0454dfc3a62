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

const char kUsage[] =
    "usage: swfrender FILE FRAME OUT.png [--scale S] [--transparent] [--quality Q]\n"
    "  Draws frame FRAME (1 is the first frame) of the SWF movie FILE into OUT.png.\n"
    "  --scale S      pixels per stage pixel (default 1)\n"
    "  --transparent  transparent background instead of the movie's background colour\n"
    "  --quality Q    edges as the player's quality Q draws them: low (hard edges, one\n"
    "                 sample per pixel), medium, high (the player's default) or best\n"
    "                 (exact coverage, the default here); autolow and autohigh are\n"
    "                 low and high\n"
    "  --aliased      the same as --quality low\n";

// Held as a double because main compares it with a product of two doubles, so a huge stage cannot
// overflow an integer. A canvas of 16384 by 4096 is exactly at this limit and still passes.
constexpr double kMaxPixels = 64.0 * 1024 * 1024;

// Returns the exit code so that main can report and leave in one statement. 1 means the work
// failed; bad usage returns 2 with the usage text instead.
int Fail(const std::string& message) {
  std::fprintf(stderr, "swfrender: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  double scale = 1;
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
      // *end rejects trailing text such as "2x". An empty value parses as 0 and fails the range
      // test, and the negated comparison also turns away NaN.
      if (!end || *end || !(scale > 0) || scale > 100) return Fail("bad --scale value");
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      // Reached by unknown options and by --scale or --quality as the last argument, since their
      // branches need a value after them. A dash before a digit does not come here: "-1" stays
      // positional, so as FRAME it gets the clearer range message.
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
  char* end = nullptr;
  long frame = std::strtol(positional[1].c_str(), &end, 10);
  // An empty FRAME gives 0, so the lower bound catches it. The upper bound has to wait until the
  // movie is parsed.
  if (!end || *end || frame < 1) return Fail("FRAME must be a number from 1");

  std::ifstream in(positional[0], std::ios::binary);
  if (!in) return Fail("cannot open " + positional[0]);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    auto movie = std::make_shared<swf::Movie>(swf::ParseMovie(data.data(), data.size()));
    swf::MoviePlayer player(movie);
    if (frame > player.frame_count()) return Fail("the movie has " + std::to_string(player.frame_count()) + " frames");
    // Frames count from 1 on the command line and from 0 in the player, so frame 1 seeks to 0.
    player.Seek(int(frame - 1));
    const swf::Rect& stage = movie->info.frame;
    // The stage is measured in twips, 20 to a pixel. A width of 11010 at scale 1 is 550.5 pixels
    // and rounds up to 551, so the partial pixel at the edge is kept.
    double w = std::ceil(stage.width() / 20.0 * scale), h = std::ceil(stage.height() / 20.0 * scale);
    // Checked while the sizes are still doubles, before the casts to int below. The negated test
    // also catches NaN.
    if (!(w >= 1 && h >= 1) || w * h > kMaxPixels || w > 16384 || h > 16384)
      return Fail("stage size out of range for drawing");
    swf::Canvas canvas{int(w), int(h)};
    swf::View view;
    view.scale = scale / 20.0;
    // The offsets move the stage's top left corner to pixel 0,0. With xmin 200 and scale 1,
    // view.scale is 0.05 and the offset is -10, which cancels 200 * 0.05.
    view.offset_x = -stage.xmin * view.scale;
    view.offset_y = -stage.ymin * view.scale;
    view.quality = quality;
    player.Render(canvas, view, transparent);
    if (!pngio::WritePng(positional[2], canvas)) return Fail("cannot write " + positional[2]);
  } catch (const swf::Error& e) {
    return Fail(positional[0] + ": " + e.what());
  }
  return 0;
}
