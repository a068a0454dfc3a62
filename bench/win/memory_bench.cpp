// The player's memory against hostile movies, under Wine: the process's peak commit
// while a million-edge movie is replaced 40 times without CloseFlash, while four
// threads play an unknown-tag bomb twice each, and how long a movie that draws
// slowly takes to give its memory back once replaced or closed. Measures only;
// asserts nothing. Each scenario runs in a process of its own, from the same start.
//   memory_bench.exe [path of wren.dll]   (default: the one beside the build)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "identity.h"
#include "support.h"
#include "swf/reader.h"
#include "swf/render.h"
#include "wren/crafted.h"

namespace {

// The slowly drawn movie: some seconds a frame, some 30 MB once read and built.
constexpr size_t kSlowLongEdges = 20000, kSlowShortEdges = 80000;

using bench::NowMs;
using bench::Result;

double CommitMb() {
  // The commit charge (PrivateUsage is not kept under Wine).
  return bench::ProcessMemory().PagefileUsage / 1048576.0;
}

// The highest commit and thread count seen while it lives, sampled every 2 ms.
class Peak {
 public:
  Peak() : thread_([this] {
    while (!stop_) {
      peak_ = std::max(peak_.load(), CommitMb());
      Sleep(2);
    }
  }) {}
  ~Peak() { Stop(); }
  double Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring path = std::wstring(temp) + L"memory-bench-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
  return path;
}

void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(2);
  }
}

// Pumps until the commit is at most `mb`, or `limit_ms` pass; the time it took.
double SettleBelow(double mb, DWORD limit_ms) {
  const double t0 = NowMs();
  while (CommitMb() > mb && NowMs() - t0 < limit_ms) Pump(2);
  return NowMs() - t0;
}

std::string Kinds(const std::vector<Result>& results) {
  std::map<std::string, int> counts;
  for (const Result& r : results) {
    std::string kind = r.hr == S_OK ? "ok" : "failed";
    if (r.hr != S_OK) {
      char code[16];
      std::snprintf(code, sizeof code, " 0x%08lX", (unsigned long)r.hr);
      kind += code;
      const std::wstring& d = r.description;
      kind += d.find(L"too complex") != std::wstring::npos ? " \"too complex\""
              : d.find(L"too large") != std::wstring::npos ? " \"too large\""
              : d == L"Unexpected failure"                 ? " \"Unexpected failure\""
                                                           : " (other)";
    }
    ++counts[kind];
  }
  std::string out;
  for (const auto& [kind, n] : counts) out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
  return out;
}

