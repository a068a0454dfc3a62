// wren.dll's entry points: DllMain, the class factory, unloading and registration
// for the whole machine or the current user.
#include <windows.h>

#include "com/registration.h"
#include "com/server.h"
#include "identity.h"
#include "overlay.h"
#include "reelix.h"

namespace {

const wchar_t kSource[] = L"wren.dll";

com::ServerEntry Server() {
  return com::ServerEntry{{{player::kClsidCoReelix, player::kClassName, player::kProgId, L"Apartment"}},
                          {{player::kIidCoReelix, player::kInterfaceName}},
                          {player::kLibId, player::kLibMajor, player::kLibMinor, player::kLibLcid, player::kLibDescription}};
}

// One factory for the module's life; each reference to it keeps the module loaded.
class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    com::LockModule();
    return 2;
  }
  STDMETHODIMP_(ULONG) Release() override {
    com::UnlockModule();
    return 1;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return player::CreateCoReelix(iid, out);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    lock ? com::LockModule() : com::UnlockModule();
    return S_OK;
  }
};

Factory g_factory;

HRESULT Register(com::Scope scope) {
  return com::Firewall(kSource, [scope] {
    try {
      com::RegisterServer(scope, Server());
    } catch (...) {
      try {
        com::UnregisterServer(scope, Server());  // nothing half-written stays behind
      } catch (...) {
      }
      throw;
    }
  });
}

HRESULT Unregister(com::Scope scope) {
  return com::Firewall(kSource, [scope] { com::UnregisterServer(scope, Server()); });
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) com::SetModuleInstance(instance);
  // Unloaded by FreeLibrary (never at process exit, where the overlay thread may
  // have been cut off anywhere): the overlay thread has ended, since it held a
  // reference to this module.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) player::ForgetOverlayAtUnload();
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, player::kClsidCoReelix)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::ModuleLocks() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return Register(com::Scope::Machine); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return Unregister(com::Scope::Machine); }

// regsvr32 /n /i:user (install) and /u /n /i:user: the same for the current user.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command_line) {
  com::Scope scope = com::ScopeFromInstallArg(command_line);
  return install ? Register(scope) : Unregister(scope);
}
