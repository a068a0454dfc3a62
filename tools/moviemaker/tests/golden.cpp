/*
 * Turns movie frames into short digests and small pictures, and keeps the expected digests in a
 * text file. Movie parses a file once and renders its frames at a size and background chosen from
 * the file name, with GoldenFrames picking the frame numbers. The canvas then goes to Digest for
 * the exact check or to Reduce for a picture, and Compare and DiffPicture work on two such
 * pictures. Frame::Line and WriteFile produce the format that ReadFile parses, so they have to
 * change together.
 */
#include "golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "swf/reader.h"

namespace golden {

// ReadFile splits this line at blanks, so a movie name must not contain one. Width is padded on
// its left and height on its right, which keeps a size such as 320x240 one word. Text past 159
// characters is cut, leaving 115 for the name while the numbers have at most four digits.
std::string Frame::Line() const {
  char line[160];
  std::snprintf(line, sizeof line, "%-10s %4d %4dx%-4d %-11s %s", movie.c_str(), frame, setting.width, setting.height,
                setting.transparent ? "transparent" : "background", digest.c_str());
  return line;
}

Movie::Movie(const std::string& dir, const std::string& file) {
  const std::string path = dir + "/" + file;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  movie_ = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
  const swf::Rect& stage = movie_->info.frame;
  const bool banner = file == "banner.swf";
  // Effects render at half the stage size and are later reduced by 4; the banner renders at full
  // size over its background and is reduced by 2. An effect stage of 12800 by 9600 twips is 640 by
  // 480 px and gives a canvas of 320 by 240.
  int divisor = banner ? 1 : 2;
  setting_ = {stage.width() / 20 / divisor, stage.height() / 20 / divisor, !banner, banner ? 2 : 4};
}

int Movie::frame_count() const { return swf::MoviePlayer(movie_).frame_count(); }

swf::Canvas Movie::Render(int frame) const {
  // A new player for each call keeps the result independent of frames rendered before. Frames are
  // numbered from 1 here and from 0 in Seek.
  swf::MoviePlayer player(movie_);
  player.Seek(frame - 1);
  swf::Canvas canvas(setting_.width, setting_.height);
  player.Render(canvas, swf::FitView(movie_->info.frame, canvas.width, canvas.height), setting_.transparent);
  return canvas;
}

std::vector<int> Movie::GoldenFrames() const {
  constexpr int kFrames = 5;
  int n = frame_count();
  std::vector<int> frames;
  for (int k = 0; k < kFrames; ++k) {
    // Takes the middle of five equal parts of the movie: 100 frames give 10, 30, 50, 70 and 90. In
    // short movies the division repeats numbers, and as they never decrease, comparing with the
    // last one drops the repeats: 3 frames give 1 and 2.
    int f = 1 + (n - 1) * (2 * k + 1) / (2 * kFrames);
    if (frames.empty() || frames.back() != f) frames.push_back(f);
  }
  return frames;
}

std::string Digest(const swf::Canvas& canvas) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto add = [&h](uint32_t v) {
    // Bytes are taken from low to high by shifting, so the digest does not depend on the machine's
    // byte order.
    for (int shift = 0; shift < 32; shift += 8) {
      h ^= (v >> shift) & 0xFF;
      h *= 0x100000001B3ull;
    }
  };
  // The size goes in first, so the same pixels laid out as 2 by 8 and as 4 by 4 give different
  // digests.
  add(uint32_t(canvas.width));
  add(uint32_t(canvas.height));
  for (uint32_t p : canvas.pixels) add(p);
  char hex[17];
  // Leading zeros are kept because ReadFile accepts only digests of 16 characters.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Averages blocks of factor by factor pixels while the colours are still premultiplied, so
// transparent pixels add no colour of their own. Leftover columns and rows at the right and bottom
// are dropped. The factor must be at least 1.
pngio::RgbaImage Reduce(const swf::Canvas& canvas, int factor) {
  swf::Canvas small(std::max(1, canvas.width / factor), std::max(1, canvas.height / factor));
  const uint32_t area = uint32_t(factor * factor);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x) {
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx) {
            // The clamp matters when the canvas is smaller than one block: the result is still one
            // pixel across, and the edge pixel is counted repeatedly.
            int sx = std::min(factor * x + dx, canvas.width - 1), sy = std::min(factor * y + dy, canvas.height - 1);
            sum += (canvas.pixels[size_t(sy) * size_t(canvas.width) + size_t(sx)] >> shift) & 0xFF;
          }
        // Adding half the area rounds to nearest: with factor 4, eight samples of 255 and eight of
        // 0 sum to 2040, and (2040 + 8) / 16 = 128.
        out |= ((sum + area / 2) / area) << shift;
      }
      small.pixels[size_t(y) * size_t(small.width) + size_t(x)] = out;
    }
  return pngio::ToRgba(small);
}

