// Writing a movie. What it writes, ParseMovie reads back equal.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/types.h"

namespace swf {

// Encodes `movie` as a complete SWF file in the compression `movie.info.compression`
// names (None and Zlib; Lzma is read-only). `info.file_length` is computed, the rest
// of `info` is written as it stands. The output is a pure function of the input:
// the same movie always gives the same bytes.
std::vector<uint8_t> WriteMovie(const Movie& movie);

}  // namespace swf
