// The installer package of this bitness (Tessaly-<version>-<x86|x64>.msi), as a user
// installs it: silently, per user, under Wine in a prefix of its own. Its cases run
// in order, each on what the one before left: an older package and an upgrade to
// this one, the installed files and keys, the add-in in the substitute host of the
// same bitness with the installed player, a repair, and the removal.
#include <windows.h>
#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "com/handles.h"
#include "com/registration.h"
#include "regrows/harvest.h"
#include "testhost/host.h"
#include "testhost/support.h"
#include "testkit.h"

namespace {

using testhost::U8;

std::wstring Package() { return testhost::WindowsPath(TESSALY_PACKAGE); }
std::wstring OlderPackage() { return testhost::WindowsPath(TESSALY_OLDER_PACKAGE); }

// ---- The package and the installer --------------------------------------------------

class MsiHandle {
 public:
  MsiHandle() = default;
  ~MsiHandle() {
    if (h_) MsiCloseHandle(h_);
  }
  MsiHandle(const MsiHandle&) = delete;
  MsiHandle& operator=(const MsiHandle&) = delete;
  MSIHANDLE* put() { return &h_; }
  MSIHANDLE get() const { return h_; }

 private:
  MSIHANDLE h_ = 0;
};

// The first column of every row a query of the package's database gives.
std::vector<std::wstring> Query(const std::wstring& package, const std::wstring& sql) {
  std::vector<std::wstring> out;
  MsiHandle db, view;
  if (MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, db.put()) != ERROR_SUCCESS) return out;
  if (MsiDatabaseOpenViewW(db.get(), sql.c_str(), view.put()) != ERROR_SUCCESS) return out;
  if (MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) return out;
  for (;;) {
    MsiHandle record;
    if (MsiViewFetch(view.get(), record.put()) != ERROR_SUCCESS) break;
    wchar_t text[1024] = L"";
    DWORD n = 1024;
    MsiRecordGetStringW(record.get(), 1, text, &n);
    out.emplace_back(text, n);
  }
  return out;
}

std::wstring Property(const std::wstring& package, const std::wstring& name) {
  std::vector<std::wstring> v = Query(package, L"SELECT `Value` FROM `Property` WHERE `Property`='" + name + L"'");
  return v.empty() ? L"" : v[0];
}

// The names of the files the package installs.
std::vector<std::wstring> PackageFiles(const std::wstring& package) {
  std::vector<std::wstring> names = Query(package, L"SELECT `FileName` FROM `File`");
  for (std::wstring& n : names)
    if (n.find(L'|') != std::wstring::npos) n = n.substr(n.find(L'|') + 1);  // "short|long"
  std::sort(names.begin(), names.end());
  return names;
}

// Runs msiexec with `args`; its exit code, and the time it took in `seconds`.
int Msiexec(const std::wstring& args, double& seconds) {
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  int rc = testhost::RunProcess(L"msiexec.exe " + args, 300000);
  QueryPerformanceCounter(&b);
  seconds = double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
  return rc;
}

std::string Seconds(double s) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

std::vector<std::wstring> Installed() {
  std::vector<std::wstring> codes;
  const std::wstring upgrade = Property(Package(), L"UpgradeCode");
  wchar_t code[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(upgrade.c_str(), 0, i, code) == ERROR_SUCCESS; ++i) codes.push_back(code);
  return codes;
}

std::wstring ProductInfo(const std::wstring& code, const wchar_t* property) {
  wchar_t value[MAX_PATH * 2] = L"";
  DWORD n = MAX_PATH * 2;
  if (MsiGetProductInfoW(code.c_str(), property, value, &n) != ERROR_SUCCESS) return L"(none)";
  return std::wstring(value, n);
}

// ---- Where things lie ---------------------------------------------------------------

// The user's own programs folder, %LOCALAPPDATA%\Programs, and Tessaly's in it.
std::wstring InstallFolder() {
  PWSTR known = nullptr;
  std::wstring base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_UserProgramFiles, 0, nullptr, &known)) && known) base = known;
  CoTaskMemFree(known);
  if (base.empty()) {
    wchar_t local[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    base = std::wstring(local) + L"\\Programs";
  }
  return base + L"\\Tessaly";
}

bool FolderExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  win::UniqueFind find = win::FoundFirst(FindFirstFileW((folder + L"\\*").c_str(), &fd));
  if (!find) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileW(find.get(), &fd));
  std::sort(names.begin(), names.end());
  return names;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// What self-registration writes for the two modules: the build's own modules,
