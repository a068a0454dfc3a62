// The animation player's costs, under Wine: how long PlayFlash and CloseFlash keep
// the caller waiting, each effect's render time per frame at 1920 x 1080 against its
// frame budget, the overlay thread's CPU use while an effect plays, and the memory
// the overlay holds. Measures only; asserts nothing.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench.h"
#include "swf/reader.h"
#include "swf/render.h"

#include "identity.h"

#ifndef TESSALY_DATA_DIR
#define TESSALY_DATA_DIR L""
#endif

namespace {

const CLSID kClsid = wren::kClsidCoReelix;

using bench::Median;
using bench::NowMs;
using bench::Percentile;

// A file that cannot be opened gives an empty vector rather than an error, so callers find out
// only when the parser is handed the bytes.
std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  // `got` stays 0 when nothing was read, so a failed read returns an empty vector instead of
  // zero-filled bytes, and a short read keeps just what arrived.
  bytes.resize(got);
  CloseHandle(h);
  return bytes;
}

// Called before and after PlayFlash: the ids found only the second time are the threads that
// playing started.
std::set<DWORD> ThreadsOfThisProcess() {
  std::set<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 e{};
  // Thread32First fails unless dwSize is set beforehand.
  e.dwSize = sizeof(e);
  // A thread snapshot covers the whole system whatever process id it is given, so the owner has to
  // be compared here.
  for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(e.th32ThreadID);
  CloseHandle(snap);
  return ids;
}

// Waits while still dispatching this thread's window messages, which a plain Sleep would hold up.
// The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
// ms. The wait can run past `ms` by a sleep or a slow message, so code that needs the real
// duration measures it itself.
void PumpFor(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
}

}  // namespace

