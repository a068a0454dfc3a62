// The overlay's cost as seen from outside the player, under Wine: for each effect
// movie played looped, the CPU of this whole process, of the X server (where the
// window system's work lands under Wine) and of wineserver, the memory the process
// holds more than before the first movie, the overlay's own counters (frames due,
// drawn, shown, skipped; hand-overs; tile windows) where the module exports them,
// and what the overlay covers of the screen; then how long CloseFlash keeps the
// caller waiting while a movie is shown. Measures only; asserts nothing.
//
//   overlay_bench.exe [WREN_DLL [MOVIES_FOLDER [SECONDS]]]
//
// WREN_DLL defaults to the build's wren.dll (another module's path compares it: it is
// loaded from its file, nothing needs registering); MOVIES_FOLDER to the build's
// effect movies A.dll..M.dll; SECONDS (per effect, measured after half a second of
// playing) to 3. The X server's process id comes from TESSALY_XSERVER_PID (as
// bench/overlay_cost.sh sets it); wineserver is found among the processes in /proc.
// CPU is given in per cent of one core: CPU seconds over wall seconds.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "identity.h"
#include "overlay_counters.h"

#ifndef TESSALY_DATA_DIR
#define TESSALY_DATA_DIR L""
#endif

namespace {

using bench::Median;
using bench::NowMs;
using bench::Percentile;

// The whole of a small file (as /proc's files are: they tell no size), or nothing.
std::string ReadSmallFile(const std::wstring& path) {
  std::string text;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(h);
  return text;
}

// The CPU seconds (user and system) a Linux process has used, from the Z: drive's view
// of /proc/<pid>/stat; negative when it cannot be read. The kernel counts in ticks of
// USER_HZ, 100 a second on every Linux a Wine of this kind runs on.
double LinuxCpuSeconds(unsigned long pid) {
  const std::string stat = ReadSmallFile(L"Z:\\proc\\" + std::to_wstring(pid) + L"\\stat");
  const size_t paren = stat.rfind(')');  // the command's name may hold spaces
  if (paren == std::string::npos) return -1;
  // After the name: state (field 3) ... utime (14), stime (15).
  const char* p = stat.c_str() + paren + 1;
  unsigned long long field[13] = {};
  int n = 0;
  char* end = nullptr;
  while (n < 13) {
    while (*p == ' ') ++p;
    if (!*p) return -1;
    if (n == 0) {  // the state, a letter
      ++p;
      ++n;
      continue;
    }
    field[n] = std::strtoull(p, &end, 10);
    if (end == p) return -1;
    p = end;
    ++n;
  }
  // field[1] is field 4 (ppid); utime is field 14, so field[11]; stime field[12].
  return double(field[11] + field[12]) / 100.0;
}

// The wineserver this process talks to: among the processes named "wineserver" (or
// "wineserver64"), the one whose environment names this process's prefix (others'
// prefixes have servers of their own), else the one that opens our files (wineserver
// opens them: to it, /proc/self is itself), else the only one; 0 when none is found.
unsigned long FindWineserver() {
  std::vector<unsigned long> servers;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    const wchar_t* name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !*name) continue;
    bool digits = true;
    for (const wchar_t* c = name; *c; ++c) digits = digits && *c >= L'0' && *c <= L'9';
    if (!digits) continue;
    std::string comm = ReadSmallFile(std::wstring(L"Z:\\proc\\") + name + L"\\comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    if (comm.rfind("wineserver", 0) == 0) servers.push_back(std::wcstoul(name, nullptr, 10));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (servers.empty()) return 0;
  wchar_t prefix[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH * 2);
  if (n > 0 && n < MAX_PATH * 2) {
    char narrow[MAX_PATH * 4];
    const int len = WideCharToMultiByte(CP_UTF8, 0, prefix, int(n), narrow, sizeof narrow, nullptr, nullptr);
    const std::string wanted = "WINEPREFIX=" + std::string(narrow, size_t(std::max(0, len)));
    for (unsigned long pid : servers) {
      const std::string vars = ReadSmallFile(L"Z:\\proc\\" + std::to_wstring(pid) + L"\\environ");
      for (size_t at = 0; at < vars.size();) {
        const size_t end = std::min(vars.find('\0', at), vars.size());
        if (vars.compare(at, end - at, wanted) == 0) return pid;
        at = end + 1;
      }
    }
  }
  const unsigned long opener = std::strtoul(ReadSmallFile(L"Z:\\proc\\self\\stat").c_str(), nullptr, 10);
  if (std::find(servers.begin(), servers.end(), opener) != servers.end()) return opener;
  return servers.size() == 1 ? servers.front() : 0;
}

// Lets `ms` pass, dispatching this thread's messages as they come and otherwise
// waiting (no polling: the benchmark's own thread should cost next to nothing);
// `each` runs about every 100 ms.
template <typename Each>
void PumpFor(double ms, Each each) {
  const double end = NowMs() + ms;
  double next = NowMs() + 100;
  for (double now = NowMs(); now < end; now = NowMs()) {
    const double wait = std::min(end, next) - now;
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::max(1.0, wait)), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (NowMs() >= next) {
      each();
      next += 100;
    }
  }
}
void PumpFor(double ms) {
  PumpFor(ms, [] {});
}

