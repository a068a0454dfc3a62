// package_host: the substitute Excel host of this bitness runs the installed add-in
// as Excel would after an installation, in a process of its own (so that the
// package's removal afterwards finds its modules unloaded):
//
//   package_host.exe INSTALL_FOLDER
//
// It creates "Corvane.Connect" by its ProgID, connects it to a ribbon host, reads the
// ribbon, clicks the first effect's button and watches the installed player's
// overlay come up with the effect's movie, then closes it with the close command.
// Each check prints "ok" or "FAIL"; the exit code is the number of failures.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/commands.h"
#include "core/wide.h"
#include "testhost/addin.h"
#include "testhost/host.h"
#include "testhost/msgbox.h"
#include "testhost/support.h"

namespace {

int failures = 0;

void Say(const std::wstring& text) {
  std::string s = testhost::U8(text) + "\n";
  fwrite(s.data(), 1, s.size(), stdout);
  fflush(stdout);
}

bool Check(bool ok, const std::wstring& what) {
  Say(std::wstring(ok ? L"ok   " : L"FAIL ") + what);
  if (!ok) ++failures;
  return ok;
}

std::wstring ModulePath(HMODULE m) {
  wchar_t path[MAX_PATH * 2] = L"";
  DWORD n = m ? GetModuleFileNameW(m, path, MAX_PATH * 2) : 0;
  return std::wstring(path, n);
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Processes this thread's messages until `done` holds or `ms` have passed.
template <typename F>
bool PumpUntil(F done, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
  return true;
}

// The overlay of this process's player, if one shows.
HWND Overlay() {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"ReelixOverlay", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

std::wstring Title(HWND w) {
  wchar_t title[MAX_PATH] = L"";
  GetWindowTextW(w, title, MAX_PATH);
  return title;
}

void Run(const std::wstring& folder) {
  const core::Command* effect = nullptr;
  const core::Command* close = nullptr;
  for (const core::Command& c : core::kCommands) {
    if (c.action == core::Action::Effect && !effect) effect = &c;
    if (c.action == core::Action::CloseAnimation) close = &c;
  }
  if (!Check(effect && close, L"the command table has an effect and the close command")) return;

  testhost::Host host(L"16.0");
  {
    testhost::AddinHost addin(host);
    testhost::Outcome o = addin.Load();
    if (!Check(o.ok(), L"\"Corvane.Connect\" is created by its ProgID: " + o.Text())) return;
    const std::wstring module = ModulePath(addin.module());
    Check(SamePath(module, folder + L"\\Tessaly.dll"), L"the add-in runs from the installed file " + module);
    // A message box nobody records would wait for a click that never comes.
    testhost::MessageBoxRecorder boxes(addin.module());
    if (!Check(boxes.patched(), L"the add-in's message boxes are recorded")) return;

    o = addin.Connect();
    if (!Check(o.ok(), L"the add-in connects and gives its ribbon: " + o.Text())) return;
    int buttons = 0;
    bool tab = false;
    for (const testhost::XmlElement& t : testhost::ParseTags(addin.ribbon_xml())) {
      if (t.name == L"button") ++buttons;
      if (t.name == L"tab" && t.attribute(L"label") == L"Tessaly") tab = true;
    }
    Check(tab && buttons == int(core::kCommandCount),
          L"the ribbon has the tab \"Tessaly\" with " + std::to_wstring(buttons) + L" buttons");

    const std::wstring movie = core::Wide(effect->movie_file);
    o = addin.Click(core::Wide(effect->ribbon_id));
    Check(o.ok(), L"the first effect's button plays: " + o.Text());
    const bool shown = PumpUntil([] { return Overlay() != nullptr; }, 5000);
    if (Check(shown, L"the installed player's overlay comes up")) {
      Check(SamePath(Title(Overlay()), movie), L"the overlay plays " + Title(Overlay()) + L", the effect's movie");
      Check(SamePath(ModulePath(GetModuleHandleW(L"wren.dll")), folder + L"\\wren.dll"),
            L"the player runs from the installed file " + ModulePath(GetModuleHandleW(L"wren.dll")));
    }
    Check(boxes.boxes().empty(), L"no message box came up");
    o = addin.Click(core::Wide(close->ribbon_id));
    Check(o.ok(), L"the close command runs: " + o.Text());
    Check(PumpUntil([] { return Overlay() == nullptr; }, 5000), L"the overlay is gone");
    o = addin.Shutdown();
    Check(o.ok(), L"the host shuts the add-in down: " + o.Text());
  }
  Check(host.outstanding().empty(), L"the add-in gave back every reference it took on the host");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    Say(L"usage: package_host INSTALL_FOLDER");
    return 100;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 101;
  Run(argv[1]);
  CoFreeUnusedLibrariesEx(0, 0);
  CoUninitialize();
  return failures;
}