int wmain() {
  // This makes the main thread a single-threaded apartment, which must keep pumping messages; the
  // waits below therefore go through PumpFor.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bench::Player player(bench::BuildFolder() + L"\\wren\\wren.dll", kClsid);
  if (!player.ok()) {
    std::printf("player_bench: wren.dll not found beside the build\n");
    return 1;
  }
  // Wine by default maps drive Z: to the root of the Unix file system, so an absolute Unix
  // directory such as /data becomes Z:/data.
  const std::wstring data = std::wstring(L"Z:") + TESSALY_DATA_DIR;
  std::vector<std::wstring> effects;
  // Tries the 13 names A.dll to M.dll and skips those that are absent. The list stays in letter
  // order, so the first one present is the movie timed in part 1.
  for (wchar_t c = L'A'; c <= L'M'; ++c) {
    std::wstring path = data + L"\\" + std::wstring(1, c) + L".dll";
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) effects.push_back(path);
  }
  if (effects.empty()) {
    std::printf("player_bench: no effect movies in %ls\n", data.c_str());
    return 1;
  }

  // 1. How long the caller waits.
  {
    const int runs = 100;
    std::vector<double> play, replace, close, close_idle, read_parse;
    int failed = 0;  // calls that failed: a failed PlayFlash is no measure of playing
    const std::wstring& movie = effects.front();
    for (int i = 0; i < runs; ++i) {
      double t0 = NowMs();
      std::vector<uint8_t> bytes = ReadAll(movie);
      // A movie that does not parse is still timed, up to the point where the parser gave up.
      try {
        swf::Movie parsed = swf::ParseMovie(bytes.data(), bytes.size());
      } catch (const std::exception&) {
      }
      read_parse.push_back(NowMs() - t0);

      // Each round starts with nothing playing, because the one before ended with two closes. The
      // order of the four timed calls decides what each measures.
      t0 = NowMs();
      // FAILED yields 0 or 1, so the sum counts failed calls, out of 4 x 100 = 400 for the loop.
      failed += FAILED(player.Play(movie, 1).hr);
      play.push_back(NowMs() - t0);
      PumpFor(i % 10 == 0 ? 100 : 5);  // now and then let it draw a few frames first
      t0 = NowMs();
      failed += FAILED(player.Play(movie, 1).hr);
      replace.push_back(NowMs() - t0);
      t0 = NowMs();
      failed += FAILED(player.Close().hr);
      close.push_back(NowMs() - t0);
      // The close just above has already ended the movie, so this one times a call that has
      // nothing to stop.
      t0 = NowMs();
      failed += FAILED(player.Close().hr);
      close_idle.push_back(NowMs() - t0);
    }
    if (failed) std::printf("  %d of %d calls FAILED: the times below do not measure playing\n", failed, 4 * runs);
    std::printf("caller's wait, %d calls each, movie %ls (%zu bytes):\n", runs,
                movie.substr(movie.find_last_of(L"\\") + 1).c_str(), ReadAll(movie).size());
    std::printf("  read + parse alone         median %7.3f ms  p90 %7.3f ms\n", Median(read_parse),
                Percentile(read_parse, 0.9));
    std::printf("  PlayFlash (overlay starts) median %7.3f ms  p90 %7.3f ms\n", Median(play), Percentile(play, 0.9));
    std::printf("  PlayFlash (replaces)       median %7.3f ms  p90 %7.3f ms\n", Median(replace),
                Percentile(replace, 0.9));
    std::printf("  CloseFlash (one plays)     median %7.3f ms  p90 %7.3f ms\n", Median(close), Percentile(close, 0.9));
    std::printf("  CloseFlash (none plays)    median %7.3f ms  p90 %7.3f ms\n", Median(close_idle),
                Percentile(close_idle, 0.9));

    // A close while the movie is shown (its window made, frames handed over), as a
    // user closes an effect.
    std::vector<double> close_shown;
    for (int i = 0; i < 20; ++i) {
      failed += FAILED(player.Play(movie, 1).hr);
      // The waits run from 300 ms to 433 ms in steps of 7 ms, so the closes do not all meet the
      // same point of a frame.
      PumpFor(300 + 7 * i);  // lands anywhere in a frame's hand-over
      double t0 = NowMs();
      player.Close();
      close_shown.push_back(NowMs() - t0);
    }
    std::printf("  CloseFlash (one shown)     median %7.3f ms  p90 %7.3f ms  (20 calls, 0.3 s after PlayFlash)\n",
                Median(close_shown), Percentile(close_shown, 0.9));
  }

  // 2. Render time per frame at 1920 x 1080, every frame of each effect once.
  std::printf("render per frame at 1920 x 1080 (transparent, quality high):\n");
  for (const std::wstring& path : effects) {
    std::vector<uint8_t> bytes = ReadAll(path);
    std::shared_ptr<const swf::Movie> movie;
    try {
      // Shared by the two players below, so the movie is parsed once while each player keeps its
      // own position.
      movie = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
    } catch (const std::exception& e) {
      std::printf("  %ls  cannot be read: %s\n", path.substr(path.find_last_of(L"\\") + 1).c_str(), e.what());
      continue;
    }
    swf::MoviePlayer mp(movie);
    swf::Canvas canvas(1920, 1080);
    swf::View view = swf::FitView(movie->info.frame, 1920, 1080);
    view.quality = swf::Quality::High;  // as the overlay draws
    std::vector<double> times, changes_times;
    // A second player and canvas, so that the full renders do not overwrite the picture that
    // rendering by changes builds up from frame to frame.
    swf::MoviePlayer by_changes(movie);
    swf::Canvas changes_canvas(1920, 1080);
    std::vector<swf::PixelRect> changed;
    // The division rounds down: 300 frames give a step of 4 and 75 draws, while a movie of fewer
    // than 144 frames has a step of 1 and is drawn whole.
    const int step = std::max(1, mp.frame_count() / 72);  // at most about 72 frames drawn per movie
    for (int f = 0; f < mp.frame_count(); ++f) {
      if (f % step == 0) {
        double t0 = NowMs();
        mp.Render(canvas, view, true);
        times.push_back(NowMs() - t0);
      }
      // By its changes, every frame, as the overlay draws them.
      swf::View high = view;
      high.quality = swf::Quality::High;
      double t1 = NowMs();
      by_changes.RenderChanges(changes_canvas, high, true, changed);
      // Frame 0 is rendered but not counted, since a new canvas has no earlier frame to differ
      // from. A movie of one frame thus leaves the list empty, and 0.0 is printed.
      if (f > 0) changes_times.push_back(NowMs() - t1);
      by_changes.NextFrame();
      // Both players advance on every pass, drawn or not, so each is at frame f when its turn
      // comes.
      mp.NextFrame();
    }
    // At 25 frames per second the budget is 40 ms, and a median of 10 ms prints as 25%. Rates
    // below 1 count as 1, which also avoids dividing by zero.
    const double budget = 1000.0 / std::max(1.0, movie->info.fps());
    std::printf("  %ls  %3d frames (%zu drawn)  median %6.2f ms  p90 %6.2f ms  max %6.2f ms  budget %5.1f ms (%2.0f%%)"
                "  by changes median %6.2f ms\n",
                path.substr(path.find_last_of(L"\\") + 1).c_str(), mp.frame_count(), times.size(), Median(times),
                Percentile(times, 0.9), *std::max_element(times.begin(), times.end()), budget,
                100.0 * Median(times) / budget, changes_times.empty() ? 0.0 : Median(changes_times));
  }

  // 3 and 4. The overlay thread's CPU and the process's memory while each effect plays.
  std::printf("while playing (3 s each, looped; CPU of the overlay's threads / wall time):\n");
  // The baseline is taken after parts 1 and 2, so it includes whatever memory they left in the
  // process.
  const PROCESS_MEMORY_COUNTERS_EX before = bench::ProcessMemory();
  SIZE_T peak_working_set = 0;
  for (const std::wstring& path : effects) {
    // Must come before Play, or the overlay's own threads would count as old and be left out.
    std::set<DWORD> old_threads = ThreadsOfThisProcess();
    if (FAILED(player.Play(path, 1).hr)) std::printf("  PlayFlash of %ls FAILED\n", path.c_str());
    PumpFor(200);  // the window's thread and its frame worker are running now
    std::vector<HANDLE> overlay;
    for (DWORD id : ThreadsOfThisProcess())
      if (!old_threads.count(id))
        if (HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id)) overlay.push_back(h);
    // The window's thread was made first, its frame worker after it.
    auto created = [](HANDLE h) {
      FILETIME c, e, k, u;
      GetThreadTimes(h, &c, &e, &k, &u);
      return (uint64_t(c.dwHighDateTime) << 32) | c.dwLowDateTime;
    };
    std::sort(overlay.begin(), overlay.end(), [&](HANDLE a, HANDLE b) { return created(a) < created(b); });
    // CPU time used up to here is subtracted later, which keeps the cost of starting the overlay
    // out of the figures.
    std::vector<double> cpu0;
    for (HANDLE h : overlay) cpu0.push_back(bench::ThreadCpuMs(h));
    double t0 = NowMs();
    PumpFor(3000);
    // The measured time is the divisor, not the nominal 3000 ms, because PumpFor may overrun.
    double wall = NowMs() - t0, total = 0;
    std::string split;
    for (size_t i = 0; i < overlay.size(); ++i) {
      double used = bench::ThreadCpuMs(overlay[i]) - cpu0[i];
      total += used;
      char part[64];
      // After sorting, index 0 is labelled the window's thread and any later one a frame thread.
      // 150 ms used in 3000 ms prints as 5.0%; the total over several threads can pass 100% of one
      // core.
      std::snprintf(part, sizeof part, "%s%s %4.1f%%", i ? ", " : "", i == 0 ? "window" : "frames", 100.0 * used / wall);
      split += part;
    }
    // Read before Close, while the overlay still holds its memory.
    PROCESS_MEMORY_COUNTERS_EX during = bench::ProcessMemory();
    // The highest of one sample per effect, so a brief rise between samples does not show.
    peak_working_set = std::max(peak_working_set, during.WorkingSetSize);
    player.Close();
    std::printf("  %ls  CPU %5.1f%% of one core (%s)  working set %6.1f MB  committed %6.1f MB\n",
                path.substr(path.find_last_of(L"\\") + 1).c_str(), 100.0 * total / wall, split.c_str(),
                during.WorkingSetSize / 1048576.0, during.PagefileUsage / 1048576.0);
    for (HANDLE h : overlay) CloseHandle(h);
  }
  // Gives the last close time to settle before the final memory reading.
  PumpFor(200);
  const PROCESS_MEMORY_COUNTERS_EX after = bench::ProcessMemory();
  std::printf("memory (working set / committed): before %.1f / %.1f MB; while playing up to %.1f MB working set; "
              "after %.1f / %.1f MB\n",
              before.WorkingSetSize / 1048576.0, before.PagefileUsage / 1048576.0, peak_working_set / 1048576.0,
              after.WorkingSetSize / 1048576.0, after.PagefileUsage / 1048576.0);
  return 0;
}
