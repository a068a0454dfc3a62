// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// Self-registration of in-process servers, for the whole machine or for the current
// user (Software\Classes under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER). The keys are
// written from tables, and unregistration removes exactly those keys.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace com {

enum class Scope { Machine, User };

// The scope DllInstall's command line asks for: "user" (regsvr32 /n /i:user) gives
// User, anything else Machine.
Scope ScopeFromInstallArg(const wchar_t* cmdline);

// The Software\Classes root of a scope.
HKEY ClassesRoot(Scope scope);
extern const wchar_t kClassesPath[];  // L"Software\\Classes"

// A key below a class's CLSID\{clsid} key, written and removed with the class: what
// an ActiveX control adds ("Control", "MiscStatus\1", "ToolboxBitmap32",
// "Implemented Categories\{catid}"), say.
struct ClassKey {
  const wchar_t* path;            // below CLSID\{clsid}
  const wchar_t* value;           // its default value (REG_SZ); null: none
  bool after_module_path = false; // the value is this module's path followed by `value` (",1")
};

// The platform key a type library is registered under for this module's bitness:
// L"win64" in a 64-bit module, L"win32" in a 32-bit one (TypeLib\{libid}\1.0\409\win64).
extern const wchar_t kTypeLibPlatform[];

struct ClassEntry {
  CLSID clsid;
  const wchar_t* name;        // the class's description
  const wchar_t* progid;      // e.g. "Corvane.Connect", or a versioned one ("Reelix.Movie.1")
  const wchar_t* threading;   // "Apartment"
  // The version-independent ProgID ("Reelix.Movie"), whose CurVer names `progid`;
  // null when the class has only the one.
  const wchar_t* version_independent_progid = nullptr;
  std::vector<ClassKey> keys = {};
};

// A dual interface described by the module's type library; marshalled by the
// automation marshaler.
struct InterfaceEntry {
  IID iid;
  const wchar_t* name;
};

struct TypeLibEntry {
  GUID libid;
  WORD major, minor;
  LCID lcid;
  const wchar_t* description;
};

struct ServerEntry {
  std::vector<ClassEntry> classes;
  std::vector<InterfaceEntry> interfaces;
  TypeLibEntry typelib;  // embedded in the module as TYPELIB resource 1
};

// Writes, under the scope's classes root: CLSID\{clsid} (name, InprocServer32 = this
// module's path with its ThreadingModel, ProgID, VersionIndependentProgID when there
// is one, TypeLib, Programmable, the class's own keys), the ProgID keys (and the
// version-independent one with CurVer), TypeLib\{libid}\major.minor (description,
// lcid\<kTypeLibPlatform> = module path, FLAGS, HELPDIR) and Interface\{iid} (name,
// ProxyStubClsid32, TypeLib). Throws com::Error.
void RegisterServer(Scope scope, const ServerEntry& server);
// Removes what RegisterServer writes; keys already gone are success. The type
// library's key is shared by both bitnesses on 64-bit Windows: only this bitness's
// platform key goes, and the version key with it when no other platform is left.
void UnregisterServer(Scope scope, const ServerEntry& server);

std::wstring GuidString(const GUID& g);

// Whether `progid` names a class that can be created here: it resolves to a CLSID
// with a local server, or with an in-process server whose file is there (a class
// whose keys outlived its file, as an uninstalled control leaves them, is not).
bool ClassInstalled(const wchar_t* progid);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

}  // namespace com
