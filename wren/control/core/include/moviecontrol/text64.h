// Bytes as text, for property bags (which hold text): base64 with padding and
// without line breaks. The reader takes the text as untrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moviecontrol {

std::u16string EncodeText64(const uint8_t* data, size_t size);

// The bytes `text` stands for. Throws StateError for a character outside the
// alphabet, misplaced padding, a length that is not a multiple of four, or more
// than `max_bytes` once decoded (known from the length, before anything is allocated).
std::vector<uint8_t> DecodeText64(const char16_t* text, size_t length, size_t max_bytes);

}  // namespace moviecontrol
