// Renders a few evenly spaced frames of every movie in a folder, one row per movie,
// over a checkerboard so that transparent areas show as such.
#include "contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "pngio/png_io.h"
#include "swf/reader.h"
#include "swf/render.h"

namespace mm {
namespace {

// The sheet is 6 * (240 + 4) + 4 = 1468 pixels wide and grows by 184 pixels per movie.
constexpr int kColumns = 6, kCellWidth = 240, kCellHeight = 180, kGap = 4;

// Looks in the folder itself, not below it, and matches extensions by exact case. Sorting fixes
// the row order, as directory iteration promises none.
std::vector<std::filesystem::path> MovieFiles(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".dll" || ext == ".swf")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opaque squares of 8 pixels in two light greys.
uint32_t Checker(int x, int y) { return ((x / 8 + y / 8) % 2) ? 0xFFCCCCCC : 0xFFF4F4F4; }

// Premultiplied `src` over the opaque pixel `dst`.
uint32_t Over(uint32_t src, uint32_t dst) {
  // Half-transparent red 0x80800000 over grey 0xCC gives red 128 + 204 * 127 / 255 = 229 and green
  // 101. The cap at 255 keeps a channel from carrying into its neighbour.
  uint32_t a = src >> 24, out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= std::min(255u, s + d * (255 - a) / 255) << shift;
  }
  return out;
}

// Copies without clipping, so the cell must lie wholly inside the sheet. The checkerboard uses
// cell coordinates and so starts alike in every cell.
void Blit(swf::Canvas& sheet, const swf::Canvas& cell, int left, int top) {
  for (int y = 0; y < cell.height; ++y)
    for (int x = 0; x < cell.width; ++x)
      sheet.pixels[size_t(top + y) * size_t(sheet.width) + size_t(left + x)] =
          Over(cell.pixels[size_t(y) * size_t(cell.width) + size_t(x)], Checker(x, y));
}

}  // namespace

int WriteContactSheet(const std::string& png_path, const std::string& movie_dir) {
  std::vector<std::filesystem::path> files = MovieFiles(movie_dir);
  if (files.empty()) {
    std::fprintf(stderr, "moviemaker: no movies in %s\n", movie_dir.c_str());
    return 1;
  }
  swf::Canvas sheet(kColumns * (kCellWidth + kGap) + kGap, int(files.size()) * (kCellHeight + kGap) + kGap);
  // This colour stays visible in the gaps between cells.
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), 0xFF303030);
  for (size_t row = 0; row < files.size(); ++row) {
    std::vector<uint8_t> bytes = ReadAll(files[row]);
    auto movie = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
    swf::MoviePlayer player(movie);
    swf::View view = swf::FitView(movie->info.frame, kCellWidth, kCellHeight);
    for (int column = 0; column < kColumns; ++column) {
      // Takes the middle of six equal spans: 121 frames give 10, 30, 50, 70, 90 and 110. A movie
      // of one frame gives 0 each time.
      player.Seek((player.frame_count() - 1) * (2 * column + 1) / (2 * kColumns));
      // A new canvas per column, so nothing of the previous frame shows through.
      swf::Canvas cell(kCellWidth, kCellHeight);
      player.Render(cell, view, true);
      Blit(sheet, cell, kGap + column * (kCellWidth + kGap), kGap + int(row) * (kCellHeight + kGap));
    }
  }
  if (!pngio::WritePng(png_path, sheet)) {
    std::fprintf(stderr, "moviemaker: cannot write %s\n", png_path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace mm
