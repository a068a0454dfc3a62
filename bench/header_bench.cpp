// Time to read a SWF header from a small and a very large compressed file. The reader
// decompresses only the first bytes, so both times should be about the same (ratio
// near 1). Files are written to a temporary folder: CWS with zlib here, ZWS with
// Python's lzma module when python3 is available.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "swf/header.h"

namespace fs = std::filesystem;

namespace {

// Odd, so that the median is one measured time with 150 runs on either side.
constexpr int kRuns = 301;

// unique_ptr calls this only for a non-null pointer, so a failed fopen needs no special care when
// a File ends.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes the lowest byte first whatever the machine's byte order, as the SWF length field
// requires; b must already reach to at + 4.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// RECT (0, 11000, 0, 8000) in 15 bits, 24 fps, 1 frame, then pseudo-random bytes.
std::vector<uint8_t> MovieBody(size_t size) {
  // The rectangle takes 5 + 4 * 15 = 65 bits, padded to 9 bytes; the rate and the frame count take
  // 2 bytes each, low byte first, 13 in all. A size below 13 still returns these 13.
  std::vector<uint8_t> body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01, 0x00};
  // The fixed seed gives the same bytes in each run. They hardly compress, so the packed file
  // stays about as large as its body.
  uint64_t x = 0x9E3779B97F4A7C15u;
  while (body.size() < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    body.push_back(uint8_t(x >> 32));
  }
  return body;
}

void WriteCws(const fs::path& path, size_t body_size) {
  const std::vector<uint8_t> body = MovieBody(body_size);
  // The worst case for zlib. compress2 reads it as the room available and overwrites it with the
  // bytes used, to which the buffer is then cut.
  uLongf packed_size = compressBound(uLong(body.size()));
  std::vector<uint8_t> file(8 + packed_size);
  compress2(file.data() + 8, &packed_size, body.data(), uLong(body.size()), 1);
  file.resize(8 + packed_size);
  file[0] = 'C', file[1] = 'W', file[2] = 'S', file[3] = 10;
  // The length field counts the 8 header bytes and the unpacked body, not the size of the file.
  PutLe32(file, 4, uint32_t(8 + body.size()));
  File f(std::fopen(path.c_str(), "wb"));
  if (f) std::fwrite(file.data(), 1, file.size(), f.get());
}

bool WriteZws(const fs::path& path, size_t body_size) {
  // FORMAT_ALONE puts 5 property bytes and an 8-byte length before the data. The ZWS layout keeps
  // the properties but has its own lengths, so the script joins c[:5] and c[13:] and leaves the 8
  // bytes out.
  const std::string script =
      "import lzma,os,struct,sys\n"
      "n=int(sys.argv[2])\n"
      "body=bytes([0x78,0,5,0x5F,0,0,0x0F,0xA0,0,0,0x18,1,0])+os.urandom(n-13)\n"
      "c=lzma.compress(body,format=lzma.FORMAT_ALONE,preset=0)\n"
      "open(sys.argv[1],'wb').write(b'ZWS\\x0d'+struct.pack('<II',8+n,len(c)-13)+c[:5]+c[13:])\n";
  const fs::path script_path = path.parent_path() / "make_zws.py";
  {
    // The block closes the file, and so flushes it, before python3 is started to read it.
    File f(std::fopen(script_path.c_str(), "wb"));
    if (!f) return false;
    std::fputs(script.c_str(), f.get());
  }
  const std::string command =
      "python3 '" + script_path.string() + "' '" + path.string() + "' " + std::to_string(body_size);
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

// Opens the file and reads its header through a ByteSource, as swfinfo does.
void ReadHeaderOf(const fs::path& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return;
  std::FILE* raw = f.get();
  // fread returns fewer bytes at the end of the file, which tells the reader how much it really
  // got.
  swf::ReadHeader([raw](uint8_t* buf, size_t size) { return std::fread(buf, 1, size, raw); });
}

double MedianMicroseconds(const fs::path& path) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ReadHeaderOf(path);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    times.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
  }
  // Puts only the middle element in its place, which is enough here. A slow first run, before the
  // file is cached, does not move the median.
  std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
  return times[kRuns / 2];
}

// How long the whole file takes to decompress, for scale.
void ReportDecompress(const char* kind, const fs::path& path) {
  const size_t size = fs::file_size(path);
  std::vector<uint8_t> data(size);
  File f(std::fopen(path.c_str(), "rb"));
  if (!f || std::fread(data.data(), 1, size, f.get()) != size) return;
  // The file is already in memory at this point, so the time covers decompression without disk
  // reads.
  const auto start = std::chrono::steady_clock::now();
  const size_t out = swf::DecompressMovie(data.data(), data.size()).size();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("header_bench: %s DecompressMovie of %.1f MB: %.2f s (%.0f MB/s)\n", kind, out / 1e6, seconds,
              out / 1e6 / seconds);
}

void Compare(const char* kind, const fs::path& small, const fs::path& large) {
  const double small_us = MedianMicroseconds(small);
  const double large_us = MedianMicroseconds(large);
  std::printf("header_bench: %s %8.1f KB file: median %.2f us of %d runs\n", kind, fs::file_size(small) / 1e3,
              small_us, kRuns);
  std::printf("header_bench: %s %8.1f KB file: median %.2f us of %d runs\n", kind, fs::file_size(large) / 1e3,
              large_us, kRuns);
  std::printf("header_bench: %s ratio large / small: %.2f\n", kind, large_us / small_us);
}

}  // namespace

int main() {
  std::error_code ec;
  // Makes the folder name differ between runs, so a leftover folder is not reused.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() / ("tessaly_header_bench_" + std::to_string(stamp));
  fs::create_directories(dir, ec);
  if (ec) {
    std::printf("header_bench: cannot create a temporary folder\n");
    return 0;
  }
  // 100u << 20 is 104,857,600 bytes, roughly 100,000 times the small body.
  constexpr size_t kSmall = 1000, kLarge = 100u << 20;

  WriteCws(dir / "small.swf", kSmall);
  WriteCws(dir / "large.swf", kLarge);
  Compare("CWS", dir / "small.swf", dir / "large.swf");
  ReportDecompress("CWS", dir / "large.swf");

  std::printf("header_bench: writing a 100 MB ZWS file with Python's lzma (about 25 s)\n");
  std::fflush(stdout);
  // Stops at the first failure: without python3 the small file already fails and the large one is
  // not attempted.
  if (WriteZws(dir / "small.zws.swf", kSmall) && WriteZws(dir / "large.zws.swf", kLarge)) {
    Compare("ZWS", dir / "small.zws.swf", dir / "large.zws.swf");
    ReportDecompress("ZWS", dir / "large.zws.swf");
  } else {
    std::printf("header_bench: ZWS skipped (python3 with lzma is not available)\n");
  }
  // With ec a file that cannot be deleted raises no exception and the results still stand.
  fs::remove_all(dir, ec);
  return 0;
}
