/*
 * Collects test cases and start hooks while static objects are constructed, then runs them from
 * main. Checks report through a shared failure counter, which main clears before each case and
 * reads after it to choose the verdict. Exceptions serve to leave a case early, and main catches
 * them so that the next case still runs.
 */
#include "testkit.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace testkit {
namespace {

struct Case {
  const char* name;
  CaseFn fn;
  const char* file;
  int line;
};

// A function-local static is built on first use, so registrars in other source files can add to it
// whatever the order of static initialization.
std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}
std::vector<CaseFn>& hooks() {
  static std::vector<CaseFn> all;
  return all;
}

int g_failures_in_case = 0;
std::string g_notes;

const char* base_name(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

}  // namespace

Registrar::Registrar(const char* name, CaseFn fn, const char* file, int line) {
  cases().push_back({name, fn, file, line});
}
StartHook::StartHook(CaseFn fn) { hooks().push_back(fn); }

void fail(const char* file, int line, const std::string& what) {
  ++g_failures_in_case;
  std::printf("    %s:%d: failed: %s\n", base_name(file), line, what.c_str());
  std::fflush(stdout);
}

void skip(const std::string& reason) { throw Skip{reason}; }

// Held back until main has printed the case's result line.
void note(const std::string& text) { g_notes += "    note: " + text + "\n"; }

}  // namespace testkit

int main(int argc, char** argv) {
  using namespace testkit;
  std::setvbuf(stdout, nullptr, _IOLBF, 1 << 14);
  const char* filter = argc > 1 ? argv[1] : nullptr;
  std::string binary = argc > 0 ? base_name(argv[0]) : "tests";
  if (binary.size() > 4 && binary.compare(binary.size() - 4, 4, ".exe") == 0) binary.resize(binary.size() - 4);
  // Hooks run outside the try block below, so an exception from one ends the whole run.
  for (CaseFn h : hooks()) h();
  int passed = 0, failed = 0, skipped = 0;
  for (const Case& c : cases()) {
    if (filter && !std::strstr(c.name, filter)) continue;
    g_failures_in_case = 0;
    g_notes.clear();
    std::string skip_reason;
    bool skipped_case = false;
    // Abort needs no handling: the REQUIRE that threw it has already called fail. Other exceptions
    // are reported at the case's own line, as their origin is unknown.
    try {
      c.fn();
    } catch (const Abort&) {
    } catch (const Skip& s) {
      skipped_case = true;
      skip_reason = s.reason;
    } catch (const std::exception& e) {
      fail(c.file, c.line, std::string("unexpected exception: ") + e.what());
    } catch (...) {
      fail(c.file, c.line, "unexpected exception");
    }
    // Failures are tested first, so a case that fails a CHECK and then skips counts as failed.
    if (g_failures_in_case) {
      ++failed;
      std::printf("FAIL %s\n", c.name);
    } else if (skipped_case) {
      ++skipped;
      std::printf("skip %s (%s)\n", c.name, skip_reason.c_str());
    } else {
      ++passed;
      std::printf("ok   %s\n", c.name);
    }
    if (!g_notes.empty()) std::printf("%s", g_notes.c_str());
    std::fflush(stdout);
  }
  if (skipped)
    std::printf("%s: %d passed, %d failed, %d skipped\n", binary.c_str(), passed, failed, skipped);
  else
    std::printf("%s: %d passed, %d failed\n", binary.c_str(), passed, failed);
  std::fflush(stdout);
  return failed ? 1 : 0;
}
