// picturemaker OUTDIR: writes the About window's pictures (one-frame movies) and its
// icon into OUTDIR, the same bytes on every run.
// picturemaker --preview OUT.png: all of them drawn at their own size, one below the other.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "pictures.h"
#include "swf/writer.h"

#ifdef PICTUREMAKER_PREVIEW
#include "png_io.h"
#include "swf/reader.h"
#include "swf/render.h"
#endif

namespace {

// Replaces an existing file. A failed open leaves the stream in error and the write then does
// nothing, so the one check after it covers both.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Failures leave as exceptions and are reported by main, so a return means success. Files written
// before a failure stay in the folder.
int MakeAll(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const pm::PictureRow& row : pm::Pictures()) WriteFile(dir / row.file, swf::WriteMovie(pm::MakePicture(row)));
  WriteFile(dir / "tessaly.ico", pm::MakeIcon());
  return 0;
}

#ifdef PICTUREMAKER_PREVIEW
int Preview(const std::string& out) {
  int width = 0, height = 0;
  // First pass: sizes the sheet. Pictures are capped at 620 x 460 and followed by a gap of 8 rows;
  // sizes 300 x 100 and 700 x 500 need a sheet of 620 x (108 + 468).
  for (const pm::PictureRow& row : pm::Pictures()) {
    width = std::max(width, std::min(row.width, 620));
    height += std::min(row.height, 460) + 8;
  }
  swf::Canvas sheet(width, height);
  // Opaque mid-grey, which remains visible in the gaps and beside narrower pictures.
  for (uint32_t& p : sheet.pixels) p = 0xFF808080;
  int y = 0;
  for (const pm::PictureRow& row : pm::Pictures()) {
    // Goes through the writer and the parser, so the preview shows what the written bytes hold,
    // not the movie in memory.
    const std::vector<uint8_t> bytes = swf::WriteMovie(pm::MakePicture(row));
    swf::MoviePlayer player(std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size())));
    swf::Canvas c(std::min(row.width, 620), std::min(row.height, 460));
    player.Render(c, swf::View{}, false);
    // The copy stays inside the sheet because the first pass used the same caps and the same gap.
    for (int r = 0; r < c.height; ++r)
      for (int x = 0; x < c.width; ++x) sheet.pixels[size_t(y + r) * size_t(width) + size_t(x)] = c.pixels[size_t(r) * size_t(c.width) + size_t(x)];
    y += c.height + 8;
  }
  return tools::WritePng(out, sheet) ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  try {
    // A lone argument starting with "-" is not taken for a folder, so "--preview" without a file
    // name prints the usage.
    if (argc == 2 && argv[1][0] != '-') return MakeAll(argv[1]);
#ifdef PICTUREMAKER_PREVIEW
    // A build without PICTUREMAKER_PREVIEW lacks this branch, and the option ends in the usage
    // text.
    if (argc == 3 && std::string(argv[1]) == "--preview") return Preview(argv[2]);
#endif
    std::fprintf(stderr, "usage: picturemaker OUTDIR\n       picturemaker --preview OUT.png\n");
    // Exit codes: 2 for wrong arguments, 1 for a failure, 0 for success.
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "picturemaker: %s\n", e.what());
    return 1;
  }
}
