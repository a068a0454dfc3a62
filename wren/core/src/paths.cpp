/*
 * Puts a path in quotes for display, cutting the middle out of one that is too long and stating
 * its full length.
 */
#include "wren/paths.h"

namespace wren {
namespace {

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::wstring Shown(const std::wstring& part) {
  std::wstring out = part;
  for (wchar_t& c : out)
    if (c == L'\0') c = L'\u2400';
  return out;
}

}  // namespace

std::wstring QuotedPath(const std::wstring& path) {
  if (path.size() <= kMaxShownPathChars) return L"\"" + Shown(path) + L"\"";
  const size_t keep = kMaxShownPathChars / 2;
  // Head and tail together hold at most kMaxShownPathChars units; the surrogate steps below only
  // shorten them.
  size_t head = keep, tail = path.size() - keep;
  if (IsLowSurrogate(path[head])) --head;  // never half a character
  if (IsLowSurrogate(path[tail])) ++tail;
  return L"\"" + Shown(path.substr(0, head)) + L"\u2026" + Shown(path.substr(tail)) + L"\" (a path of " +
         std::to_wstring(path.size()) + L" characters, shortened)";
}

}  // namespace wren
