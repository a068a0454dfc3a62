/*
 * Turns HRESULTs into readable text and into com::Error, and converts strings between UTF-8 and
 * UTF-16. Both conversions ask for the length first and then fill a string of that size; empty
 * input returns early because the API rejects a length of zero.
 */
#include "com/error.h"

#include <cstdio>

namespace com {

std::wstring DescribeHResult(HRESULT hr) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, hence the LocalFree below. IGNORE_INSERTS keeps messages with
  // placeholders such as %1 from asking for arguments.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out;
  if (n && text) {
    out.assign(text, n);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
  }
  if (text) LocalFree(text);
  // A code without system text is shown as eight hex digits, such as 0x800A03EC.
  if (out.empty()) {
    wchar_t buf[32];
    swprintf(buf, 32, L"Error 0x%08lX", static_cast<unsigned long>(hr));
    out = buf;
  }
  return out;
}

void Check(HRESULT hr, const wchar_t* what) {
  if (SUCCEEDED(hr)) return;
  std::wstring d = what ? std::wstring(what) + L": " : std::wstring();
  throw Error(hr, d + DescribeHResult(hr));
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  if (n <= 0) throw Error(E_INVALIDARG, L"Text is not valid UTF-8");
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n);
  return out;
}

std::string Narrow(const std::wstring& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) throw Error(E_INVALIDARG, L"Text cannot be converted to UTF-8");
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace com
