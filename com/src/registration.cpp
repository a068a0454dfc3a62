/*
 * Writes and removes the registry entries by which COM finds a server's classes, type library and
 * interfaces, under Software\Classes of the user or the machine. RegisterServer and
 * UnregisterServer build their paths from the same ServerEntry with the same helpers, so a key
 * added to one may need a counterpart in the other. RegisterServer throws at the first key it
 * cannot write and leaves the earlier ones for its caller to undo. ClassInstalled is the reading
 * side and searches the merged view, HKEY_CLASSES_ROOT.
 */
#include "com/registration.h"

#include <objbase.h>

#include <initializer_list>

#include "com/handles.h"
#include "com/server.h"

namespace com {

const wchar_t kClassesPath[] = L"Software\\Classes";
#ifdef _WIN64
const wchar_t kTypeLibPlatform[] = L"win64";
#else
const wchar_t kTypeLibPlatform[] = L"win32";
#endif

namespace {

// The automation marshaler, for dual interfaces.
const wchar_t kOleAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring Path(const std::wstring& rest) { return std::wstring(kClassesPath) + L"\\" + rest; }

// Type library versions are hexadecimal in the registry: major 1, minor 10 gives "1.a".
std::wstring Version(WORD major, WORD minor) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%x.%x", major, minor);
  return buf;
}

// The LCID key has neither prefix nor leading zeros: 1033 gives "409".
std::wstring Hex(DWORD v) {
  wchar_t buf[16];
  swprintf(buf, 16, L"%lx", static_cast<unsigned long>(v));
  return buf;
}

std::wstring Folder(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return path;
  // The root keeps its backslash, since "D:" alone would mean the current directory of that drive.
  // "D:\x\y.dll" takes the line below and gives "D:\x".
  if (slash == 2 && path.size() > 1 && path[1] == L':') return path.substr(0, 3);  // "D:\"
  return path.substr(0, slash);
}

// Whether root\path has a subkey whose name is not among `ignored`.
bool HasSubkeyOtherThan(HKEY root, const std::wstring& path, std::initializer_list<const wchar_t*> ignored) {
  RegKey key = RegKey::Open(root, path);
  if (!key) return false;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyEx overwrites size with the name's length, so it is set again on each pass. 256
    // holds the longest key name, 255 characters, and its terminator.
    DWORD size = 256;
    LONG rc = RegEnumKeyExW(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return false;
    if (rc != ERROR_SUCCESS) return true;  // unreadable: keep the key
    bool known = false;
    // Registry key names ignore case, and so does this comparison.
    for (const wchar_t* n : ignored) known = known || CompareStringOrdinal(name, -1, n, -1, TRUE) == CSTR_EQUAL;
    if (!known) return true;
  }
}

}  // namespace

// Only "user", in any letter case, selects the user's registry; null and any other text mean the
// machine.
Scope ScopeFromInstallArg(const wchar_t* cmdline) {
  if (cmdline && CompareStringOrdinal(cmdline, -1, L"user", -1, TRUE) == CSTR_EQUAL) return Scope::User;
  return Scope::Machine;
}

