// Arbitrary bytes as the movie control's saved state, from memory and from a
// stream that hands out a few bytes at a time; as the body of a state under a
// header that fits it (so that mutations reach the records past the checksum); and
// as the text form of an embedded movie. Every outcome is a state or a StateError;
// both readers agree; the stream reader never reads past the state; what is read
// writes and reads back equal.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "moviecontrol/state.h"
#include "moviecontrol/text64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace moviecontrol;
  bool memory_ok = false;
  SavedState from_memory;
  try {
    from_memory = DecodeState(data, size);
    memory_ok = true;
  } catch (const StateError&) {
  }

  size_t pos = 0;
  const StateSource source = [&](uint8_t* buf, size_t want) {
    const size_t n = std::min({want, size - pos, size_t{5}});
    if (n > 0) std::memcpy(buf, data + pos, n);
    pos += n;
    return n;
  };
  try {
    const SavedState from_stream = DecodeState(source);
    // The stream form stops at the state's end; bytes after it are someone else's.
    if (memory_ok && !(from_stream == from_memory)) __builtin_trap();
    if (pos > size) __builtin_trap();
    const std::vector<uint8_t> again = EncodeState(from_stream);
    if (!(DecodeState(again.data(), again.size()) == from_stream)) __builtin_trap();
  } catch (const StateError&) {
    if (memory_ok) __builtin_trap();
  }

  // The same bytes as a body, sealed with its length and checksum.
  if (size <= (1u << 20)) {
    std::vector<uint8_t> sealed = {'R', 'X', 'M', 'C', 1, 0, 0, 0};
    const uint32_t crc = uint32_t(crc32(0, data, uInt(size)));
    for (uint32_t v : {uint32_t(size), crc})
      for (int i = 0; i < 4; ++i) sealed.push_back(uint8_t(v >> (8 * i)));
    sealed.insert(sealed.end(), data, data + size);
    try {
      const SavedState state = DecodeState(sealed.data(), sealed.size());
      const std::vector<uint8_t> again = EncodeState(state);
      if (!(DecodeState(again.data(), again.size()) == state)) __builtin_trap();
    } catch (const StateError&) {
    }
  }

  // The same bytes as UTF-16 text.
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  try {
    const std::vector<uint8_t> bytes = DecodeText64(text.data(), text.size(), 1u << 16);
    if (bytes.size() > (1u << 16)) __builtin_trap();
    const std::u16string back = EncodeText64(bytes.data(), bytes.size());
    if (DecodeText64(back.data(), back.size(), 1u << 16) != bytes) __builtin_trap();
  } catch (const StateError&) {
  }
  return 0;
}
