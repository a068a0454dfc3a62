// The module's entry points: DllMain, the class factory, unloading and
// self-registration (classes, type library and the host's add-in key).
#include <windows.h>

#include "cbevents.h"
#include "com/handles.h"
#include "com/registration.h"
#include "connect.h"
#include "object.h"
#include "shell/identity.h"

namespace shell {
namespace {

const wchar_t kSource[] = L"Tessaly";

using Create = com::Ptr<IUnknown> (*)();

com::Ptr<IUnknown> CreateConnect() {
  return com::Ptr<IUnknown>::attach(static_cast<IConnect*>(new Connect));
}
com::Ptr<IUnknown> CreateCbEvents() {
  com::Ptr<IDispatch> d = NewCbEvents();
  return com::Ptr<IUnknown>(d.get());
}

struct ClassRow {
  const CLSID& clsid;
  Create create;
};
const ClassRow kClasses[] = {{kClsidConnect, &CreateConnect}, {kClsidCbEvents, &CreateCbEvents}};

class Factory final : public Object<Factory, IClassFactory> {
 public:
  explicit Factory(Create create) : create_(create) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) return Hand(static_cast<IClassFactory*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return com::Firewall(kSource, [&] { com::Check(create_()->QueryInterface(iid, out), L"CreateInstance"); });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) com::LockModule();
    else com::UnlockModule();
    return S_OK;
  }

 private:
  Create create_;
};

const com::ServerEntry& Server() {
  static const com::ServerEntry server{
      {{kClsidConnect, kProgIdConnect, kProgIdConnect, L"Apartment"},
       {kClsidCbEvents, kProgIdCbEvents, kProgIdCbEvents, L"Apartment"}},
      {{kIidConnect, L"_Connect"}, {kIidCbEvents, L"_cbEvents"}},
      {kLibId, kLibMajor, kLibMinor, kLibLcid, kLibDescription}};
  return server;
}

void WriteAddinKey() {
  com::RegKey key = com::RegKey::Create(HKEY_CURRENT_USER, kAddinKey);
  key.SetString(L"FriendlyName", kAddinFriendlyName);
  key.SetString(L"Description", kAddinFriendlyName);
  key.SetDword(L"LoadBehavior", kAddinLoadBehavior);
}

HRESULT Unregister(com::Scope scope) {
  return com::Firewall(kSource, [&] {
    com::UnregisterServer(scope, Server());
    com::DeleteKeyTree(HKEY_CURRENT_USER, kAddinKey);
  });
}

HRESULT Register(com::Scope scope) {
  HRESULT hr = com::Firewall(kSource, [&] {
    com::RegisterServer(scope, Server());
    WriteAddinKey();
  });
  if (FAILED(hr)) {
    // Leave no half registration behind, a half-written add-in key included.
    Unregister(scope);
    return hr;
  }
  return S_OK;
}

}  // namespace
}  // namespace shell

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    com::SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const shell::ClassRow& row : shell::kClasses) {
    if (clsid != row.clsid) continue;
    return com::Firewall(shell::kSource, [&] {
      auto factory = com::Ptr<IClassFactory>::attach(new shell::Factory(row.create));
      com::Check(factory->QueryInterface(iid, out), L"DllGetClassObject");
    });
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return com::ModuleLocks() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return shell::Register(com::Scope::Machine); }
STDAPI DllUnregisterServer() { return shell::Unregister(com::Scope::Machine); }

// regsvr32 /n /i:user registers for the current user; without "user", for the machine.
STDAPI DllInstall(BOOL install, LPCWSTR cmdline) {
  const com::Scope scope = com::ScopeFromInstallArg(cmdline);
  return install ? shell::Register(scope) : shell::Unregister(scope);
}

}  // extern "C"
