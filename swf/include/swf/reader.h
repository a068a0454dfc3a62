// Parsing a whole movie into tags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "swf/error.h"
#include "swf/memory.h"
#include "swf/types.h"

namespace swf {

// How a movie is read.
struct ParseOptions {
  // Most bytes the parsed form may take; past it the movie is refused (LimitError).
  size_t max_bytes = size_t(256) << 20;
  // When set, what the parsed form keeps, and what reading needs on the way (the
  // unpacked bytes of one tag at a time, an LZMA window), is taken from this pool
  // first; the movie holds its part until it goes (Movie::memory). A take may wait
  // up to `wait_ms` for memory that others are giving back.
  MemoryPool* pool = nullptr;
  int wait_ms = 0;
  // False: the tags the player does not use keep only their place and length, not
  // their bodies (a movie read so cannot be written back whole).
  bool keep_unknown_bodies = true;
};

// Parses any SWF file (FWS, CWS or ZWS). Each tag is read only inside its declared
// length; the tags the player needs are decoded, every other one is kept as an
// UnknownTag. Compressed data is unpacked as the tags are read, up to the End tag,
// and never held whole. A damaged file throws swf::Error naming the tag and its
// offset; one past the limits of `options` throws LimitError.
Movie ParseMovie(const uint8_t* data, size_t size);
Movie ParseMovie(const uint8_t* data, size_t size, const ParseOptions& options);

// A short name for a tag code ("DefineShape3", "DoAction", ...; "Tag123" otherwise).
const char* TagName(uint16_t code);

}  // namespace swf
