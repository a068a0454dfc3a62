#include "regrows/harvest.h"

#include <algorithm>
#include <set>

#include "com/error.h"
#include "win/handles.h"

namespace regrows {
namespace {

using Install = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

win::UniqueKey CreateKey(HKEY root, const std::wstring& path) {
  HKEY k = nullptr;
  LONG rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (rc != ERROR_SUCCESS) throw com::Error(HRESULT_FROM_WIN32(rc), L"Cannot create " + path);
  return win::UniqueKey(k);
}

// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE stand for two empty keys while it lives.
class Redirection {
 public:
  Redirection(HKEY user, HKEY machine) {
    Check(RegOverridePredefKey(HKEY_CURRENT_USER, user), L"HKEY_CURRENT_USER");
    LONG rc = RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine);
    if (rc != ERROR_SUCCESS) {
      // When a constructor throws, its destructor does not run, so the first redirection has to be
      // undone here.
      RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
      Check(rc, L"HKEY_LOCAL_MACHINE");
    }
  }
  ~Redirection() {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;

 private:
  static void Check(LONG rc, const wchar_t* what) {
    if (rc != ERROR_SUCCESS)
      throw com::Error(HRESULT_FROM_WIN32(rc), std::wstring(L"Cannot redirect ") + what);
  }
};

std::wstring Join(const std::wstring& a, const std::wstring& b) { return a.empty() ? b : a + L"\\" + b; }

// Every key below `key` (as paths from it) and every value, parents first.
void Walk(HKEY key, const std::wstring& path, std::vector<Row>& rows, std::vector<std::wstring>& keys) {
  DWORD values = 0, subkeys = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  if (!path.empty()) {
    keys.push_back(path);
    if (values == 0) rows.push_back({path, false, L"", REG_NONE, L"", 0});
  }
  std::vector<Row> found;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD name_size = 16384, type = 0, size = 0;
    LONG rc = RegEnumValueW(key, i, name, &name_size, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) throw com::Error(HRESULT_FROM_WIN32(rc), L"Cannot read the values of " + path);
    std::vector<BYTE> data(size + sizeof(wchar_t));
    name_size = 16384;
    rc = RegEnumValueW(key, i, name, &name_size, nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) throw com::Error(HRESULT_FROM_WIN32(rc), L"Cannot read the values of " + path);
    Row r{path, true, std::wstring(name, name_size), type, L"", 0};
    if (type == REG_SZ) {
      r.text.assign(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
      while (!r.text.empty() && r.text.back() == L'\0') r.text.pop_back();
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
      r.number = *reinterpret_cast<const DWORD*>(data.data());
    } else {
      throw com::Error(E_UNEXPECTED, L"A value of a type the packages do not take: " + Join(path, r.name));
    }
    found.push_back(r);
  }
  // The default value first, then by name: the same order on every run.
  std::sort(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  rows.insert(rows.end(), found.begin(), found.end());

  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD size = 256;
    LONG rc = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) throw com::Error(HRESULT_FROM_WIN32(rc), L"Cannot read the keys of " + path);
    names.emplace_back(name, size);
  }
  std::sort(names.begin(), names.end());
  for (const std::wstring& n : names) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, n.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS)
      throw com::Error(E_UNEXPECTED, L"Cannot open " + Join(path, n));
    win::UniqueKey held(sub);
    Walk(sub, Join(path, n), rows, keys);
  }
}

// True for a key that holds anything at all, values as well as subkeys.
bool HasSubkeys(HKEY key) {
  DWORD subkeys = 0, values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  return subkeys != 0 || values != 0;
}

// A path without a backslash has an empty parent, which marks a key at the top.
std::wstring Parent(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

}  // namespace

Registration Harvest(const std::wstring& module) {
  win::UniqueModule dll(LoadLibraryExW(module.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!dll) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot load " + module);
  auto install = reinterpret_cast<Install>(reinterpret_cast<void*>(GetProcAddress(dll.get(), "DllInstall")));
  if (!install) throw com::Error(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), module + L" has no DllInstall");
  Registration out;
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(dll.get(), path, MAX_PATH * 4);
  out.module.assign(path, n);

  // The stand-ins live below the real HKEY_CURRENT_USER, for this run only.
  const std::wstring scratch =
      L"Software\\Tessaly\\RegistrationRows-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
      std::to_wstring(GetTickCount());
  struct Scratch {
    std::wstring path;
    ~Scratch() {
      RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tessaly");  // only when empty
    }
  } cleanup{scratch};
  win::UniqueKey user = CreateKey(HKEY_CURRENT_USER, scratch + L"\\user");
  win::UniqueKey machine = CreateKey(HKEY_CURRENT_USER, scratch + L"\\machine");

  HRESULT hr;
  {
    Redirection r(user.get(), machine.get());
    hr = install(TRUE, L"user");
  }
  if (FAILED(hr)) throw com::Error(hr, module + L": its per-user registration failed");
  if (HasSubkeys(machine.get()))
    throw com::Error(E_UNEXPECTED, module + L": its per-user registration writes below HKEY_LOCAL_MACHINE");
  std::vector<std::wstring> written;
  Walk(user.get(), L"", out.rows, written);

  {
    Redirection r(user.get(), machine.get());
    hr = install(FALSE, L"user");
  }
  if (FAILED(hr)) throw com::Error(hr, module + L": its per-user unregistration failed");
  std::vector<Row> left_rows;
  std::vector<std::wstring> left;
  Walk(user.get(), L"", left_rows, left);
  for (const Row& r : left_rows)
    if (r.is_value) throw com::Error(E_UNEXPECTED, module + L": its unregistration leaves " + Join(r.key, r.name));
  const std::set<std::wstring> kept(left.begin(), left.end());
  for (const std::wstring& k : written)
    if (!kept.count(k) && (Parent(k).empty() || kept.count(Parent(k)))) out.roots.push_back(k);
  return out;
}

}  // namespace regrows