// registered into stand-ins (the registry is not touched).
std::vector<regrows::Registration> SelfRegistration() {
  return {regrows::Harvest(testhost::WindowsPath(TESSALY_ADDIN_MODULE)),
          regrows::Harvest(testhost::WindowsPath(TESSALY_PLAYER_MODULE))};
}

// The number of values at and below root\path.
size_t ValuesBelow(HKEY root, const std::wstring& path) {
  com::RegKey key = com::RegKey::Open(root, path);
  if (!key) return 0;
  DWORD subkeys = 0, values = 0;
  RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  size_t n = values;
  for (DWORD i = 0; i < subkeys; ++i) {
    wchar_t name[256];
    DWORD size = 256;
    if (RegEnumKeyExW(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      n += ValuesBelow(root, path + L"\\" + std::wstring(name, size));
  }
  return n;
}

// Where COM creates objects only from the machine's classes (Wine), the installed
// per-user classes are copied there while this lives, so that the host can create
// the add-in by its ProgID; they are removed again afterwards.
class MachineCopyOfUserClasses {
 public:
  explicit MachineCopyOfUserClasses(const std::vector<regrows::Registration>& regs) {
    if (testhost::ProgIdResolves(L"Corvane.Connect")) return;
    for (const regrows::Registration& r : regs)
      for (const std::wstring& root : r.roots) {
        if (root.rfind(L"Software\\Classes\\", 0) != 0) continue;
        com::RegKey target = com::RegKey::Create(HKEY_LOCAL_MACHINE, root);
        com::RegKey source = com::RegKey::Open(HKEY_CURRENT_USER, root);
        if (source) RegCopyTreeW(source.get(), nullptr, target.get());
        copied_.push_back(root);
      }
  }
  ~MachineCopyOfUserClasses() {
    for (const std::wstring& k : copied_) {
      try {
        com::DeleteKeyTree(HKEY_LOCAL_MACHINE, k);
      } catch (const com::Error&) {
      }
    }
  }
  MachineCopyOfUserClasses(const MachineCopyOfUserClasses&) = delete;
  MachineCopyOfUserClasses& operator=(const MachineCopyOfUserClasses&) = delete;
  bool copied() const { return !copied_.empty(); }

 private:
  std::vector<std::wstring> copied_;
};

// Removes whatever an earlier run that did not finish left installed, and its copy
// of the classes, so that a run starts from nothing.
void RemoveAnyInstalled() {
  for (const std::wstring& code : Installed()) {
    double s = 0;
    testkit::note("removing " + U8(code) + " left by an earlier run: exit " +
                  std::to_string(Msiexec(L"/x " + code + L" /qn", s)));
  }
  for (const regrows::Registration& r : SelfRegistration())
    for (const std::wstring& root : r.roots)
      if (root.rfind(L"Software\\Classes\\", 0) == 0) com::DeleteKeyTree(HKEY_LOCAL_MACHINE, root);
}

}  // namespace

TEST_CASE("a silent install of an older package, then of this one, leaves one entry of this version") {
  REQUIRE(testhost::FileExists(Package()));
  REQUIRE(testhost::FileExists(OlderPackage()));
  RemoveAnyInstalled();
  REQUIRE(Installed().empty());

  // Per user: the package asks for no elevation.
  MsiHandle summary;
  INT words = 0;
  UINT type = 0;
  REQUIRE_EQ(MsiGetSummaryInformationW(0, Package().c_str(), 0, summary.put()), UINT(ERROR_SUCCESS));
  MsiSummaryInfoGetPropertyW(summary.get(), PID_WORDCOUNT, &type, &words, nullptr, nullptr, nullptr);
  CHECK((words & msidbSumInfoSourceTypeLUAPackage) != 0);  // "elevated privileges are not required"

  double s = 0;
  REQUIRE_EQ(Msiexec(L"/i \"" + OlderPackage() + L"\" /qn", s), 0);
  testkit::note("install of the older package: " + Seconds(s));
  const std::wstring older = Property(OlderPackage(), L"ProductCode");
  CHECK(Installed() == std::vector<std::wstring>{older});

  REQUIRE_EQ(Msiexec(L"/i \"" + Package() + L"\" /qn", s), 0);
  testkit::note("upgrade to this package: " + Seconds(s));
  const std::wstring code = Property(Package(), L"ProductCode");
  CHECK(Installed() == std::vector<std::wstring>{code});
  CHECK_EQ(MsiQueryProductStateW(older.c_str()), INSTALLSTATE_UNKNOWN);

  // The entry in the list of installed programs, for this user.
  CHECK_EQ(U8(ProductInfo(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME)), U8(L"Tessaly工具箱"));
  CHECK_EQ(U8(ProductInfo(code, INSTALLPROPERTY_PUBLISHER)), std::string("Corvane"));
  CHECK_EQ(U8(ProductInfo(code, INSTALLPROPERTY_VERSIONSTRING)), std::string(TESSALY_VERSION_TEXT));
  const std::wstring icon = ProductInfo(code, INSTALLPROPERTY_PRODUCTICON);
  if (!CHECK(testhost::FileExists(icon))) testkit::note("icon: " + U8(icon));
  wchar_t version[64] = L"";
  DWORD n = 64;
  CHECK_EQ(MsiGetProductInfoExW(code.c_str(), nullptr, MSIINSTALLCONTEXT_USERUNMANAGED, INSTALLPROPERTY_VERSIONSTRING,
                                version, &n),
           UINT(ERROR_SUCCESS));
}

TEST_CASE("the files lie in the user's programs folder and the keys are self-registration's, pointing at them") {
  REQUIRE(!Installed().empty());
  const std::wstring folder = InstallFolder();
  testkit::note("installed in " + U8(folder));
  CHECK(FilesIn(folder) == PackageFiles(Package()));
  CHECK(PackageFiles(Package()).size() >= 16);  // the two modules and the movies

  for (const regrows::Registration& reg : SelfRegistration()) {
    const std::wstring installed = folder + L"\\" + reg.module.substr(reg.module.find_last_of(L'\\') + 1);
    size_t values = 0;
    for (const regrows::Row& row : reg.rows) {
      const bool ours = std::any_of(reg.roots.begin(), reg.roots.end(), [&](const std::wstring& r) {
        return row.key.size() >= r.size() && SamePath(row.key.substr(0, r.size()), r);
      });
      if (!ours) continue;
      const std::string where = U8(row.key + L"\\" + row.name);
      if (!row.is_value) {
        if (!CHECK(testhost::KeyExists(HKEY_CURRENT_USER, row.key))) testkit::note("missing " + where);
        continue;
      }
      ++values;
      if (row.type == REG_DWORD) {
        DWORD got = 0;
        if (!CHECK(testhost::ReadDword(HKEY_CURRENT_USER, row.key, row.name.c_str(), got)) ||
            !CHECK_EQ(got, row.number))
          testkit::note(where);
        continue;
      }
      std::wstring got;
      if (!CHECK(testhost::ReadString(HKEY_CURRENT_USER, row.key, row.name.empty() ? nullptr : row.name.c_str(), got))) {
        testkit::note("missing " + where);
        continue;
      }
      if (SamePath(row.text, reg.module)) {
        // The module's own path: the installed file, which is there.
        if (!CHECK(SamePath(got, installed)) || !CHECK(testhost::FileExists(got))) testkit::note(where + ": " + U8(got));
      } else if (SamePath(row.text, FolderOf(reg.module))) {
        // The module's folder (the installer writes it with a closing "\").
        if (!CHECK(SamePath(got, folder) || SamePath(got, folder + L"\\"))) testkit::note(where + ": " + U8(got));
      } else if (row.text.size() > reg.module.size() && SamePath(row.text.substr(0, reg.module.size()), reg.module) &&
                 row.text[reg.module.size()] == L',') {
        // The module's path and a resource number (a control's toolbox bitmap).
        const std::wstring tail = row.text.substr(reg.module.size());
        if (!CHECK(got.size() > tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0 &&
                   SamePath(got.substr(0, got.size() - tail.size()), installed)))
          testkit::note(where + ": " + U8(got));
      } else if (!CHECK_EQ(U8(got), U8(row.text))) {
        testkit::note(where);
      }
    }
    // Nothing more than self-registration writes.
    size_t found = 0;
    for (const std::wstring& r : reg.roots) found += ValuesBelow(HKEY_CURRENT_USER, r);
    CHECK_EQ(found, values);
  }
  // The type library for this bitness's Office.
  CHECK(testhost::KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\TypeLib\\{6E1B7C20-3F4A-4C8E-9B21-5A7D0C3E8F01}\\1.0\\409\\" +
                                                   std::wstring(com::kTypeLibPlatform)));
}

