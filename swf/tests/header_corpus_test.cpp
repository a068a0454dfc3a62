// DecompressMovie on the third-party corpus (../shared/corpus/swf-headers): every
// file decompresses to its stated length (or, stating less, to the end of its data), and in the compressed ones the tag headers
// chain from the first tag to the end of the data, which a wrong byte would break.
// (Some uncompressed files there have deliberately broken tags.)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "swf/header.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::vector<uint8_t> data;
  if (!f) return data;
  data.resize(fs::file_size(path));
  data.resize(std::fread(data.data(), 1, data.size(), f.get()));
  return data;
}

// Where the tag chain starting at `pos` stops: the end of the data when each tag
// header's length leads exactly to the next one.
size_t WalkTags(const std::vector<uint8_t>& movie, size_t pos) {
  while (pos + 2 <= movie.size()) {
    const unsigned code_and_length = movie[pos] | movie[pos + 1] << 8;
    size_t length = code_and_length & 0x3F, header = 2;
    if (length == 0x3F) {
      if (pos + 6 > movie.size()) break;
      length = movie[pos + 2] | movie[pos + 3] << 8 | movie[pos + 4] << 16 | size_t{movie[pos + 5]} << 24;
      header = 6;
    }
    if (length > movie.size() - pos - header) break;
    pos += header + length;
  }
  return pos;
}

}  // namespace

TEST_CASE("corpus movies decompress to their length, compressed ones with an unbroken tag chain") {
  const fs::path folder = fs::path(TESSALY_SHARED_DIR) / "corpus" / "swf-headers";
  if (!fs::is_directory(folder)) SKIP(folder.string() + " is absent");
  int files = 0, whole = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".swf") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const std::vector<uint8_t> data = ReadFile(entry.path());
    try {
      const std::vector<uint8_t> movie = swf::DecompressMovie(data.data(), data.size());
      const swf::MovieInfo info = swf::ReadHeader(data.data(), data.size());
      const bool compressed = data[0] != 'F';
      const size_t first = swf::FirstTagOffset(movie.data(), movie.size());
      const size_t end = compressed ? WalkTags(movie, first) : movie.size();
      // A file that states less than it holds is read to its end (one uncompressed file
      // here does), and the result states its own length.
      const size_t expected = compressed ? size_t{info.file_length} : std::max<size_t>(info.file_length, data.size());
      const size_t stated = movie[4] | movie[5] << 8 | movie[6] << 16 | size_t{movie[7]} << 24;
      if (CHECK_EQ(movie.size(), expected) && CHECK_EQ(stated, movie.size()) && CHECK_EQ(end, movie.size()))
        ++whole;
      else testkit::note(name);
    } catch (const swf::Error& e) {
      CHECK(false);
      testkit::note(name + ": " + e.what());
    }
  }
  testkit::note(std::to_string(whole) + " of " + std::to_string(files) + " files whole");
  // All of them: a file that disappears from the folder should not go unnoticed.
  CHECK_EQ(files, 360);
}
