// A movie held in memory, read as its uncompressed bytes after the 8-byte file
// header, decompressed only as far as they are read: a reader that stops early
// (at the End tag) never decompresses the rest, and a reader that skips bytes
// decompresses them into a small piece that it reuses, never the whole movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "header/input.h"
#include "header/lzma_decoder.h"
#include "swf/memory.h"
#include "swf/types.h"

namespace swf::detail {

class Inflater;

class MovieStream {
 public:
  // `info` is what ReadHeader gave for the same bytes. What the stream keeps of an
  // LZMA dictionary is taken through `hold` (LimitError when it cannot be had).
  MovieStream(const uint8_t* data, size_t size, const MovieInfo& info, MemoryHold& hold);
  ~MovieStream();
  MovieStream(const MovieStream&) = delete;
  MovieStream& operator=(const MovieStream&) = delete;

  // Up to `n` more bytes; fewer only where the movie's data ends: where the data
  // runs out (before the stated length: ended_early tells; a stated length below the
  // data is read past), or for LZMA data, which has no end of its own, at the stated
  // length. Throws swf::Error on damaged compressed data.
  size_t Read(uint8_t* out, size_t n);

  // Where the next byte lies in the uncompressed movie, its header counted.
  uint64_t position() const { return position_; }
  // The uncompressed length the header states.
  uint64_t length() const { return length_; }
  // The data ended before the stated length.
  bool ended_early() const { return ended_ && position_ < length_; }

 private:
  size_t Inflate(uint8_t* out, size_t n);

  Compression compression_;
  Input in_;
  std::unique_ptr<Inflater> zlib_;
  std::string zlib_damage_;  // told on the next read
  std::unique_ptr<LzmaStream> lzma_;
  uint64_t position_ = 8, length_ = 8;
  bool ended_ = false;
};

}  // namespace swf::detail
