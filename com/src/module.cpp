/*
 * Serves a module's class factories, its unload answer and its registration from one ServerModule
 * table. GetClassObject finds the row for a CLSID and hands out a factory that refers to that row,
 * so the table must outlive its factories. LockServer feeds the same module lock count that
 * CanUnloadNow reads. Registration writes the server's entry first and the host keys second, and a
 * failure in either step removes both.
 */
#include "com/module.h"

#include <atomic>

#include "com/handles.h"
#include "com/object.h"
#include "com/server.h"

namespace com {
namespace {

// Locks taken by IClassFactory::LockServer and not yet given back. An unlock
// without a lock is ignored, so that no client can take the module's count below
// what its live objects hold.
std::atomic<long> g_server_locks{0};

class ClassFactory final : public Object<ClassFactory, IClassFactory> {
 public:
  ClassFactory(const ServedClass& served, const wchar_t* source) : served_(served), source_(source) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Firewall(source_, [&] {
      // This Ptr drops the creation reference when the body ends, so a refused `iid` destroys the
      // new object, while on success the caller's reference remains.
      Ptr<IUnknown> object = served_.create();
      if (!object) throw Error(E_UNEXPECTED, L"The class made no object");
      Check(object->QueryInterface(iid, out), L"CreateInstance");
    });
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++g_server_locks;
      LockModule();
      return S_OK;
    }
    long held = g_server_locks.load();
    // A failed exchange reloads `held`, so when two unlocks race for one lock, one takes 1 to 0
    // and the other then sees 0 and stops. After a success `held` still has the value from before
    // the decrement, which is why the test below is for more than zero.
    while (held > 0 && !g_server_locks.compare_exchange_weak(held, held - 1)) {
    }
    if (held > 0) UnlockModule();
    return S_OK;
  }

 private:
  const ServedClass& served_;
  const wchar_t* source_;
};

ServerEntry EntryOf(const ServerModule& module) {
  ServerEntry entry;
  // Registration and removal both build their entry here, so they work from the same rows.
  entry.interfaces.assign(module.interfaces.begin(), module.interfaces.end());
  entry.typelib = module.typelib;
  for (const ServedClass& c : module.classes)
    entry.classes.push_back({c.clsid, c.name, c.progid, c.threading, c.version_independent_progid,
                             std::vector<ClassKey>(c.keys.begin(), c.keys.end())});
  return entry;
}

void WriteHostKeys(const ServerModule& module) {
  for (const HostKey& k : module.host_keys) {
    RegKey key = RegKey::Create(k.root, k.path);
    for (const RegistryValue& v : k.values) {
      // A null text marks the value as a number.
      if (v.text) key.SetString(v.name, v.text);
      else key.SetDword(v.name, v.number);
    }
  }
}

// Throws com::Error at the first key that cannot be removed.
void Unregister(const ServerModule& module, Scope scope) {
  UnregisterServer(scope, EntryOf(module));
  for (const HostKey& k : module.host_keys) DeleteKeyTree(k.root, k.path);
}

}  // namespace

HRESULT GetClassObject(const ServerModule& module, REFCLSID clsid, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ServedClass& served : module.classes) {
    if (clsid != served.clsid) continue;
    return Firewall(module.source, [&] {
      // attach adopts the reference that `new` gives, and QueryInterface adds the caller's own. If
      // it refuses, the factory goes away with this Ptr.
      auto factory = Ptr<IClassFactory>::attach(new ClassFactory(served, module.source));
      Check(factory->QueryInterface(iid, out), L"DllGetClassObject");
    });
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() noexcept { return ModuleLocks() == 0 ? S_OK : S_FALSE; }

HRESULT RegisterModule(const ServerModule& module, Scope scope) noexcept {
  const HRESULT hr = Firewall(module.source, [&] {
    RegisterServer(scope, EntryOf(module));
    WriteHostKeys(module);
  });
  if (SUCCEEDED(hr)) return S_OK;
  // Leave no half registration behind, a half-written host key included; the
  // failure reported is the registration's own.
  try {
    Unregister(module, scope);
  } catch (...) {
  }
  return hr;
}

HRESULT UnregisterModule(const ServerModule& module, Scope scope) noexcept {
  return Firewall(module.source, [&] { Unregister(module, scope); });
}

HRESULT InstallModule(const ServerModule& module, BOOL install, LPCWSTR cmdline) noexcept {
  // "user" in upper or lower case selects the user's scope; null or an empty string selects the
  // machine's.
  const Scope scope = ScopeFromInstallArg(cmdline);
  return install ? RegisterModule(module, scope) : UnregisterModule(module, scope);
}

}  // namespace com
