// The movie control's costs, under Wine: the size of its saved state with and
// without the movie, and the CPU while each effect movie plays in place at 400 x 300
// points (533 x 400 pixels at 96 DPI): of the container's thread (Excel's, which
// runs the clock and shows the frames) and of the whole process (with the control's
// frame renderer thread), with the frames it moved on per second against the
// movie's rate. Measures only; asserts nothing.
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "control/movie_identity.h"
#include "testhost/container.h"

#ifndef TESSALY_DATA_DIR
#define TESSALY_DATA_DIR L""
#endif

namespace {

using bench::NowMs;

HRESULT Put(IUnknown* o, const wchar_t* name, com::Variant value) {
  com::Ptr<IDispatch> d;
  o->QueryInterface(IID_IDispatch, d.put_void());
  return d ? bench::Put(d.get(), name, std::move(value)).hr : E_FAIL;
}

long Get(IUnknown* o, const wchar_t* name) {
  com::Ptr<IDispatch> d;
  o->QueryInterface(IID_IDispatch, d.put_void());
  if (!d) return -1;
  const bench::Result r = bench::Get(d.get(), name);
  return r.ok() ? r.value.AsLong() : -1;
}

// Saves into a memory stream and counts the bytes; 0 means the object could not be saved.
size_t SavedSize(IUnknown* o) {
  com::Ptr<IPersistStreamInit> p;
  o->QueryInterface(IID_IPersistStreamInit, p.put_void());
  com::Ptr<IStream> s = testhost::NewMemoryStream();
  if (!p || !s || FAILED(p->Save(s.get(), TRUE))) return 0;
  return testhost::StreamBytes(s.get()).size();
}

}  // namespace

int wmain() {
  OleInitialize(nullptr);
  const bench::Module wren(bench::BuildFolder() + L"\\wren\\wren.dll");
  com::Ptr<IClassFactory> factory = wren.Factory(wren::kClsidMovie);
  if (!factory) {
    std::printf("cannot load %ls\n", wren.path().c_str());
    return 1;
  }

  std::vector<std::wstring> movies;
  for (wchar_t c = L'A'; c <= L'M'; ++c) movies.push_back(std::wstring(TESSALY_DATA_DIR) + L"\\" + c + L".dll");

  testhost::Container sheet(620, 480);
  const RECT pos{20, 20, 20 + 533, 20 + 400};  // 400 x 300 points
  sheet.Place(pos);
  std::printf("movie control, in place at 533 x 400 pixels (400 x 300 points), 3 s per movie, looped;\n"
              "CPU / wall time of the container's thread and of the process (with the frame renderer):\n");
  for (const std::wstring& path : movies) {
    com::Ptr<IOleObject> o;
    if (FAILED(factory->CreateInstance(nullptr, IID_IOleObject, o.put_void()))) continue;
    o->SetClientSite(sheet.site());
    com::Ptr<IPersistStreamInit> init;
    o->QueryInterface(IID_IPersistStreamInit, init.put_void());
    init->InitNew();
    Put(o.get(), L"Playing", com::Variant::Bool(true));
    if (FAILED(Put(o.get(), L"Movie", com::Variant::Str(path)))) {
      std::printf("  %ls: cannot load\n", path.c_str());
      o->SetClientSite(nullptr);
      continue;
    }
    const size_t by_path = SavedSize(o.get());
    Put(o.get(), L"EmbedMovie", com::Variant::Bool(true));
    const size_t embedded = SavedSize(o.get());

    o->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, sheet.site(), 0, sheet.window(), &pos);
    testhost::Container::Pump(300);  // settled
    const long total = std::max(1L, Get(o.get(), L"TotalFrames"));
    long last = Get(o.get(), L"FrameNum"), advanced = 0;
    const double cpu0 = bench::ThreadCpuMs(), all0 = bench::ProcessCpuMs(), t0 = NowMs();
    while (NowMs() - t0 < 3000) {
      testhost::Container::Pump(10);
      const long now = Get(o.get(), L"FrameNum");
      advanced += (now - last + total) % total;
      last = now;
    }
    const double wall = NowMs() - t0, cpu = bench::ThreadCpuMs() - cpu0, all = bench::ProcessCpuMs() - all0;
    o->Close(OLECLOSE_NOSAVE);
    o->SetClientSite(nullptr);
    o.reset();
    std::printf("  %ls  container's thread %5.1f%%, process %5.1f%% of one core  %5.1f frames/s  "
                "saved state %6zu bytes by path, %7zu embedded\n",
                path.substr(path.find_last_of(L"\\") + 1).c_str(), 100.0 * cpu / wall, 100.0 * all / wall,
                advanced * 1000.0 / wall, by_path, embedded);
  }
  factory.reset();
  OleUninitialize();
  return 0;
}
