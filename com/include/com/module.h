// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// An in-process COM server, described once: the classes it serves (each with its
// factory function), its type library and dual interfaces, and the keys of its host
// that are written and removed together with the classes. The module's exports
// (DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer,
// DllInstall) come from that description:
//
//   const com::ServedClass kClasses[] = {{kClsid, L"My.Thing", L"Thing", L"Apartment", &NewThing}};
//   const com::InterfaceEntry kInterfaces[] = {{kIidThing, L"_Thing"}};
//   const com::ServerModule kModule{L"my.dll", kClasses, kInterfaces, {kLibId, 1, 0, 0, L"My library"}};
//   COM_SERVER_EXPORTS(kModule)
//
// The module's .def file exports them by name.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>

#include "com/ptr.h"
#include "com/registration.h"
#include "com/server.h"

namespace com {

// A fixed table (a static array) seen as a range; empty when default-constructed.
template <typename T>
class Table {
 public:
  constexpr Table() = default;
  template <size_t N>
  constexpr Table(const T (&items)[N]) : items_(items), size_(N) {}
  constexpr const T* begin() const { return items_; }
  constexpr const T* end() const { return items_ + size_; }
  constexpr size_t size() const { return size_; }

 private:
  const T* items_ = nullptr;
  size_t size_ = 0;
};

// A new instance of a class, holding one reference. Failures throw (com::Error,
// std::bad_alloc); they come back from IClassFactory::CreateInstance as HRESULTs.
using ClassFactoryFunction = Ptr<IUnknown> (*)();

struct ServedClass {
  CLSID clsid;
  const wchar_t* progid;     // e.g. "Corvane.Connect", or a versioned one ("Reelix.Movie.1")
  const wchar_t* name;       // the class's description in the registry
  const wchar_t* threading;  // "Apartment"
  ClassFactoryFunction create;
  // The version-independent ProgID, when `progid` is a versioned one.
  const wchar_t* version_independent_progid = nullptr;
  // More keys below CLSID\{clsid}, as an ActiveX control has them.
  Table<ClassKey> keys = {};
};

// One value of a host key: text (REG_SZ) when `text` is set, else a number (REG_DWORD).
struct RegistryValue {
  const wchar_t* name;  // null: the key's default value
  const wchar_t* text;
  DWORD number;
};
constexpr RegistryValue TextValue(const wchar_t* name, const wchar_t* text) { return {name, text, 0}; }
constexpr RegistryValue NumberValue(const wchar_t* name, DWORD number) { return {name, nullptr, number}; }

// A key outside the classes root (the host's add-in key, say): written after the
// classes in either scope, deleted with everything below it after them.
struct HostKey {
  HKEY root;
  const wchar_t* path;
  Table<RegistryValue> values;
};

struct ServerModule {
  const wchar_t* source;  // names the module in error info
  Table<ServedClass> classes;
  Table<InterfaceEntry> interfaces;
  TypeLibEntry typelib;  // embedded in the module as TYPELIB resource 1
  Table<HostKey> host_keys;
};

// ---- What the exports run (none of them throws) --------------------------------------

// A class factory for `clsid` (CLASS_E_CLASSNOTAVAILABLE for a class the module does
// not serve). Each factory is a COM object of its own, with a reference count, and
// holds the module while it lives. Its CreateInstance refuses an outer object
// (CLASS_E_NOAGGREGATION) and runs the class's function behind the firewall.
HRESULT GetClassObject(const ServerModule& module, REFCLSID clsid, REFIID iid, void** out) noexcept;
// S_OK only when no object, factory, LockServer lock, window or thread holds the
// module (com::ModuleLocks() is zero), else S_FALSE.
HRESULT CanUnloadNow() noexcept;
// Registers the classes, type library and interfaces under the scope's classes root
// (com::RegisterServer), then the host keys. A failure leaves nothing of it behind
// and comes back with its own code and error info.
HRESULT RegisterModule(const ServerModule& module, Scope scope) noexcept;
// Removes what RegisterModule writes; what is already gone is success.
HRESULT UnregisterModule(const ServerModule& module, Scope scope) noexcept;
// DllInstall: registration (install) or its removal for the scope `cmdline` names
// (L"user": the current user, as regsvr32 /n /i:user passes it; otherwise the machine).
HRESULT InstallModule(const ServerModule& module, BOOL install, LPCWSTR cmdline) noexcept;

}  // namespace com

// The exports of a module that is only ever created: DllGetClassObject and
// DllCanUnloadNow from `module` (a com::ServerModule).
#define COM_SERVER_CLASS_EXPORTS(module)                                                                      \
  extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {             \
    return ::com::GetClassObject(module, clsid, iid, out);                                                   \
  }                                                                                                           \
  extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return ::com::CanUnloadNow(); }

// Every export of a self-registering server: DllRegisterServer and
// DllUnregisterServer for the machine, DllInstall for either scope.
#define COM_SERVER_EXPORTS(module)                                                                            \
  COM_SERVER_CLASS_EXPORTS(module)                                                                            \
  extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {                                                    \
    return ::com::RegisterModule(module, ::com::Scope::Machine);                                              \
  }                                                                                                           \
  extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {                                                  \
    return ::com::UnregisterModule(module, ::com::Scope::Machine);                                            \
  }                                                                                                           \
  extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdline) {                              \
    return ::com::InstallModule(module, install, cmdline);                                                    \
  }
