// What the Windows benchmarks share: the clock and the figures of a series of times,
// the CPU time of a thread or of the process and the process's memory,
// the build's own modules loaded from their files, calls by name whose failure is a
// result rather than an exception, the player's two calls, and the add-in registered
// while a benchmark runs.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <psapi.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "com/call.h"
#include "com/error.h"
#include "com/ptr.h"
#include "com/variant.h"

namespace bench {

// Performance-counter ticks (as QueryPerformanceCounter gives them) in milliseconds.
inline double TicksMs(LONGLONG ticks) {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return double(ticks) * 1000.0 / double(frequency);
}

// Now, in milliseconds on the performance counter.
inline double NowMs() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return TicksMs(t.QuadPart);
}

// Of a series of times: the value at share `p` of the sorted series (0.5: the median).
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
inline double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

// CPU time used so far, kernel and user, in milliseconds (-1 when the system does not say).
inline double CpuMs(const FILETIME& kernel, const FILETIME& user) {
  auto ms = [](const FILETIME& f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}
inline double ThreadCpuMs(HANDLE thread = GetCurrentThread()) {
  FILETIME created, exited, kernel, user;
  return GetThreadTimes(thread, &created, &exited, &kernel, &user) ? CpuMs(kernel, user) : -1;
}
inline double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  return GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) ? CpuMs(kernel, user) : -1;
}

// The process's memory figures now (working set, commit as PagefileUsage; callers
// link psapi).
inline PROCESS_MEMORY_COUNTERS_EX ProcessMemory() {
  PROCESS_MEMORY_COUNTERS_EX m{};
  m.cb = sizeof(m);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof(m));
  return m;
}

// The benchmark's own folder, and the build's (the benchmarks lie in bench\win of it).
inline std::wstring ExeFolder() {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  const std::wstring p(buf, n);
  return p.substr(0, p.find_last_of(L"\\/"));
}
inline std::wstring BuildFolder() {
  std::wstring dir = ExeFolder();
  for (int i = 0; i < 2; ++i) dir = dir.substr(0, dir.find_last_of(L"\\/"));
  return dir;
}

// A module of the build loaded from its file, whatever the registry says, for the
// life of the process.
class Module {
 public:
  explicit Module(const std::wstring& path) : path_(path), module_(LoadLibraryW(path.c_str())) {}
  bool ok() const { return module_ != nullptr; }
  const std::wstring& path() const { return path_; }

  // An export of the module, or null.
  template <typename F>
  F Export(const char* name) const {
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name))) : nullptr;
  }
  // The class factory of `clsid` from the module's own DllGetClassObject, or null.
  com::Ptr<IClassFactory> Factory(REFCLSID clsid) const {
    com::Ptr<IClassFactory> factory;
    auto get = Export<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
    if (get && FAILED(get(clsid, IID_IClassFactory, factory.put_void()))) factory.reset();
    return factory;
  }

 private:
  std::wstring path_;
  HMODULE module_;
};

// How a call by name ended: its HRESULT (a callee's exception as its own code) and
// description, and what it returned.
struct Result {
  HRESULT hr = S_OK;
  std::wstring description;
  com::Variant value;
  bool ok() const { return hr == S_OK; }
};

// com::Invoke with its failure as the result.
inline Result Invoke(IDispatch* target, const wchar_t* member, WORD flags, std::vector<com::Arg> args = {}) {
  Result r;
  try {
    r.value = com::Invoke(target, member, flags, std::move(args));
  } catch (const com::Error& e) {
    r.hr = e.hr();
    r.description = e.description();
  }
  return r;
}
inline Result Call(IDispatch* target, const wchar_t* method, std::vector<com::Arg> args = {}) {
  return bench::Invoke(target, method, DISPATCH_METHOD, std::move(args));
}
inline Result Get(IDispatch* target, const wchar_t* property) {
  return bench::Invoke(target, property, DISPATCH_PROPERTYGET);
}
inline Result Put(IDispatch* target, const wchar_t* property, com::Variant value) {
  std::vector<com::Arg> args;
  args.emplace_back(std::move(value));
  return bench::Invoke(target, property, DISPATCH_PROPERTYPUT, std::move(args));
}

// The player class `clsid` of a wren.dll loaded from its file: each call, from any
// thread, on an object of its own made by the module's class factory, as the add-in
// makes them.
class Player {
 public:
  Player(const std::wstring& dll, REFCLSID clsid) : module_(dll), clsid_(clsid) {}
  bool ok() const { return module_.Export<void (*)()>("DllGetClassObject") != nullptr; }

  Result Call(const wchar_t* name, std::vector<com::Arg> args = {}) const {
    com::Ptr<IClassFactory> factory = module_.Factory(clsid_);
    com::Ptr<IDispatch> player;
    if (!factory || FAILED(factory->CreateInstance(nullptr, IID_IDispatch, player.put_void())))
      return {E_FAIL, L"", {}};
    return bench::Call(player.get(), name, std::move(args));
  }
  // PlayFlash(mode, path): 0 plays once, any other mode loops.
  Result Play(const std::wstring& path, short mode) const {
    return Call(L"PlayFlash", {com::Variant::I2(mode), com::Variant::Str(path)});
  }
  Result Close() const { return Call(L"CloseFlash"); }

 private:
  Module module_;
  CLSID clsid_;
};

// A module registered by its own entry points while the object lives: for the
// current user, and for the machine too where COM does not find `progid` among the
// user's classes (Wine).
class Registration {
 public:
  Registration(const Module& module, const wchar_t* progid)
      : install_(module.Export<Install>("DllInstall")),
        unregister_(module.Export<Entry>("DllUnregisterServer")) {
    auto do_register = module.Export<Entry>("DllRegisterServer");
    if (!install_ || !do_register || !unregister_) return;
    install_(TRUE, L"user");
    CLSID clsid;
    machine_ = FAILED(CLSIDFromProgID(progid, &clsid));
    if (machine_) do_register();
    ok_ = SUCCEEDED(CLSIDFromProgID(progid, &clsid));
  }
  ~Registration() {
    if (machine_) unregister_();
    if (install_) install_(FALSE, L"user");
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  bool ok() const { return ok_; }  // COM finds the class

 private:
  using Entry = HRESULT(STDAPICALLTYPE*)();
  using Install = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  Install install_;
  Entry unregister_;
  bool ok_ = false, machine_ = false;
};

}  // namespace bench
