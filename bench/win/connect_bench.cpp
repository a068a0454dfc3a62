// How long a host waits for the add-in on a ribbon host: from creating Connect
// (CoCreateInstance) to holding its ribbon XML (OnConnection with the substitute
// host's application, then GetCustomUI), then releasing it. Median over many runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "com/bstr.h"
#include "com/handles.h"
#include "com/office.h"
#include "com/ptr.h"
#include "shell/identity.h"
#include "testhost/host.h"

namespace {

using Entry = HRESULT(STDAPICALLTYPE*)();
using Install = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) { return double(b.QuadPart - a.QuadPart) / double(f.QuadPart); }

// One load of the add-in as a ribbon host makes it; false on any failure.
bool Once(testhost::Host& host, size_t& xml_chars) {
  com::Ptr<IUnknown> addin;
  if (FAILED(CoCreateInstance(shell::kClsidConnect, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, addin.put_void())))
    return false;
  com::Ptr<office::IDTExtensibility2> ext = addin.try_query<office::IDTExtensibility2>(office::IID_IDTExtensibility2);
  if (!ext) return false;
  com::SafeArray custom = com::SafeArray::EmptyVariants();
  SAFEARRAY* arr = custom.get();
  if (FAILED(ext->OnConnection(host.application(), office::ext_cm_Startup, nullptr, &arr))) return false;
  com::Ptr<office::IRibbonExtensibility> ribbon =
      addin.try_query<office::IRibbonExtensibility>(office::IID_IRibbonExtensibility);
  com::Bstr id(L"Microsoft.Excel.Workbook"), xml;
  if (!ribbon || FAILED(ribbon->GetCustomUI(id.get(), xml.put()))) return false;
  xml_chars = xml.size();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
  CoInitialize(nullptr);

  // The module beside this program's folder: ../../shell/Tessaly.dll.
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dir(exe);
  for (int i = 0; i < 3; ++i) dir = dir.substr(0, dir.find_last_of(L'\\'));
  const std::wstring module = dir + L"\\shell\\Tessaly.dll";
  HMODULE dll = LoadLibraryW(module.c_str());
  if (!dll) {
    fprintf(stderr, "connect_bench: cannot load %ls\n", module.c_str());
    return 1;
  }
  auto install = reinterpret_cast<Install>(reinterpret_cast<void*>(GetProcAddress(dll, "DllInstall")));
  auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
  auto unreg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
  // Per-user registration; where COM does not read per-user classes (Wine), the machine's too.
  install(TRUE, L"user");
  CLSID clsid;
  const bool machine = FAILED(CLSIDFromProgID(shell::kProgIdConnect, &clsid));
  if (machine) reg();

  testhost::Host host(L"12.0");
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  std::vector<double> times;
  times.reserve(size_t(runs));
  size_t xml_chars = 0;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    QueryPerformanceCounter(&t0);
    ok = Once(host, xml_chars);
    QueryPerformanceCounter(&t1);
    times.push_back(Seconds(t0, t1, freq) * 1e6);
  }
  if (machine) unreg();
  install(FALSE, L"user");
  if (!ok) {
    fprintf(stderr, "connect_bench: a load failed after %zu runs\n", times.size());
    return 1;
  }

  std::sort(times.begin(), times.end());
  printf("connect_bench: create Connect -> ribbon XML (%zu chars), %d runs\n", xml_chars, runs);
  printf("  median %.1f us, p10 %.1f us, p90 %.1f us, max %.1f us\n", times[times.size() / 2],
         times[times.size() / 10], times[times.size() * 9 / 10], times.back());
  printf("  host objects still referenced: %zu (0 expected), sinks left: %d\n", host.outstanding().size(),
         host.application_sinks());
  CoUninitialize();
  return 0;
}
