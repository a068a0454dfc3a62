// regrows: prints the registry rows of the per-user self-registration of COM server
// modules, for the installer packages (packaging/make_msi.py).
//
//   regrows.exe MODULE.dll...
//
// One line per row, UTF-8, fields separated by tabs:
//   module <path>                      the module as it registered itself; the rows
//                                      below are its own until the next module line
//   root   <key>                       a key its unregistration deletes whole
//   key    <key>                       a key without values
//   value  <key> <name> sz|dword <data>  (an empty name is the default value)
// Keys are below HKEY_CURRENT_USER. The registry itself is not changed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "com/error.h"
#include "regrows/harvest.h"

namespace {

void Put(const std::wstring& line) {
  std::string s = com::Narrow(line) + "\n";
  fwrite(s.data(), 1, s.size(), stdout);
}

// Tabs and line breaks would break the format: refuse them.
const std::wstring& Field(const std::wstring& text) {
  if (text.find_first_of(L"\t\r\n") != std::wstring::npos)
    throw com::Error(E_UNEXPECTED, L"A tab or line break in \"" + text + L"\"");
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fputs("usage: regrows MODULE.dll...\n", stderr);
    return 2;
  }
  try {
    for (int i = 1; i < argc; ++i) {
      const regrows::Registration reg = regrows::Harvest(argv[i]);
      Put(L"module\t" + Field(reg.module));
      for (const std::wstring& k : reg.roots) Put(L"root\t" + Field(k));
      for (const regrows::Row& r : reg.rows) {
        if (!r.is_value) {
          Put(L"key\t" + Field(r.key));
        } else if (r.type == REG_DWORD) {
          Put(L"value\t" + Field(r.key) + L"\t" + Field(r.name) + L"\tdword\t" + std::to_wstring(r.number));
        } else {
          Put(L"value\t" + Field(r.key) + L"\t" + Field(r.name) + L"\tsz\t" + Field(r.text));
        }
      }
    }
  } catch (const com::Error& e) {
    fprintf(stderr, "regrows: %s (0x%08lX)\n", com::Narrow(e.description()).c_str(), static_cast<unsigned long>(e.hr()));
    return 1;
  }
  fflush(stdout);
  return 0;
}
