// A small, bounded LZMA decoder for the "ZWS" form of SWF files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace swf {

// Decodes an LZMA stream given its 5 property bytes (lc/lp/pb byte, then the
// dictionary size) and its compressed bytes, producing at most `out_size` bytes
// (decoding stops there, end marker or not). Returns the bytes produced, fewer when
// the stream ends (an end marker) first. Throws swf::Error on damaged data.
std::vector<uint8_t> LzmaDecode(const uint8_t props[5], const uint8_t* data, size_t size, size_t out_size);

}  // namespace swf
