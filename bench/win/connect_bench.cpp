// How long a host waits for the add-in on a ribbon host: from creating Connect
// (CoCreateInstance) to holding its ribbon XML (OnConnection with the substitute
// host's application, then GetCustomUI), then releasing it. Median over many runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench.h"
#include "com/bstr.h"
#include "com/handles.h"
#include "com/office.h"
#include "com/ptr.h"
#include "shell/identity.h"
#include "testhost/host.h"

namespace {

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

  // The module of this build, registered while it is measured.
  const bench::Module dll(bench::BuildFolder() + L"\\shell\\Tessaly.dll");
  if (!dll.ok()) {
    fprintf(stderr, "connect_bench: cannot load %ls\n", dll.path().c_str());
    return 1;
  }
  testhost::Host host(L"12.0");
  std::vector<double> times;
  times.reserve(size_t(runs));
  size_t xml_chars = 0;
  bool ok = true;
  {
    const bench::Registration registration(dll, shell::kProgIdConnect);
    for (int i = 0; i < runs && ok; ++i) {
      const double t0 = bench::NowMs();
      ok = Once(host, xml_chars);
      times.push_back((bench::NowMs() - t0) * 1e3);  // microseconds
    }
  }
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