TEST_CASE("the substitute host of this bitness runs the installed add-in by its ProgID with the installed player") {
  REQUIRE(!Installed().empty());
  MachineCopyOfUserClasses machine(SelfRegistration());
  if (machine.copied())
    testkit::note("this system creates objects from the machine's classes only (Wine): the installed per-user "
                  "classes are copied there for the host's run and removed afterwards");
  REQUIRE(testhost::ProgIdResolves(L"Corvane.Connect"));
  const std::wstring host = testhost::WindowsPath(TESSALY_PACKAGE_HOST);
  CHECK_EQ(testhost::RunProcess(L"\"" + host + L"\" \"" + InstallFolder() + L"\"", 120000), 0);
}

TEST_CASE("a repair brings back a deleted file and the add-in key Excel's list removes") {
  REQUIRE(!Installed().empty());
  const std::wstring folder = InstallFolder();
  const wchar_t kAddinKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\Corvane.Connect";
  REQUIRE(DeleteFileW((folder + L"\\wren.dll").c_str()));
  com::DeleteKeyTree(HKEY_CURRENT_USER, kAddinKey);
  double s = 0;
  // The list of installed programs repairs with msiexec /fomus {product code}, which
  // Wine's msiexec does not take; the same reinstallation through the package:
  REQUIRE_EQ(Msiexec(L"/i \"" + Package() + L"\" REINSTALL=ALL REINSTALLMODE=omus /qn", s), 0);
  testkit::note("repair: " + Seconds(s));
  CHECK(testhost::FileExists(folder + L"\\wren.dll"));
  DWORD load = 0;
  CHECK(testhost::ReadDword(HKEY_CURRENT_USER, kAddinKey, L"LoadBehavior", load) && load == 3);
  CHECK_EQ(Installed().size(), size_t(1));
}

