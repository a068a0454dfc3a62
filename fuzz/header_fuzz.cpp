// Arbitrary bytes through the header reader (from memory and through a ByteSource
// that hands out a few bytes at a time) and DecompressMovie with a small size limit.
// Every outcome is either a result or a swf::Error, and the results agree.
#include <algorithm>
#include <cstring>

#include "swf/header.h"

namespace {

void CheckHeaderForms(const uint8_t* data, size_t size) {
  bool memory_ok = false;
  swf::MovieInfo from_memory;
  try {
    from_memory = swf::ReadHeader(data, size);
    memory_ok = true;
  } catch (const swf::Error&) {
  }

  size_t pos = 0;
  const swf::ByteSource source = [&](uint8_t* buf, size_t want) {
    size_t n = std::min({want, size - pos, size_t{7}});
    if (n > 0) std::memcpy(buf, data + pos, n);
    pos += n;
    return n;
  };
  // The memory form knows the file's size and may refuse what the other reads; what it
  // reads, the other reads the same.
  try {
    const swf::MovieInfo from_source = swf::ReadHeader(source);
    if (memory_ok && !(from_source == from_memory)) __builtin_trap();
  } catch (const swf::Error&) {
    if (memory_ok) __builtin_trap();
  }
}

void CheckDecompress(const uint8_t* data, size_t size) {
  try {
    const std::vector<uint8_t> movie = swf::DecompressMovie(data, size, 1u << 16);
    if (movie.size() > (1u << 16) || movie.size() < 8 || movie[0] != 'F') __builtin_trap();
    // A decompressed movie always has readable header fields, the same as the file's.
    if (swf::FirstTagOffset(movie.data(), movie.size()) > movie.size()) __builtin_trap();
    const swf::MovieInfo file = swf::ReadHeader(data, size);
    const swf::MovieInfo plain = swf::ReadHeader(movie.data(), movie.size());
    // It is at least as long as the file states (longer only where the data runs on),
    // and states its own length.
    if (plain.compression != swf::Compression::None || plain.version != file.version ||
        plain.file_length != movie.size() || plain.frame != file.frame || plain.frame_rate != file.frame_rate ||
        plain.frame_count != file.frame_count || movie.size() < file.file_length)
      __builtin_trap();
    // An uncompressed file is the movie, to its end, when it states no more than it holds.
    if (data[0] == 'F' && file.file_length <= size && movie.size() != size) __builtin_trap();
  } catch (const swf::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckHeaderForms(data, size);
  CheckDecompress(data, size);
  return 0;
}
