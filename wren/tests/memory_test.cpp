// The player in a 32-bit host, against movies made to eat its memory: a few KB that
// unpack to a million edges, a 250 KB file holding a 250 MB tag, a movie whose
// frames take seconds to draw, several threads playing at once. Measured by the
// process's commit charge: it stays within the player's one budget (plus what no
// budget counts: code, stacks, heap overhead), every call plays or fails with its
// reason and figure, and a replaced or closed movie gives its memory back at once.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"
#include "testkit.h"
#include "wren/budget.h"
#include "wren/crafted.h"

using namespace wrentest;

namespace {

void Start() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
TESTKIT_ON_START(Start);

// What the budget does not count, and the commit shows all the same: heap overhead
// and the blocks Wine's heap keeps, the threads' stacks.
constexpr double kUncountedMb = 32;
constexpr double kBudgetMb = double(wren::kPlayerBudget) / 1048576.0;

// The slowly drawn movie: seconds a frame, some 30 MB once read and built.
std::vector<uint8_t> SlowMovie() { return wren::crafted::SlowFrames(20000, 4, 80000); }

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// A call that failed the way a movie that does not fit fails: an automation error
// that says "too large" or "too complex", never out of memory or unexplained.
bool RefusedClearly(const CallResult& r) {
  return r.hr == DISP_E_EXCEPTION && r.scode != E_OUTOFMEMORY &&
         (Contains(r.description, L"too large to play") || Contains(r.description, L"too complex to play"));
}

void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(2);
  } while (GetTickCount() - start < ms);
}

std::string Mb(double mb) { return std::to_string(int(mb + 0.5)) + " MB"; }

struct Job {
  std::wstring path;
  int calls;
  std::vector<CallResult> results;
};

DWORD WINAPI RunJob(void* param) {
  auto* job = static_cast<Job*>(param);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (int i = 0; i < job->calls; ++i) job->results.push_back(PlayFlash(job->path, 1));
  CoUninitialize();
  return 0;
}

// Plays each of `paths` `calls` times, each path on a thread of its own, all at once.
std::vector<CallResult> PlayFromThreads(const std::vector<std::wstring>& paths, int calls) {
  std::vector<Job> jobs;
  for (const std::wstring& p : paths) jobs.push_back({p, calls, {}});
  std::vector<HANDLE> threads;
  for (Job& job : jobs) threads.push_back(CreateThread(nullptr, 0, &RunJob, &job, 0, nullptr));
  for (HANDLE t : threads) {
    // The caller pumps while it waits: the overlay's window is made on its own thread.
    while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) Pump(0);
    CloseHandle(t);
  }
  std::vector<CallResult> all;
  for (Job& job : jobs) all.insert(all.end(), job.results.begin(), job.results.end());
  return all;
}

struct NoOverlayAfter {
  ~NoOverlayAfter() {
    CloseFlash();
    Pump(200);
    OverlayGone();  // the closed overlay's thread takes its window down by itself
  }
};

}  // namespace

TEST_CASE("a few KB that unpack to a million edges, played 40 times without CloseFlash: refused with the figure") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring path = folder.Write(L"edges.swf", wren::crafted::ManyEdgeShape(1000000));
  Pump(200);
  const double base = CommitMb();
  CommitPeak peak;
  int refused = 0;
  for (int i = 0; i < 40; ++i) {
    CallResult r = PlayFlash(path, 1);
    if (r.hr == S_OK) continue;
    refused += CHECK(RefusedClearly(r));
    if (i == 0) testkit::note(Narrow(r.description));
  }
  const double top = peak.Stop();
  testkit::note(std::to_string(refused) + " of 40 refused; peak commit " + Mb(top) + ", " + Mb(top - base) +
                " over the start");
  CHECK_EQ(refused, 40);  // more than one movie's 48 MB once read
  CHECK(top - base <= kBudgetMb + kUncountedMb);
}

TEST_CASE("a slowly drawn movie replaced 40 times without CloseFlash: every call plays, within the budget") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring path = folder.Write(L"slow.swf", SlowMovie());
  Pump(200);
  const double base = CommitMb();
  const int threads_before = ThreadsOfThisProcess();
  CommitPeak peak;
  int played = 0, most_threads = 0;
  for (int i = 0; i < 40; ++i) {
    CallResult r = PlayFlash(path, 1);
    played += r.hr == S_OK;
    if (r.hr != S_OK && !CHECK(RefusedClearly(r))) testkit::note(Narrow(r.description));
    most_threads = std::max(most_threads, ThreadsOfThisProcess());
    Pump(20);
  }
  CloseFlash();
  const double top = peak.Stop();
  testkit::note(std::to_string(played) + " of 40 played; peak commit " + Mb(top) + ", " + Mb(top - base) +
                " over the start; threads " + std::to_string(threads_before) + ", at most " +
                std::to_string(most_threads));
  CHECK_EQ(played, 40);
  CHECK(top - base <= kBudgetMb + kUncountedMb);
  // Replaced movies let their threads go: no pile of threads drawing old frames.
  CHECK(most_threads <= threads_before + 8);
  CHECK(WaitUntil([&] { return ThreadsOfThisProcess() <= threads_before + 1; }, 3000));
}

