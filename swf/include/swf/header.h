// Reading the SWF file header, and decompressing a whole movie.
//
// Header reading decompresses only the bytes it needs (the frame rectangle, rate and
// count lie in the first few dozen bytes), so its cost does not grow with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "swf/error.h"
#include "swf/types.h"

namespace swf {

// Reads up to `size` bytes into `buffer`; returns how many it read, 0 at the end.
using ByteSource = std::function<size_t(uint8_t* buffer, size_t size)>;

// Header of a file held in memory. Throws swf::Error for anything that is not a
// readable SWF header ("not a SWF file", "truncated header", damaged compressed data).
MovieInfo ReadHeader(const uint8_t* data, size_t size);

// Header of a file read through `source`, which is asked only for the bytes needed
// (a few hundred at most, in pieces of 128). Not knowing the file's size, it cannot
// tell that a ZWS file's compressed length runs past the end, as the memory form does.
MovieInfo ReadHeader(const ByteSource& source);

// The whole movie in uncompressed form ("FWS" signature, uncompressed length),
// decompressing "CWS" (zlib) and "ZWS" (LZMA) files. The result is exactly the length
// the header states: a stated length above `max_size` is an error, and so is data
// that ends early; bytes past the stated length are left out. Its header fields are
// known to fit (FirstTagOffset on it does not throw). Throws swf::Error.
std::vector<uint8_t> DecompressMovie(const uint8_t* data, size_t size, size_t max_size = 256u << 20);

// Byte offset of the first tag in an uncompressed movie (after the frame rectangle,
// rate and count); at most `size`. Throws swf::Error when the fields do not fit.
size_t FirstTagOffset(const uint8_t* uncompressed, size_t size);

}  // namespace swf