#ifdef TESSALY_OTHER_PACKAGE
// (The 64-bit run only: a 64-bit Windows installs both packages.)
namespace {
// The machine type of a module file: IMAGE_FILE_MACHINE_I386 or _AMD64.
WORD Machine(const std::wstring& path) {
  win::UniqueHandle f = win::OpenedFile(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  IMAGE_DOS_HEADER dos{};
  DWORD n = 0;
  if (!f || !ReadFile(f.get(), &dos, sizeof dos, &n, nullptr) || n != sizeof dos) return 0;
  IMAGE_FILE_HEADER file{};
  DWORD signature = 0;
  SetFilePointer(f.get(), dos.e_lfanew, nullptr, FILE_BEGIN);
  if (!ReadFile(f.get(), &signature, sizeof signature, &n, nullptr) ||
      !ReadFile(f.get(), &file, sizeof file, &n, nullptr))
    return 0;
  return signature == IMAGE_NT_SIGNATURE ? file.Machine : 0;
}
}  // namespace

TEST_CASE("the package of the other bitness replaces this one: one Tessaly per user") {
  // Per-user classes are one set for both bitnesses: a second Tessaly beside the
  // first would take over its keys, and removing either would break the other.
  const std::wstring other = testhost::WindowsPath(TESSALY_OTHER_PACKAGE);
  if (!testhost::FileExists(other)) SKIP("the other bitness's package is not built");
  REQUIRE_EQ(Installed().size(), size_t(1));
  const WORD ours = Machine(InstallFolder() + L"\\Tessaly.dll");
  double s = 0;
  REQUIRE_EQ(Msiexec(L"/i \"" + other + L"\" /qn", s), 0);
  CHECK(Installed() == std::vector<std::wstring>{Property(other, L"ProductCode")});
  CHECK(Machine(InstallFolder() + L"\\Tessaly.dll") != ours);
  REQUIRE_EQ(Msiexec(L"/i \"" + Package() + L"\" /qn", s), 0);
  CHECK(Installed() == std::vector<std::wstring>{Property(Package(), L"ProductCode")});
  CHECK_EQ(Machine(InstallFolder() + L"\\Tessaly.dll"), ours);
}
#endif

TEST_CASE("a silent removal leaves no file and no key of ours") {
  const std::vector<std::wstring> codes = Installed();
  REQUIRE_EQ(codes.size(), size_t(1));
  const std::wstring icon = ProductInfo(codes[0], INSTALLPROPERTY_PRODUCTICON);
  double s = 0;
  REQUIRE_EQ(Msiexec(L"/x \"" + Package() + L"\" /qn", s), 0);
  testkit::note("removal: " + Seconds(s));
  CHECK(Installed().empty());
  CHECK(!FolderExists(InstallFolder()));
  CHECK(!testhost::FileExists(icon));
  for (const regrows::Registration& reg : SelfRegistration())
    for (const std::wstring& root : reg.roots)
      for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (!CHECK(!testhost::KeyExists(hive, root))) testkit::note("left behind: " + U8(root));
}