TEST_CASE("a 250 MB tag in a 250 KB file, played by four threads at once twice each: all play, within one budget") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::vector<uint8_t> bomb = wren::crafted::UnknownTagBomb(250u << 20);
  CHECK(bomb.size() < 300 * 1024);
  std::vector<std::wstring> paths;
  for (int t = 0; t < 4; ++t) paths.push_back(folder.Write(L"bomb" + std::to_wstring(t) + L".swf", bomb));
  Pump(200);
  const double base = CommitMb();
  CommitPeak peak;
  const std::vector<CallResult> results = PlayFromThreads(paths, 2);
  Pump(500);
  CloseFlash();
  const double top = peak.Stop();
  int played = 0;
  for (const CallResult& r : results) {
    played += r.hr == S_OK;
    if (r.hr != S_OK) testkit::note(Narrow(r.description));
  }
  testkit::note(std::to_string(played) + " of 8 played; peak commit " + Mb(top) + ", " + Mb(top - base) +
                " over the start");
  CHECK_EQ(played, 8);
  CHECK(top - base <= kBudgetMb + kUncountedMb);
}

TEST_CASE("heavy movies played from four threads at once stay within the one budget") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::vector<uint8_t> slow = SlowMovie();
  std::vector<std::wstring> paths;
  for (int t = 0; t < 4; ++t) paths.push_back(folder.Write(L"heavy" + std::to_wstring(t) + L".swf", slow));
  Pump(200);
  const double base = CommitMb();
  CommitPeak peak;
  const std::vector<CallResult> results = PlayFromThreads(paths, 3);
  Pump(300);
  CloseFlash();
  const double top = peak.Stop();
  int played = 0;
  for (const CallResult& r : results) {
    played += r.hr == S_OK;
    if (r.hr != S_OK && !CHECK(RefusedClearly(r))) testkit::note(Narrow(r.description));
  }
  testkit::note(std::to_string(played) + " of 12 played; peak commit " + Mb(top) + ", " + Mb(top - base) +
                " over the start");
  CHECK(played >= 1);
  CHECK(top - base <= kBudgetMb + kUncountedMb);
}

TEST_CASE("a movie replaced or closed while it draws a slow frame gives its memory back at once") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  const std::wstring slow = folder.Write(L"slow.swf", SlowMovie());
  const std::wstring light = folder.Write(L"light.swf", wren::crafted::ThinStrip());
  for (int closing = 0; closing < 2; ++closing) {
    // Replacing: the light movie plays first, so that its window and frames are
    // there before and after alike.
    if (!closing) REQUIRE_EQ(PlayFlash(light, 1).hr, S_OK);
    Pump(closing ? 300 : 1000);
    const double before = CommitMb();
    REQUIRE_EQ(PlayFlash(slow, 1).hr, S_OK);
    Pump(1500);  // read, built, and its first frame being drawn (it takes seconds)
    // A slower machine may take longer to get there: wait for it (up to 10 s).
    double held = CommitMb() - before;
    for (const DWORD start = GetTickCount(); held < 20 && GetTickCount() - start < 10000;) {
      Pump(50);
      held = CommitMb() - before;
    }
    const DWORD t0 = GetTickCount();
    REQUIRE_EQ((closing ? CloseFlash() : PlayFlash(light, 1)).hr, S_OK);
    // Given back: the commit falls from its highest since the call by 80% of what the
    // movie held (the light movie's own frames may come before or after).
    double highest = CommitMb();
    DWORD back = DWORD(-1);
    while (GetTickCount() - t0 < 10000) {
      const double now = CommitMb();
      highest = std::max(highest, now);
      if (now <= highest - 0.8 * held) {
        back = GetTickCount() - t0;
        break;
      }
      Pump(2);
    }
    testkit::note(std::string(closing ? "closed" : "replaced") + ": it held " + Mb(held) + ", 80% back after " +
                  std::to_string(int(back)) + " ms");
    CHECK(held >= 20);  // the movie was heavy enough to tell
    CHECK(back < 1000);  // a frame takes seconds: not after the frame
    if (!closing) CHECK(WaitUntil([] { return FindOverlay() && TitleOf(FindOverlay()) == L"light.swf"; }));
    CloseFlash();
  }
}

TEST_CASE("out of address space, PlayFlash fails with E_OUTOFMEMORY and says what ran out") {
  NoOverlayAfter cleanup;
  ScratchFolder folder;
  std::vector<uint8_t> big = MakeMovie({3, 30});
  big.resize(24u << 20);  // the file is read whole: 24 MB in one piece
  const std::wstring path = folder.Write(L"big.swf", big);
  // Reserve (not commit) the address space until no 2 MB piece is left.
  std::vector<void*> reserved;
  for (SIZE_T size = SIZE_T(64) << 20; size >= (SIZE_T(2) << 20); size /= 2)
    while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) reserved.push_back(p);
  CallResult r = PlayFlash(path, 0);
  for (void* p : reserved) VirtualFree(p, 0, MEM_RELEASE);
  testkit::note(std::to_string(reserved.size()) + " pieces reserved; " + Narrow(r.description));
  CHECK_EQ(r.hr, DISP_E_EXCEPTION);
  CHECK_EQ(r.scode, E_OUTOFMEMORY);
  CHECK(Contains(r.description, L"ran out of memory"));
  CHECK(Contains(r.description, L"big.swf"));
  CHECK(FindOverlay() == nullptr);
  CHECK_EQ(PlayFlash(path, 0).hr, S_OK);  // with the space back, it plays
}
