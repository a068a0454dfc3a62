// The picture maker: the same bytes on every run, every picture a one-frame movie
// of its own size, the icon with its two images in 256 colours.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "pictures.h"
#include "swf/reader.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the built tool on a folder of its own and returns that folder, which the caller removes.
// The process id keeps test runs at the same time apart, and a leftover folder is deleted first.
fs::path Run(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("picturemaker-test-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string cmd = std::string(PICTUREMAKER_PATH) + " " + dir.string();
  REQUIRE_EQ(std::system(cmd.c_str()), 0);
  return dir;
}

// Reads a little-endian number; the caller makes sure that four bytes exist at `at`.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST_CASE("two runs write the same bytes; each picture is one frame of its own size") {
  const fs::path a = Run("a"), b = Run("b");
  for (const pm::PictureRow& row : pm::Pictures()) {
    testkit::note(row.file);
    const std::vector<uint8_t> first = Read(a / row.file);
    // Needed before the comparison: two missing files would both read as empty and count as equal.
    REQUIRE(!first.empty());
    CHECK(first == Read(b / row.file));
    swf::Movie m = swf::ParseMovie(first.data(), first.size());
    // The movie's frame is in twips, 20 to a pixel, so the 130-pixel logo must give 2600.
    CHECK_EQ(m.info.frame.width(), row.width * 20);
    CHECK_EQ(m.info.frame.height(), row.height * 20);
    CHECK_EQ(int(m.info.frame_count), 1);
  }
  CHECK(Read(a / "tessaly.ico") == Read(b / "tessaly.ico"));
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST_CASE("the icon: 16 and 24 pixels, 8 bits, 256 colours, not all transparent") {
  const std::vector<uint8_t> ico = pm::MakeIcon();
  // The 6-byte header and two 16-byte entries must be there before their fields are read.
  REQUIRE(ico.size() > 6 + 32);
  CHECK_EQ(int(ico[2]), 1);  // an icon
  REQUIRE_EQ(int(ico[4]), 2);
  const int sizes[] = {16, 24};
  for (int i = 0; i < 2; ++i) {
    const size_t entry = 6 + 16 * size_t(i);
    CHECK_EQ(int(ico[entry]), sizes[i]);
    CHECK_EQ(int(ico[entry + 6]), 8);  // bits per pixel
    const uint32_t size = U32(ico, entry + 8), offset = U32(ico, entry + 12);
    // Checked before the image's own header is read through `offset`.
    REQUIRE(offset + size <= ico.size());
    CHECK_EQ(U32(ico, offset + 4), uint32_t(sizes[i]));
    // The stored height covers colours and mask together: 32 for the small image, 48 for the large
    // one.
    CHECK_EQ(U32(ico, offset + 8), uint32_t(sizes[i] * 2));
    CHECK_EQ(U32(ico, offset + 32), 256u);
    // Some pixels are opaque, some transparent (the mask has both).
    const size_t mask = offset + 40 + 1024 + size_t(sizes[i]) * size_t(sizes[i]);
    // The mask follows the 40-byte header, the 1024-byte palette and one byte per pixel. Both
    // widths are multiples of 4, so the colour rows have no padding to add.
    int set = 0, clear = 0;
    for (size_t k = mask; k < offset + size; ++k) {
      set += __builtin_popcount(ico[k]);
      clear += 8 - __builtin_popcount(ico[k]);
    }
    CHECK(set > 0);
    CHECK(clear > 0);
  }
}
