// The LZMA decoder behind LzmaDecode, on any Input (memory or a ByteSource).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "header/input.h"

namespace swf::detail {

// Decodes the LZMA stream in `in` (described by its 5 property bytes) and appends the
// result to `out`: at most `out_size` bytes, fewer when an end marker comes first.
// The appended bytes are the dictionary. Throws swf::Error on damaged or truncated data.
void LzmaDecodeAppend(const uint8_t props[5], Input& in, std::vector<uint8_t>& out, size_t out_size);

}  // namespace swf::detail
