// How values look in journals and messages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "testhost/host.h"

namespace testhost {

// The first call returns the byte count, the second fills a string of that size. Lengths are
// passed explicitly, so embedded nulls survive and no terminator is counted. Empty input returns
// early because WideCharToMultiByte fails on a zero length.
std::string U8(const std::wstring& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n, nullptr, nullptr);
  return out;
}

namespace {

// The shortest text that reads back as exactly this double (423.0769230769231,
// 379.20000000000005, 50): the journal shows the very value a client passed.
std::wstring ShortestText(double d) {
  wchar_t buf[64];
  int digits = 1;
  // Stops at the first precision that reads back equal: 0.1 needs 1 digit. Otherwise digits ends
  // at 17, enough for any finite double; a NaN, equal to nothing, also ends there.
  for (; digits < 17; ++digits) {
    swprintf(buf, 64, L"%.*g", digits, d);
    if (wcstod(buf, nullptr) == d) break;
  }
  // Whole numbers as they are written (400, not 4e+02), up to 15 digits.
  const double magnitude = std::fabs(d);
  // For 400 the loop stops at 1 digit, since 4e+02 reads back equal; log10 gives about 2.6, so
  // digits becomes 3. The max keeps longer fractions, such as the 4 digits of 50.25.
  if (magnitude >= 1 && magnitude < 1e15) digits = std::max(digits, int(std::log10(magnitude)) + 1);
  swprintf(buf, 64, L"%.*g", digits, d);
  return buf;
}

}  // namespace

std::wstring VariantText(const VARIANT& v, const std::wstring& object_name) {
  wchar_t buf[64];
  if (v.vt & VT_BYREF) {
    VARIANT inner;
    VariantInit(&inner);
    VARTYPE base = VARTYPE(v.vt & ~VT_BYREF);
    // The typed pointers below share a union with byref, so this one test guards every
    // dereference.
    if (!v.byref) return L"ByRef null";
    switch (base) {
      case VT_VARIANT: return L"ByRef " + VariantText(*v.pvarVal, object_name);
      case VT_BSTR: inner.vt = VT_BSTR; inner.bstrVal = *v.pbstrVal; break;
      case VT_BOOL: inner.vt = VT_BOOL; inner.boolVal = *v.pboolVal; break;
      case VT_I2: inner.vt = VT_I2; inner.iVal = *v.piVal; break;
      case VT_I4: inner.vt = VT_I4; inner.lVal = *v.plVal; break;
      case VT_R8: inner.vt = VT_R8; inner.dblVal = *v.pdblVal; break;
      case VT_DISPATCH: inner.vt = VT_DISPATCH; inner.pdispVal = *v.ppdispVal; break;
      default:
        swprintf(buf, 64, L"ByRef VT %u", unsigned(base));
        return buf;
    }
    return L"ByRef " + VariantText(inner, object_name);  // `inner` borrows; not cleared
  }
  switch (v.vt) {
    case VT_EMPTY: return L"Empty";
    case VT_NULL: return L"Null";
    case VT_I2: swprintf(buf, 64, L"I2 %d", int(v.iVal)); return buf;
    case VT_I4: swprintf(buf, 64, L"I4 %ld", long(v.lVal)); return buf;
    case VT_R4: swprintf(buf, 64, L"R4 %g", double(v.fltVal)); return buf;
    case VT_R8: return L"R8 " + ShortestText(v.dblVal);
    case VT_BOOL: return v.boolVal ? L"True" : L"False";
    // SysStringLen gives 0 for a null BSTR, so null and empty look the same; embedded nulls are
    // kept.
    case VT_BSTR: return L"\"" + std::wstring(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal)) + L"\"";
    case VT_ERROR:
      if (v.scode == DISP_E_PARAMNOTFOUND) return L"Missing";
      swprintf(buf, 64, L"Error 0x%08lX", static_cast<unsigned long>(v.scode));
      return buf;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (!v.punkVal) return L"Nothing";
      return object_name.empty() ? L"Object" : L"Object " + object_name;
    // Arrays land here too: VT_ARRAY | VT_I4 shows as VT 8195.
    default: swprintf(buf, 64, L"VT %u", unsigned(v.vt)); return buf;
  }
}

}  // namespace testhost
