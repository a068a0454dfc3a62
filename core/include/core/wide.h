// The core's UTF-16 texts as Windows wide strings and back. On Windows wchar_t is a
// UTF-16 code unit, so the conversion copies code units one to one.
#pragma once

#include <string>

namespace core {

inline std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::wstring Wide(const char16_t* s) { return Wide(std::u16string(s)); }
inline std::u16string Utf16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace core