// What the visible top-level windows of this process cover (the overlay's windows and
// nothing else here): their union's bounding box and their number.
struct Covered {
  RECT box{0, 0, 0, 0};
  int windows = 0;
};
BOOL CALLBACK AddWindow(HWND hwnd, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
  RECT r;
  if (!GetWindowRect(hwnd, &r) || IsRectEmpty(&r)) return TRUE;
  auto* c = reinterpret_cast<Covered*>(param);
  if (c->windows++ == 0)
    c->box = r;
  else
    UnionRect(&c->box, &c->box, &r);
  return TRUE;
}
Covered CoveredNow() {
  Covered c;
  EnumWindows(&AddWindow, reinterpret_cast<LPARAM>(&c));
  return c;
}

std::string RectText(const RECT& r) {
  if (IsRectEmpty(&r)) return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%ldx%ld+%ld+%ld", r.right - r.left, r.bottom - r.top, r.left, r.top);
  return text;
}

// "n/a" for a figure that could not be had.
std::string Figure(double value, const char* format, bool known) {
  if (!known) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 128 ? char(c) : '?';
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring dll = argc > 1 && *argv[1] ? argv[1] : bench::BuildFolder() + L"\\wren\\wren.dll";
  const std::wstring data = argc > 2 && *argv[2] ? argv[2] : std::wstring(L"Z:") + TESSALY_DATA_DIR;
  const double seconds = argc > 3 ? std::max(0.1, _wtof(argv[3])) : 3.0;

  const bench::Player player(dll, wren::kClsidCoReelix);
  if (!player.ok()) {
    std::printf("overlay_bench: no player in %ls\n", dll.c_str());
    return 1;
  }
  // The player holds the module for the life of the process; this takes another
  // reference to the same module, for its counters.
  // (A 32-bit module exported without a .def name would carry the __stdcall
  // decoration: it is looked for too.)
  const HMODULE module = LoadLibraryW(dll.c_str());
  FARPROC found = GetProcAddress(module, "ReelixOverlayCounters");
  if (!found) found = GetProcAddress(module, "ReelixOverlayCounters@4");
  const auto read_counters =
      reinterpret_cast<wren::ReadOverlayCountersFn>(reinterpret_cast<void (*)()>(found));
  auto counters = [&](wren::OverlayCounters& c) {
    c = wren::OverlayCounters{};
    c.size = sizeof c;
    return read_counters && read_counters(&c) == S_OK;
  };

  std::vector<std::wstring> effects;
  for (wchar_t c = L'A'; c <= L'M'; ++c) {
    std::wstring path = data + L"\\" + std::wstring(1, c) + L".dll";
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) effects.push_back(path);
  }
  if (effects.empty()) {
    std::printf("overlay_bench: no effect movies in %ls\n", data.c_str());
    return 1;
  }

  char env[32] = "";
  const DWORD env_n = GetEnvironmentVariableA("TESSALY_XSERVER_PID", env, sizeof env);
  const unsigned long xserver = env_n > 0 && env_n < sizeof env ? std::strtoul(env, nullptr, 10) : 0;
  const bool x_known = xserver && LinuxCpuSeconds(xserver) >= 0;
  const unsigned long wineserver = FindWineserver();
  const bool ws_known = wineserver && LinuxCpuSeconds(wineserver) >= 0;
  wren::OverlayCounters probe;
  const bool have_counters = counters(probe);

  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  std::printf("module   %ls%s\n", dll.c_str(), have_counters ? "" : "  (no ReelixOverlayCounters: counters n/a)");
  std::printf("movies   %ls (%zu effects), %.1f s each after 0.5 s, looped\n", data.c_str(), effects.size(), seconds);
  std::printf("screen   %dx%d, work area %s\n", screen_w, screen_h, RectText(work).c_str());
  std::printf("X server pid %s, wineserver pid %s; CPU in %% of one core\n",
              x_known ? std::to_string(xserver).c_str() : "n/a", ws_known ? std::to_string(wineserver).c_str() : "n/a");

  const PROCESS_MEMORY_COUNTERS_EX before = bench::ProcessMemory();
  std::printf("memory before the first PlayFlash: working set %.1f MB, commit %.1f MB\n",
              before.WorkingSetSize / 1048576.0, before.PagefileUsage / 1048576.0);
  std::printf("%-6s %6s %6s %6s %6s %6s %6s %5s %5s %5s %5s %6s %7s %7s %5s %5s  %-22s %-22s\n", "effect", "proc%", "X%", "wsrv%", "p+X%", "WS+MB", "cm+MB", "due", "drawn", "shown", "skip", "sh/due", "hand/s",
              "Mpx/s", "tiles", "wins", "overlay", "covered");
  for (const std::wstring& path : effects) {
    const std::string name = Narrow(path.substr(path.find_last_of(L"\\") + 1));
    const bench::Result played = player.Play(path, 1);
    if (FAILED(played.hr)) {
      std::printf("%-6s PlayFlash FAILED (0x%08lx)\n", name.c_str(), static_cast<unsigned long>(played.hr));
      continue;
    }
    PumpFor(500);

    wren::OverlayCounters c0, c1;
    counters(c0);
    const double cpu0 = (bench::ProcessCpuMs() / 1000.0);
    const double x0 = x_known ? LinuxCpuSeconds(xserver) : 0;
    const double ws0 = ws_known ? LinuxCpuSeconds(wineserver) : 0;
    const double t0 = NowMs();
    SIZE_T working_set = 0, commit = 0;
    PumpFor(seconds * 1000, [&] {
      const PROCESS_MEMORY_COUNTERS_EX m = bench::ProcessMemory();
      working_set = std::max(working_set, m.WorkingSetSize);
      commit = std::max(commit, m.PagefileUsage);
    });
    const double wall = (NowMs() - t0) / 1000.0;
    const double cpu = (bench::ProcessCpuMs() / 1000.0) - cpu0;
    const double x = x_known ? LinuxCpuSeconds(xserver) - x0 : 0;
    const double ws = ws_known ? LinuxCpuSeconds(wineserver) - ws0 : 0;
    const bool have = counters(c1) && have_counters;
    const PROCESS_MEMORY_COUNTERS_EX m = bench::ProcessMemory();
    working_set = std::max(working_set, m.WorkingSetSize);
    commit = std::max(commit, m.PagefileUsage);
    const Covered covered = CoveredNow();
    RECT overlay{};
    if (HWND w = FindWindowW(wren::kOverlayClass, nullptr)) GetWindowRect(w, &overlay);
    player.Close();

    const double due = double(c1.frames_due - c0.frames_due);
    const double shown = double(c1.frames_shown - c0.frames_shown);
    std::printf("%-6s %6.1f %6s %6s %6s %6.1f %6.1f %5s %5s %5s %5s %6s %7s %7s %5s %5d  %-22s %-22s\n",
                name.c_str(), 100 * cpu / wall, Figure(100 * x / wall, "%.1f", x_known).c_str(), Figure(100 * ws / wall, "%.1f", ws_known).c_str(),
                Figure(100 * (cpu + x) / wall, "%.1f", x_known).c_str(),
                (double(working_set) - double(before.WorkingSetSize)) / 1048576.0,
                (double(commit) - double(before.PagefileUsage)) / 1048576.0, Figure(due, "%.0f", have).c_str(),
                Figure(double(c1.frames_drawn - c0.frames_drawn), "%.0f", have).c_str(),
                Figure(shown, "%.0f", have).c_str(),
                Figure(double(c1.frames_skipped - c0.frames_skipped), "%.0f", have).c_str(),
                Figure(due > 0 ? 100 * shown / due : 0, "%.1f", have && due > 0).c_str(),
                Figure(double(c1.hand_overs - c0.hand_overs) / wall, "%.1f", have).c_str(),
                Figure(double(c1.pixels_handed - c0.pixels_handed) / wall / 1e6, "%.2f", have).c_str(),
                Figure(double(c1.windows_now), "%.0f", have).c_str(), covered.windows, RectText(overlay).c_str(),
                RectText(covered.box).c_str());
    PumpFor(300);  // the closed overlay's thread ends before the next one starts
  }

  // A close while the movie is shown (its window made, frames handed over), as a user
  // closes an effect; the same 20 calls as player_bench's.
  std::vector<double> close_shown;
  int failed = 0;
  for (int i = 0; i < 20; ++i) {
    failed += FAILED(player.Play(effects.front(), 1).hr);
    PumpFor(300 + 7 * i);  // lands anywhere in a frame's hand-over
    const double t0 = NowMs();
    player.Close();
    close_shown.push_back(NowMs() - t0);
  }
  PumpFor(300);
  const PROCESS_MEMORY_COUNTERS_EX after = bench::ProcessMemory();
  std::printf("CloseFlash (one shown): median %.3f ms  p90 %.3f ms  (20 calls, %s, 0.3 s after PlayFlash%s)\n",
              Median(close_shown), Percentile(close_shown, 0.9),
              Narrow(effects.front().substr(effects.front().find_last_of(L"\\") + 1)).c_str(),
              failed ? ", some PlayFlash FAILED" : "");
  std::printf("memory after: working set %.1f MB, commit %.1f MB; this process's CPU in all %.2f s\n",
              after.WorkingSetSize / 1048576.0, after.PagefileUsage / 1048576.0, (bench::ProcessCpuMs() / 1000.0));
  std::printf("columns: proc%% this process (GetProcessTimes); X%% and wsrv%% the X server and wineserver; p+X%% proc%% + X%%; WS+MB and cm+MB the working set"
              " and commit (highest, sampled every 0.1 s) above the figures before the first PlayFlash; due, drawn,"
              " shown, skip the overlay's frames over the measured seconds; hand/s its hand-overs a second, Mpx/s"
              " the pixels they named; tiles its tile windows at the end; wins, covered this process's visible"
              " top-level windows and their bounding box; overlay the ReelixOverlay window\n");
  return 0;
}
