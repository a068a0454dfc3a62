// Shared by the player's Wine tests: the module under test, calls by name with raw
// HRESULTs, small movies written on the spot, a scratch folder and the overlay
// window as other programs see it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "swf/types.h"
#include "win/handles.h"

namespace wrentest {

// ---- The module -------------------------------------------------------------------

// wren.dll beside the tests' folder (build/wren/wren.dll).
std::wstring WrenPath();
// Loads the module (once) and keeps it loaded; null when it is not there.
HMODULE Wren();
// Lets go of the tests' own reference (for the unloading tests).
void DropWren();

// A new instance through the module's class factory (no registry needed).
com::Ptr<IDispatch> NewPlayer();
HRESULT CanUnloadNow();

// ---- Calls by name -----------------------------------------------------------------

struct CallResult {
  HRESULT hr = E_FAIL;
  SCODE scode = S_OK;        // EXCEPINFO's code, for DISP_E_EXCEPTION
  std::wstring description;  // EXCEPINFO's description
  UINT arg_err = UINT(-1);
};

// Invokes `name` as a method with `args` in declaration order (not owned, passed as
// they are), locale 1033.
CallResult Call(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> args);

VARIANT I2(short v);
VARIANT I4(long v);
VARIANT Str(BSTR b);  // borrows b
VARIANT Ref(VARIANT* target);
VARIANT RefBstr(BSTR* target);

// The two common calls on a fresh instance.
CallResult PlayFlash(const std::wstring& path, short mode = 0);
CallResult CloseFlash();

// ---- Movies -----------------------------------------------------------------------

struct MovieParams {
  int frames = 3;
  double fps = 30;
  int width_px = 550, height_px = 400;
  swf::Compression compression = swf::Compression::None;
  uint8_t version = 10;
};

// A red square sliding across a white stage, one position per frame.
std::vector<uint8_t> MakeMovie(const MovieParams& params = {});

// A folder under %TEMP%, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) const;
  std::wstring Folder(const std::wstring& name) const;

 private:
  std::wstring path_;
};

std::vector<uint8_t> ReadFileBytes(const std::wstring& path);
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern);

// ---- The process's memory ----------------------------------------------------------

// The process's commit charge in MB (what it has allocated, as Task Manager's
// "commit size" counts it).
double CommitMb();

// The highest commit seen while it lives, sampled every 2 ms on a thread of its own.
class CommitPeak {
 public:
  CommitPeak();
  ~CommitPeak();
  CommitPeak(const CommitPeak&) = delete;
  CommitPeak& operator=(const CommitPeak&) = delete;
  double Stop();  // the peak

 private:
  static DWORD WINAPI Sample(void* self);
  volatile LONG stop_ = 0;
  double peak_ = 0;
  HANDLE thread_ = nullptr;
};

// ---- The overlay as other programs see it ---------------------------------------

// A visible ordinary window in front, as the worksheet window is (made by the
// calling thread, with its DPI awareness).
class FocusWindow {
 public:
  FocusWindow();
  HWND get() const { return hwnd_.get(); }

 private:
  win::UniqueWindow hwnd_;
};

// Handles the calling thread's window messages that are there.
void PumpMessages();

HWND FindOverlay();
int CountOverlays();  // top-level windows of the overlay's class
// Whether a window of the overlay's class is visible, with `title` unless it is empty.
bool OverlayVisible(const std::wstring& title = std::wstring());
// Polls until no window of the overlay's class is left: CloseFlash returns at once,
// and the stopped overlay's thread destroys its window soon after. Its last answer.
bool OverlayGone(DWORD ms = 10000);
std::wstring TitleOf(HWND hwnd);
// Polls `condition` until it holds or `ms` have passed; its last answer.
bool WaitUntil(const std::function<bool()>& condition, DWORD ms = 3000);

std::string Narrow(const std::wstring& s);

// The threads this process runs now (0 when they cannot be listed).
int ThreadsOfThisProcess();

// The two scopes regsvr32 registers a module in, with the options for each: the
// machine's classes, and the current user's (/n /i:user).
struct RegistrationScope {
  const char* name;
  HKEY root;
  const wchar_t* install;
  const wchar_t* uninstall;
};
extern const RegistrationScope kRegistrationScopes[2];
// A registry value as text, "(none)" where the key or the value is missing.
std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name = nullptr);
// Two paths that name the same file (compared without case, as the file system does).
bool SamePath(const std::wstring& a, const std::wstring& b);

}  // namespace wrentest