Comparison Compare(const pngio::RgbaImage& got, const pngio::RgbaImage& want) {
  Comparison c;
  if (got.width != want.width || got.height != want.height || got.pixels.size() != want.pixels.size()) {
    c.same_size = false;
    // Pictures of different sizes count as wholly different, by the larger of the two areas.
    c.differing = long(std::max(got.width * got.height, want.width * want.height));
    c.worst = 255;
    return c;
  }
  for (size_t i = 0; i + 3 < want.pixels.size(); i += 4) {
    // A pixel counts once, by its largest channel difference, alpha included: (10, 20, 30, 255)
    // against (12, 20, 25, 255) gives 5.
    int d = 0;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(got.pixels[i + k]) - int(want.pixels[i + k])));
    c.worst = std::max(c.worst, d);
    c.differing += d != 0;
  }
  return c;
}

pngio::RgbaImage DiffPicture(const pngio::RgbaImage& got, const pngio::RgbaImage& want) {
  pngio::RgbaImage diff = want;
  if (got.pixels.size() != want.pixels.size()) return diff;
  for (size_t i = 0; i + 3 < diff.pixels.size(); i += 4) {
    bool differs = !std::equal(&got.pixels[i], &got.pixels[i] + 4, &want.pixels[i]);
    uint8_t* p = &diff.pixels[i];
    // The expected pixel over white, at half its contrast.
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(255 - (255 - p[k]) * p[3] / 255 / 2);
    if (differs) p[0] = 255, p[1] = 0, p[2] = 255;
    p[3] = 255;
  }
  return diff;
}

bool ReadFile(const std::string& path, File& file, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::ifstream in(path);
  if (!in) return fail("cannot read");
  file = File{};
  std::string line;
  const std::string kConfig = "# rendered by: ";
  for (int number = 1; std::getline(in, line); ++number) {
    // This line starts with '#' too, so it has to be read before comments are skipped. The prefix
    // must match the one WriteFile puts out.
    if (line.rfind(kConfig, 0) == 0) file.configuration = line.substr(kConfig.size());
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Frame f;
    std::string size, background;
    char x = 0;
    fields >> f.movie >> f.frame >> size >> background >> f.digest;
    std::istringstream dims(size);
    dims >> f.setting.width >> x >> f.setting.height;
    f.setting.transparent = background == "transparent";
    // A missing or malformed field stops the reading with the line's number. The frames before it
    // stay in `file`, so callers must go by the return value.
    if (!fields || !dims || x != 'x' || f.frame < 1 || f.digest.size() != 16 ||
        (background != "transparent" && background != "background"))
      return fail("line " + std::to_string(number) + " does not read: " + line);
    file.frames.push_back(f);
  }
  return true;
}

bool WriteFile(const std::string& path, const File& file) {
  std::ofstream out(path, std::ios::trunc);
  out << "# Golden frames of the movies moviemaker writes, as the renderer in swf/ draws them.\n"
         "# Checked by moviemaker_golden_test on every make test; renewed only on purpose with\n"
         "# make goldens (see README.md, Testing), as a reviewed change of its own.\n"
         "# Columns: movie, frame (from 1), canvas size, transparent stage or background colour,\n"
         "# FNV-1a 64 of the premultiplied pixels. <movie>-<frame>.png beside this file is the\n"
         "# frame reduced (a quarter of that size across for the effects, half for the banner),\n"
         "# to show what a failure changed.\n"
      << "# rendered by: " << file.configuration << "\n";
  for (const Frame& f : file.frames) out << f.Line() << "\n";
  // Buffered text may fail only when it reaches the disk, so it is flushed before the stream's
  // state is returned.
  out.flush();
  return bool(out);
}

std::string PictureName(const std::string& movie, int frame) {
  char number[16];
  // The name is cut at its first dot, so banner.swf and frame 7 give banner-007.png. The buffer
  // holds the largest int: a dash, ten digits, the extension and the terminator make 16.
  std::snprintf(number, sizeof number, "-%03d.png", frame);
  return movie.substr(0, movie.find('.')) + number;
}

std::string Configuration() {
#ifdef GOLDEN_BUILD_TYPE
  std::string c = GOLDEN_BUILD_TYPE;
#else
  std::string c = "unknown build type";
#endif
#if defined(__SANITIZE_ADDRESS__)
  c += ", ASan/UBSan";
#else
  c += ", no sanitizers";
#endif
  return c;
}

}  // namespace golden
