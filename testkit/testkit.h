// testkit: the small test framework every test of this project uses, natively and
// under Wine. A test binary runs its cases in order (or those whose name contains
// argv[1]), prints each failure with its place and values, and ends with one line
// "<binary>: N passed, M failed[, K skipped]"; it exits non-zero when a case failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace testkit {

using CaseFn = void (*)();

struct Registrar {
  Registrar(const char* name, CaseFn fn, const char* file, int line);
};
struct StartHook {
  explicit StartHook(CaseFn fn);  // runs once before the first case
};

// Thrown by REQUIRE and SKIP to leave the current case.
struct Abort {};
struct Skip {
  std::string reason;
};

void fail(const char* file, int line, const std::string& what);
[[noreturn]] void skip(const std::string& reason);
// Shows a note under the case's result line (diagnostics, measured values).
void note(const std::string& text);

template <typename T, typename = void>
struct printable : std::false_type {};
template <typename T>
struct printable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

template <typename T>
std::string show(const T& v) {
  if constexpr (std::is_same_v<T, std::u16string>) {
    std::string out;  // UTF-16 to UTF-8, for messages only
    for (size_t i = 0; i < v.size(); ++i) {
      uint32_t c = v[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < v.size()) c = 0x10000 + ((c - 0xD800) << 10) + (v[++i] - 0xDC00);
      if (c < 0x80) out += char(c);
      else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 63)); }
      else if (c < 0x10000) { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 63)); out += char(0x80 | (c & 63)); }
      else { out += char(0xF0 | (c >> 18)); out += char(0x80 | ((c >> 12) & 63)); out += char(0x80 | ((c >> 6) & 63)); out += char(0x80 | (c & 63)); }
    }
    return "u\"" + out + "\"";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + v + "\"";
  } else if constexpr (std::is_same_v<std::decay_t<T>, char*> || std::is_same_v<std::decay_t<T>, const char*>) {
    return v ? "\"" + std::string(v) + "\"" : std::string("(null)");
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(v));
  } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>) {
    return std::to_string(int(v));
  } else if constexpr (printable<T>::value) {
    std::ostringstream os;
    os << v;
    return os.str();
  } else {
    return "(value)";
  }
}

template <typename A, typename B>
bool check_eq(const A& a, const B& b, const char* ea, const char* eb, const char* file, int line) {
  if (a == b) return true;
  fail(file, line, std::string(ea) + " == " + eb + "\n      left:  " + show(a) + "\n      right: " + show(b));
  return false;
}

}  // namespace testkit

#define TK_CAT2(a, b) a##b
#define TK_CAT(a, b) TK_CAT2(a, b)

#define TEST_CASE(name)                                                                       \
  static void TK_CAT(tk_case_, __LINE__)();                                                   \
  static ::testkit::Registrar TK_CAT(tk_reg_, __LINE__)(name, &TK_CAT(tk_case_, __LINE__),   \
                                                         __FILE__, __LINE__);                 \
  static void TK_CAT(tk_case_, __LINE__)()

#define TESTKIT_ON_START(fn) static ::testkit::StartHook TK_CAT(tk_start_, __LINE__)(fn)

#define CHECK(expr) \
  ((expr) ? true : (::testkit::fail(__FILE__, __LINE__, "CHECK(" #expr ")"), false))
#define CHECK_EQ(a, b) ::testkit::check_eq((a), (b), #a, #b, __FILE__, __LINE__)
#define REQUIRE(expr)                                                  \
  do {                                                                 \
    if (!(expr)) {                                                     \
      ::testkit::fail(__FILE__, __LINE__, "REQUIRE(" #expr ")");       \
      throw ::testkit::Abort{};                                        \
    }                                                                  \
  } while (0)
#define REQUIRE_EQ(a, b)                                                        \
  do {                                                                          \
    if (!::testkit::check_eq((a), (b), #a, #b, __FILE__, __LINE__))             \
      throw ::testkit::Abort{};                                                 \
  } while (0)
#define SKIP(reason) ::testkit::skip(reason)