HKEY ClassesRoot(Scope scope) { return scope == Scope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

std::wstring GuidString(const GUID& g) {
  // The text takes 38 characters and a terminator.
  wchar_t buf[40] = L"";
  StringFromGUID2(g, buf, 40);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
  return buf;
}

namespace {

// The file an in-process server's registration names: environment strings expanded,
// quotes taken off; a bare file name is looked for as LoadLibrary would.
bool ServerFileExists(std::wstring path) {
  // The length test keeps a single quote character from being taken for a pair.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  if (path.empty() || path.size() > 32767) return false;
  std::wstring expanded(32768, L'\0');
  DWORD n = ExpandEnvironmentStringsW(path.c_str(), &expanded[0], DWORD(expanded.size()));
  // n counts the terminator: above the buffer size the text did not fit, otherwise n - 1
  // characters are the path.
  if (n == 0 || n > expanded.size()) return false;
  expanded.resize(n - 1);
  if (expanded.find(L'\\') == std::wstring::npos && expanded.find(L'/') == std::wstring::npos) {
    wchar_t found[MAX_PATH];
    // Only existence matters. A path too long for `found` still returns its required length, which
    // is nonzero.
    return SearchPathW(nullptr, expanded.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
  }
  const DWORD attributes = GetFileAttributesW(expanded.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool ClassInstalled(const wchar_t* progid) {
  try {
    CLSID clsid{};
    if (!progid || FAILED(CLSIDFromProgID(progid, &clsid))) return false;
    const std::wstring key = L"CLSID\\" + GuidString(clsid);
    // A local server counts as installed by its key alone, without a look at its file.
    if (RegKey::Open(HKEY_CLASSES_ROOT, key + L"\\LocalServer32")) return true;
    const RegKey inproc = RegKey::Open(HKEY_CLASSES_ROOT, key + L"\\InprocServer32");
    std::wstring file;
    // The default value must name an existing file, so a registration left behind by a deleted DLL
    // does not count.
    return inproc && inproc.GetString(nullptr, file) && ServerFileExists(file);
  } catch (...) {
    return false;  // a registry that cannot be read offers no class
  }
}

void RegisterServer(Scope scope, const ServerEntry& server) {
  HKEY root = ClassesRoot(scope);
  const std::wstring module = ModulePath();
  const std::wstring libid = GuidString(server.typelib.libid);
  const std::wstring version = Version(server.typelib.major, server.typelib.minor);

  for (const ClassEntry& c : server.classes) {
    const std::wstring clsid = GuidString(c.clsid);
    RegKey::Create(root, Path(L"CLSID\\" + clsid)).SetString(nullptr, c.name);
    RegKey inproc = RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\InprocServer32"));
    inproc.SetString(nullptr, module);
    // COM reads ThreadingModel to decide which apartment the object is created in; without it the
    // class is bound to the main thread's apartment.
    inproc.SetString(L"ThreadingModel", c.threading);
    RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\ProgID")).SetString(nullptr, c.progid);
    RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\TypeLib")).SetString(nullptr, libid);
    RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\VERSION")).SetString(nullptr, version);
    RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\Programmable"));
    RegKey::Create(root, Path(c.progid)).SetString(nullptr, c.name);
    RegKey::Create(root, Path(std::wstring(c.progid) + L"\\CLSID")).SetString(nullptr, clsid);
    // The version-independent name leads to the same class, and its CurVer names the versioned
    // ProgID.
    if (const wchar_t* vi = c.version_independent_progid) {
      RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\VersionIndependentProgID")).SetString(nullptr, vi);
      RegKey::Create(root, Path(vi)).SetString(nullptr, c.name);
      RegKey::Create(root, Path(std::wstring(vi) + L"\\CLSID")).SetString(nullptr, clsid);
      RegKey::Create(root, Path(std::wstring(vi) + L"\\CurVer")).SetString(nullptr, c.progid);
    }
    for (const ClassKey& k : c.keys) {
      RegKey key = RegKey::Create(root, Path(L"CLSID\\" + clsid + L"\\" + k.path));
      // A null value leaves just the key. With after_module_path the text is joined on without a
      // separator: ",1" after C:\a.dll gives "C:\a.dll,1".
      if (k.value) key.SetString(nullptr, k.after_module_path ? module + k.value : std::wstring(k.value));
    }
  }

  const std::wstring lib = L"TypeLib\\" + libid + L"\\" + version;
  RegKey::Create(root, Path(lib)).SetString(nullptr, server.typelib.description);
  // The path ends in LCID and platform, as in 1.0\0\win64, so 32-bit and 64-bit builds can each
  // register their own file under one version.
  RegKey::Create(root, Path(lib + L"\\" + Hex(server.typelib.lcid) + L"\\" + kTypeLibPlatform)).SetString(nullptr, module);
  RegKey::Create(root, Path(lib + L"\\FLAGS")).SetString(nullptr, L"0");
  RegKey::Create(root, Path(lib + L"\\HELPDIR")).SetString(nullptr, Folder(module));

  for (const InterfaceEntry& i : server.interfaces) {
    const std::wstring key = L"Interface\\" + GuidString(i.iid);
    RegKey::Create(root, Path(key)).SetString(nullptr, i.name);
    RegKey::Create(root, Path(key + L"\\ProxyStubClsid")).SetString(nullptr, kOleAutomationProxy);
    RegKey::Create(root, Path(key + L"\\ProxyStubClsid32")).SetString(nullptr, kOleAutomationProxy);
    // The automation marshaler builds its proxies from the type library, which it finds through
    // this key and its Version value.
    RegKey tl = RegKey::Create(root, Path(key + L"\\TypeLib"));
    tl.SetString(nullptr, libid);
    tl.SetString(L"Version", version);
  }
}

// Works from the leaves of the type library's branch upwards, because other builds, languages or
// versions may share the upper keys. Keys that are already missing are no error; the first one
// that cannot be deleted throws and leaves the rest in place.
void UnregisterServer(Scope scope, const ServerEntry& server) {
  HKEY root = ClassesRoot(scope);
  for (const ClassEntry& c : server.classes) {
    DeleteKeyTree(root, Path(L"CLSID\\" + GuidString(c.clsid)));
    DeleteKeyTree(root, Path(c.progid));
    if (c.version_independent_progid) DeleteKeyTree(root, Path(c.version_independent_progid));
  }
  const std::wstring libid = GuidString(server.typelib.libid);
  const std::wstring lib = Path(L"TypeLib\\" + libid + L"\\" + Version(server.typelib.major, server.typelib.minor));
  const std::wstring lcid = lib + L"\\" + Hex(server.typelib.lcid);
  // Only this build's platform goes; the LCID key stays while the other platform is still
  // registered in it.
  DeleteKeyTree(root, lcid + L"\\" + kTypeLibPlatform);
  DeleteKeyIfEmpty(root, lcid);
  // FLAGS and HELPDIR belong to the version as a whole and do not keep it alive, but another LCID
  // does. This has to follow the removal of our own LCID key, which would otherwise count as one.
  if (!HasSubkeyOtherThan(root, lib, {L"FLAGS", L"HELPDIR"})) DeleteKeyTree(root, lib);
  // The library's key stays as long as another version is registered below it.
  DeleteKeyIfEmpty(root, Path(L"TypeLib\\" + libid));
  for (const InterfaceEntry& i : server.interfaces) DeleteKeyTree(root, Path(L"Interface\\" + GuidString(i.iid)));
}

}  // namespace com