// Runs this program again for scenario `n` and waits for it.
void RunScenario(int n, const std::wstring& dll) {
  wchar_t exe[MAX_PATH * 2];
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" \"" + dll + L"\" " + std::to_wstring(n);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring dll = argc > 1 ? argv[1] : bench::BuildFolder() + L"\\wren\\wren.dll";
  const int only = argc > 2 ? _wtoi(argv[2]) : 0;
  if (only == 0) {
    std::printf("player %ls\n", dll.c_str());
    std::fflush(stdout);
    for (int n = 1; n <= 3; ++n) RunScenario(n, dll);
    return 0;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bench::Player player(dll, wren::kClsidCoReelix);
  if (!player.ok()) {
    std::printf("memory_bench: no player at %ls\n", dll.c_str());
    return 1;
  }
  const std::wstring edges = Write(L"edges.swf", wren::crafted::ManyEdgeShape(1000000));
  const std::wstring bomb = Write(L"bomb.swf", wren::crafted::UnknownTagBomb(250u << 20));
  const std::wstring slow = Write(L"slow.swf", wren::crafted::SlowFrames(kSlowLongEdges, 4, kSlowShortEdges));
  const std::wstring light = Write(L"light.swf", wren::crafted::ThinStrip());
  player.Close();
  Pump(300);
  const double base = CommitMb();
  std::printf("scenario %d: commit at the start %.1f MB, %d threads\n", only, base, wrentest::ThreadsOfThisProcess());

  // 1. The million-edge movie replaced 40 times without CloseFlash.
  if (only == 1) {
    Peak peak;
    std::vector<Result> results;
    int most_threads = 0;
    const double t0 = NowMs();
    for (int i = 0; i < 40; ++i) {
      results.push_back(player.Play(edges, 1));
      most_threads = std::max(most_threads, wrentest::ThreadsOfThisProcess());
      Pump(20);
    }
    const double calls_ms = NowMs() - t0;
    player.Close();
    const double settle = SettleBelow(base + 16, 20000);
    const double top = peak.Stop();
    std::printf("1. million edges, 40 PlayFlash: %s\n", Kinds(results).c_str());
    if (!results.empty() && results.back().hr != S_OK) std::printf("   last: %ls\n", results.back().description.c_str());
    std::printf("   peak commit %.1f MB (+%.1f MB), up to %d threads, calls %.0f ms; back to start +16 MB %.0f ms after\n",
                top, top - base, most_threads, calls_ms, settle);
  }

  // 2. The unknown-tag bomb: four threads, two plays each.
  if (only == 2) {
    Pump(300);
    const double before = CommitMb();
    Peak peak;
    std::vector<Result> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int i = 0; i < 2; ++i) results[size_t(t * 2 + i)] = player.Play(bomb, 1);
        CoUninitialize();
      });
    for (std::thread& t : threads) t.join();
    Pump(500);
    player.Close();
    SettleBelow(before + 16, 10000);
    const double top = peak.Stop();
    std::printf("2. unknown-tag bomb (%zu KB), 4 threads x 2 PlayFlash: %s\n",
                size_t(wren::crafted::UnknownTagBomb(250u << 20).size() / 1024), Kinds(results).c_str());
    std::printf("   peak commit %.1f MB (+%.1f MB over its start)\n", top, top - before);
  }

  // 3. A movie that draws slowly, replaced or closed while it draws: when its memory
  // comes back (90% of what it took over the light movie that replaces it, or over
  // nothing once closed).
  if (only == 3) {
    const std::vector<uint8_t> bytes = wren::crafted::SlowFrames(kSlowLongEdges, 4, kSlowShortEdges);
    auto movie = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
    swf::MoviePlayer drawer(movie);
    swf::Canvas canvas(1387, 1009);  // the overlay's frame of a 550 x 400 stage on a 1920 x 1080 screen
    double t = NowMs();
    drawer.Render(canvas, swf::FitView(movie->info.frame, canvas.width, canvas.height), true);
    std::printf("3. slow frames (%zu long and %zu short edges): a frame takes %.0f ms to draw here\n",
                kSlowLongEdges, kSlowShortEdges, NowMs() - t);
  }
  // Given back: the commit has fallen from its highest since the call by 80% of what
  // the slow movie held (a replacing movie's own frames may come first or after).
  for (int closing = 0; closing < 2 && only == 3; ++closing) {
    if (!closing) player.Play(light, 1);  // its window and frames there before and after alike
    Pump(closing ? 300 : 1000);
    const double before = CommitMb();
    Peak peak;
    Result r = player.Play(slow, 1);
    Pump(1500);  // its first frame is being drawn
    const double playing = CommitMb(), held = playing - before;
    const double t0 = NowMs();
    Result second = closing ? player.Close() : player.Play(light, 1);
    const double call_ms = NowMs() - t0;
    double highest = CommitMb(), back = -1;
    while (NowMs() - t0 < 20000) {
      const double now = CommitMb();
      highest = std::max(highest, now);
      if (now <= highest - 0.8 * held) {
        back = NowMs() - t0;
        break;
      }
      Pump(2);
    }
    const double top = peak.Stop();
    std::printf("   %s after 1.5 s (%s): it held %.1f MB (commit %.1f MB, peak %.1f MB); the call took %.0f ms; "
                "80%% given back %.0f ms after the call\n",
                closing ? "closed" : "replaced by a thin-strip movie", r.hr == S_OK && second.hr == S_OK ? "ok" : "FAILED",
                held, playing, top, call_ms, back);
    player.Close();
    Pump(4000);  // the slow frame of the old player ends
  }
  for (const std::wstring& f : {edges, bomb, slow, light}) DeleteFileW(f.c_str());
  return 0;
}
