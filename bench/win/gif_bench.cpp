// How long the GIF command keeps the user waiting once the file is chosen: from the
// open-file dialog's answer to the closing message, on the substitute host with an
// idle browser, through the ribbon entry. The command loads the picture twice (for
// the width, then the height), embeds the browser and writes the page's eleven
// lines. Median over many runs, for a small and a large animation.
//
//   gif_bench.exe [RUNS]
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "testhost/addin.h"
#include "testhost/host.h"
#include "testhost/msgbox.h"
#include "testhost/pictures.h"
#include "testhost/support.h"

namespace {

// A fresh host every so many runs: the host keeps every object it ever embedded.
constexpr int kRunsPerHost = 50;

struct Figures {
  double median, p10, p90, max;
};

Figures Summary(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t[t.size() / 10], t[t.size() * 9 / 10], t.back()};
}

// Runs the command `runs` times on `path`; the times in milliseconds, or empty on a
// failure.
std::vector<double> Measure(const std::wstring& path, int runs) {
  std::vector<double> times;
  while (int(times.size()) < runs) {
    testhost::Host host(L"12.0");
    testhost::AddinHost addin(host);
    if (!addin.Load().ok()) return {};
    testhost::MessageBoxRecorder boxes(addin.module());
    if (!boxes.patched() || !addin.Connect().ok()) return {};
    host.set_open_filename(path);
    for (int i = 0; i < kRunsPerHost && int(times.size()) < runs; ++i) {
      boxes.clear();
      const size_t from = host.journal().size();
      if (!addin.Click(L"Button21").ok() || boxes.boxes().size() != 1) return {};
      const LONGLONG answered = host.journal().at(from).ticks;  // GetOpenFilename
      times.push_back(bench::TicksMs(boxes.boxes()[0].ticks - answered));
    }
    addin.Shutdown();
    if (!host.outstanding().empty()) {
      fprintf(stderr, "gif_bench: references left on the host\n");
      return {};
    }
  }
  return times;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(10, _wtoi(argv[1])) : 500;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // The module of this build, registered meanwhile.
  const bench::Module module(bench::BuildFolder() + L"\\shell\\Tessaly.dll");
  int rc = 0;
  {
    const bench::Registration registration(module, L"Corvane.Connect");
    if (!registration.ok()) {
      fprintf(stderr, "gif_bench: cannot register %ls\n", module.path().c_str());
      return 1;
    }
    testhost::TempDir pictures_dir(L"gif bench");
    struct Picture {
      const char* what;
      std::wstring path;
      pictures::Bytes bytes;
    } set[] = {
        {"100 x 50, 3 frames", pictures_dir.file(L"小 图.gif"), pictures::Gif(100, 50, {true, 3})},
        {"640 x 480, 3 frames", pictures_dir.file(L"大 图.gif"), pictures::Gif(640, 480, {true, 3})},
    };
    printf("gif_bench: GIF command, dialog answer -> closing message (ribbon, idle browser), %d runs each\n", runs);
    for (const Picture& p : set) {
      if (!testhost::WriteFileText(p.path, std::string(p.bytes.begin(), p.bytes.end()))) {
        rc = 1;
        break;
      }
      std::vector<double> t = Measure(p.path, runs);
      if (t.empty()) {
        fprintf(stderr, "gif_bench: the command failed for %s\n", p.what);
        rc = 1;
        break;
      }
      Figures f = Summary(t);
      printf("  %-20s (%6zu bytes): median %.3f ms, p10 %.3f ms, p90 %.3f ms, max %.3f ms\n", p.what, p.bytes.size(),
             f.median, f.p10, f.p90, f.max);
    }
  }
  CoUninitialize();
  return rc;
}
