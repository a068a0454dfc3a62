/*
 * Converts bytes to padded base64 text in 16-bit characters and back, three bytes to four
 * characters. DecodeText64 works out the byte count from the length and the closing '=' signs and
 * compares it with the caller's limit before it reserves memory. Text it refuses ends in a
 * StateError.
 */
#include "moviecontrol/text64.h"

#include "moviecontrol/state.h"

namespace moviecontrol {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

[[noreturn]] void Bad(const std::string& what) { throw StateError("the embedded movie's text is damaged: " + what); }

}  // namespace

std::u16string EncodeText64(const uint8_t* data, size_t size) {
  std::u16string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    // Missing bytes count as 0, and '=' replaces the characters that would hold no data: one
    // leftover byte gives two characters and two '=' signs.
    const uint32_t b0 = data[i], b1 = i + 1 < size ? data[i + 1] : 0, b2 = i + 2 < size ? data[i + 2] : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += char16_t(kAlphabet[(v >> 18) & 63]);
    out += char16_t(kAlphabet[(v >> 12) & 63]);
    out += i + 1 < size ? char16_t(kAlphabet[(v >> 6) & 63]) : u'=';
    out += i + 2 < size ? char16_t(kAlphabet[v & 63]) : u'=';
  }
  return out;
}

std::vector<uint8_t> DecodeText64(const char16_t* text, size_t length, size_t max_bytes) {
  if (length % 4 != 0) Bad("its length is not a multiple of four");
  size_t padding = 0;
  if (length >= 4) {
    if (text[length - 1] == u'=') ++padding;
    if (padding == 1 && text[length - 2] == u'=') ++padding;
  }
  // "SGVsbG8=" gives 8 / 4 * 3 - 1 = 5. Padding is counted only from four characters up, so this
  // cannot go below zero.
  const size_t bytes = length / 4 * 3 - padding;
  if (bytes > max_bytes) Bad("it stands for more bytes than a movie may have");
  std::vector<uint8_t> out;
  out.reserve(bytes);
  for (size_t i = 0; i < length; i += 4) {
    const bool last = i + 4 == length;
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // Only the counted '=' signs at the very end pass as 0; anywhere else '=' reaches Value and
      // is refused.
      const bool pad = last && k >= 4 - int(padding);
      v[k] = pad ? 0 : Value(text[i + k]);
      if (v[k] < 0) Bad("it holds a character that is not base64");
    }
    const uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(uint8_t(n >> 16));
    if (!last || padding < 2) out.push_back(uint8_t(n >> 8));
    if (!last || padding < 1) out.push_back(uint8_t(n));
  }
  return out;
}

}  // namespace moviecontrol
