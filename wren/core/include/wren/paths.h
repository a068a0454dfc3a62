// Paths in error descriptions: quoted, shortened in the middle when long, with a
// NUL character shown (a NUL would end the description there).
#pragma once

#include <string>

namespace wren {

// Paths up to this many characters are shown whole.
constexpr size_t kMaxShownPathChars = 200;

// `path` in quotes as a description shows it: a NUL as U+2400 (the symbol for
// null); a longer path as its first and last 100 characters around "...", followed
// by " (a path of N characters, shortened)".
std::wstring QuotedPath(const std::wstring& path);

}  // namespace wren
