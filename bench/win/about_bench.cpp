// The About window: how long the About command takes from the call to the end of
// the window's first paint (median over many opens, each closed again), and the CPU
// that the window's thread spends while the banner plays, against the books view
// where the banner is hidden. Benchmarks measure; they assert nothing.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "com/call.h"
#include "com/ptr.h"
#include "com/office.h"
#include "testhost/host.h"
#include "shell/identity.h"

namespace {

const wchar_t kClass[] = L"TessalyAbout2";
double g_first_paint = 0;  // ms on the benchmarks' clock; 0: not yet

// Notes the moment the About window's first WM_PAINT has been handled.
LRESULT CALLBACK AfterCall(int code, WPARAM wp, LPARAM lp) {
  const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lp);
  if (code == HC_ACTION && m->message == WM_PAINT && g_first_paint == 0) {
    wchar_t name[64];
    if (GetClassNameW(m->hwnd, name, 64) && std::wstring(name) == kClass) g_first_paint = bench::NowMs();
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Drains the queue at least once, then sleeps up to 5 ms or until new input arrives, so the
// waiting itself adds almost no CPU to the figures.
void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (GetTickCount() < end);
}

double ThreadCpuSeconds() {
  FILETIME c, e, k, u;
  GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
  // FILETIME counts in 100 ns steps, so 10,000,000 of them make one second.
  auto s = [](FILETIME f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7; };
  return s(k) + s(u);
}

// CPU of this thread, as a share of one core, while it pumps messages for `ms`.
double CpuWhilePumping(DWORD ms) {
  const double cpu0 = ThreadCpuSeconds(), t0 = bench::NowMs();
  Pump(ms);
  return (ThreadCpuSeconds() - cpu0) / ((bench::NowMs() - t0) / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 40;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bench::Module dll(bench::BuildFolder() + L"\\shell\\Tessaly.dll");
  if (!dll.ok()) {
    fprintf(stderr, "about_bench: cannot load %ls\n", dll.path().c_str());
    return 1;
  }

  int rc = 0;
  {
    const bench::Registration registration(dll, shell::kProgIdConnect);
    testhost::Host host;
    IDispatch* control = host.NewRibbonControl(L"Button7");  // the clicked ribbon control
    com::Ptr<IDispatch> addin;
    if (FAILED(CoCreateInstance(shell::kClsidConnect, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, addin.put_void()))) {
      fprintf(stderr, "about_bench: cannot create the add-in\n");
      rc = 1;
    }
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterCall, nullptr, GetCurrentThreadId());
    std::vector<double> open_ms, call_ms;
    for (int i = 0; i < runs && rc == 0; ++i) {
      g_first_paint = 0;
      const double t0 = bench::NowMs();
      try {
        com::Call(addin.get(), L"three", {com::Variant::Dispatch(control)});
      } catch (const com::Error& e) {
        fprintf(stderr, "about_bench: the About command failed: %ls\n", e.description().c_str());
        rc = 1;
        break;
      }
      const double t1 = bench::NowMs();
      Pump(30);
      HWND w = FindWindowW(kClass, nullptr);
      if (!w || g_first_paint == 0) {
        fprintf(stderr, "about_bench: the window did not paint\n");
        rc = 1;
        break;
      }
      call_ms.push_back(t1 - t0);
      open_ms.push_back(g_first_paint - t0);
      if (i + 1 < runs) SendMessageW(w, WM_CLOSE, 0, 0);
    }
    if (hook) UnhookWindowsHookEx(hook);
    if (rc == 0) {
      std::sort(open_ms.begin(), open_ms.end());
      std::sort(call_ms.begin(), call_ms.end());
      printf("about_bench: About command -> end of the window's first paint, %d opens (no G.dll: no overlay)\n", runs);
      printf("  median %.2f ms, p10 %.2f ms, p90 %.2f ms, max %.2f ms; the command returns after %.2f ms (median)\n",
             open_ms[open_ms.size() / 2], open_ms[open_ms.size() / 10], open_ms[open_ms.size() * 9 / 10],
             open_ms.back(), call_ms[call_ms.size() / 2]);
      HWND w = FindWindowW(kClass, nullptr);
      Pump(500);
      const double playing = CpuWhilePumping(5000);
      // The books view: one move over the check box hides the banner.
      RECT r{};
      GetClientRect(w, &r);
      const int x = MulDiv(7200 + 700, r.right, 9060), y = MulDiv(5160 + 180, r.bottom, 7230);
      SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
      Pump(500);
      const double hidden = CpuWhilePumping(5000);
      printf("  window thread's CPU over 5 s: banner playing %.1f %% of one core, banner hidden (books view) %.1f %%\n",
             playing * 100, hidden * 100);
      SendMessageW(w, WM_CLOSE, 0, 0);
    }
    if (auto ext = addin.try_query<office::IDTExtensibility2>(office::IID_IDTExtensibility2))
      ext->OnDisconnection(office::ext_dm_HostShutdown, nullptr);
  }
  CoFreeUnusedLibraries();
  CoUninitialize();
  return rc;
}
