/*
 * Drives the player module from a test program and watches the results from outside. The module is
 * loaded by path and its class factory called directly, so nothing has to be registered. Bytes
 * from MakeMovie can be written by a ScratchFolder, whose returned path PlayFlash takes; the
 * window helpers then look for the overlay by its class. The module handle is shared state: a call
 * that goes through Wren() after DropWren loads the module again.
 */
#include "support.h"

#include <oleauto.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>

#include "swf/writer.h"
#include "com/handles.h"
#include "win/handles.h"

namespace wrentest {
namespace {

// Not a holder: the tests' reference is let go only by DropWren, never at exit.
HMODULE g_wren = nullptr;

std::wstring ExeFolder() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(sizeof(buf) / sizeof(buf[0])));
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

// Works depth first, because RemoveDirectoryW removes only an empty folder. Skipping "." and ".."
// keeps the recursion from re-entering the same folder or climbing to its parent.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  if (win::UniqueFind search = win::FoundFirst(FindFirstFileW((folder + L"\\*").c_str(), &found))) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
      else DeleteFileW(full.c_str());
    } while (FindNextFileW(search.get(), &found));
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

// Goes up one level from the program's folder: build\wren\tests gives build\wren\wren.dll.
std::wstring WrenPath() {
  std::wstring tests = ExeFolder();
  return tests.substr(0, tests.find_last_of(L"\\/")) + L"\\wren.dll";
}

// A failed load leaves the handle null, so the next call tries again.
HMODULE Wren() {
  if (!g_wren) g_wren = LoadLibraryW(WrenPath().c_str());
  return g_wren;
}

void DropWren() {
  if (g_wren) FreeLibrary(g_wren);
  g_wren = nullptr;
}

// Every failure comes back as an empty pointer, so callers test the pointer and get no HRESULT.
com::Ptr<IDispatch> NewPlayer() {
  com::Ptr<IDispatch> player;
  HMODULE wren = Wren();
  if (!wren) return player;
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  // The step through void (*)() is the form GCC's cast-function-type warning accepts between
  // unlike function types.
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(wren, "DllGetClassObject")));
  const CLSID clsid = {0x9A3F5D41, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
  com::Ptr<IClassFactory> factory;
  if (!get || FAILED(get(clsid, IID_IClassFactory, factory.put_void()))) return player;
  factory->CreateInstance(nullptr, IID_IDispatch, player.put_void());
  return player;
}

// Answers E_FAIL when the module or the export is missing, which stays distinct from the S_OK and
// S_FALSE of a real answer.
HRESULT CanUnloadNow() {
  using Fn = HRESULT(STDAPICALLTYPE*)();
  HMODULE wren = Wren();
  auto fn = wren ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(wren, "DllCanUnloadNow"))) : nullptr;
  return fn ? fn() : E_FAIL;
}

CallResult Call(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> args) {
  CallResult r;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  r.hr = object->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
  if (FAILED(r.hr)) return r;
  // DISPPARAMS holds arguments last to first: {I2(mode), Str(b)} is passed with the string at
  // index 0 and the mode at index 1. An index in arg_err counts in that reversed order too.
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
  EXCEPINFO excep{};
  VARIANT result;
  VariantInit(&result);
  r.hr = object->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &params, &result, &excep, &r.arg_err);
  VariantClear(&result);
  if (r.hr == DISP_E_EXCEPTION) {
    r.scode = excep.scode;
    if (excep.bstrDescription) r.description.assign(excep.bstrDescription, SysStringLen(excep.bstrDescription));
  }
  // The caller of Invoke owns these strings. The structure started zeroed and SysFreeString
  // accepts null, so they can be freed whatever the outcome.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return r;
}

VARIANT I2(short v) {
  VARIANT r{};
  r.vt = VT_I2;
  r.iVal = v;
  return r;
}
VARIANT I4(long v) {
  VARIANT r{};
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
VARIANT Str(BSTR b) {
  VARIANT r{};
  r.vt = VT_BSTR;
  r.bstrVal = b;
  return r;
}
// The callee writes through the pointer, so the target must outlive the call.
VARIANT Ref(VARIANT* target) {
  VARIANT r{};
  r.vt = VT_BYREF | VT_VARIANT;
  r.pvarVal = target;
  return r;
}
// The callee may free the string and store another, so the caller must afterwards free what the
// target then holds, not a saved copy of the old pointer.
VARIANT RefBstr(BSTR* target) {
  VARIANT r{};
  r.vt = VT_BYREF | VT_BSTR;
  r.pbstrVal = target;
  return r;
}

// Without an instance the result is a default CallResult, whose hr is E_FAIL. The string is freed
// here because Call takes no ownership of its arguments.
CallResult PlayFlash(const std::wstring& path, short mode) {
  com::Ptr<IDispatch> player = NewPlayer();
  if (!player) return CallResult{};
  BSTR b = SysAllocStringLen(path.data(), UINT(path.size()));
  CallResult r = Call(player.get(), L"PlayFlash", {I2(mode), Str(b)});
  SysFreeString(b);
  return r;
}

CallResult CloseFlash() {
  com::Ptr<IDispatch> player = NewPlayer();
  if (!player) return CallResult{};
  return Call(player.get(), L"CloseFlash", {});
}

std::vector<uint8_t> MakeMovie(const MovieParams& params) {
  swf::Movie movie;
  movie.info.compression = params.compression;
  movie.info.version = params.version;
  // Stage sizes are in twips, 20 to a pixel: 550 pixels become 11000.
  movie.info.frame = swf::Rect{0, params.width_px * 20, 0, params.height_px * 20};
  // The rate is 8.8 fixed point: 30 frames a second become 7680.
  movie.info.frame_rate = uint16_t(params.fps * 256);
  movie.info.frame_count = uint16_t(params.frames);

  swf::SetBackgroundColor background;
  background.color = swf::Rgba{255, 255, 255, 255};
  movie.tags.push_back(background);

  const swf::Twips side = 100 * 20;
  swf::DefineShape square;
  square.id = 1;
  square.bounds = swf::Rect{0, side, 0, side};
  swf::FillStyle red;
  red.color = swf::Rgba{220, 30, 30, 255};
  square.shape.fills = {red};
  // Fill indexes count from 1, with 0 for no fill, so 1 picks the red style. It is set on the
  // opening move so that it holds for the edges that follow.
  swf::ShapeRecord start = swf::ShapeRecord::MoveTo(0, 0);
  start.has_fill1 = true;
  start.fill1 = 1;
  // Lines are offsets from the current point, not positions. The four add up to zero, which closes
  // the outline.
  square.shape.records = {start, swf::ShapeRecord::Line(side, 0), swf::ShapeRecord::Line(0, side),
                          swf::ShapeRecord::Line(-side, 0), swf::ShapeRecord::Line(0, -side)};
  movie.tags.push_back(square);

  for (int f = 0; f < params.frames; ++f) {
    swf::PlaceObject place;
    place.depth = 1;
    // Frame 0 puts character 1 at depth 1. Later frames move what is already at that depth, so
    // they carry no character id.
    place.move = f > 0;
    if (f == 0) place.character_id = 1;
    swf::Matrix m;
    // Ten pixels to the right per frame: frame 2 has tx = 400 twips, or 20 pixels.
    m.tx = f * 10 * 20;
    m.ty = 100 * 20;
    place.matrix = m;
    movie.tags.push_back(place);
    movie.tags.push_back(swf::ShowFrame{});
  }
  return swf::WriteMovie(movie);
}

ScratchFolder::ScratchFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW ends its result with a backslash, so none is added. The process id keeps test
  // programs that run side by side apart.
  path_ = std::wstring(temp, n) + L"wren-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(GetTickCount());
  CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

// Replaces a file of the same name; empty bytes leave an empty file. The path is returned whether
// or not the file could be created.
std::wstring ScratchFolder::Write(const std::wstring& name, const std::vector<uint8_t>& bytes) const {
  std::wstring full = path_ + L"\\" + name;
  win::UniqueHandle file = win::OpenedFile(
      CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file && !bytes.empty()) WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
  return full;
}

std::wstring ScratchFolder::Folder(const std::wstring& name) const {
  std::wstring full = path_ + L"\\" + name;
  CreateDirectoryW(full.c_str(), nullptr);
  return full;
}

// A missing, empty or unreadable file gives an empty vector. Sharing for reading only makes the
// open fail while another handle has write access.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  win::UniqueHandle file =
      win::OpenedFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file.get(), &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr)) got = 0;
  bytes.resize(got);
  return bytes;
}

std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  win::UniqueFind search = win::FoundFirst(FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
  if (!search) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(search.get(), &found));
  // The order in which a search returns names depends on the file system; sorting lets tests
  // compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

double CommitMb() {
  PROCESS_MEMORY_COUNTERS_EX m{};
  m.cb = sizeof(m);
  // The size passed tells the function that the larger EX structure is behind the cast pointer.
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof(m));
  return double(m.PagefileUsage) / 1048576.0;  // Wine keeps no PrivateUsage; this is the commit charge
}

// The first reading is stored before the thread starts, so the sampler never meets an unset peak.
CommitPeak::CommitPeak() : peak_(CommitMb()) { thread_ = CreateThread(nullptr, 0, &Sample, this, 0, nullptr); }

// The sampling thread holds a pointer to this object, so it has to end before the object does.
CommitPeak::~CommitPeak() { Stop(); }

DWORD WINAPI CommitPeak::Sample(void* self) {
  auto* p = static_cast<CommitPeak*>(self);
  // Exchanging 0 for 0 changes nothing; it is an atomic read of the flag.
  while (!InterlockedCompareExchange(&p->stop_, 0, 0)) {
    p->peak_ = std::max(p->peak_, CommitMb());
    Sleep(2);
  }
  return 0;
}

// peak_ has no lock, so it is read only after the thread has ended. Clearing thread_ makes a
// second call, such as the destructor's, return the same peak.
double CommitPeak::Stop() {
  if (thread_) {
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    // Catches growth since the thread's last sample.
    peak_ = std::max(peak_, CommitMb());
  }
  return peak_;
}

FocusWindow::FocusWindow() {
  hwnd_.reset(CreateWindowExW(0, L"STATIC", L"Worksheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr));
  SetForegroundWindow(hwnd_.get());
  PumpMessages();
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

HWND FindOverlay() { return FindWindowW(L"ReelixOverlay", nullptr); }

// The LPARAM carries the address of the caller's int; returning TRUE keeps the enumeration going.
static BOOL CALLBACK CountOverlay(HWND hwnd, LPARAM counter) {
  wchar_t name[64];
  if (GetClassNameW(hwnd, name, 64) && std::wstring(name) == L"ReelixOverlay") ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int ThreadsOfThisProcess() {
  int n = 0;
  // A thread snapshot covers the whole system whatever process id is given, hence the owner test
  // below.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 e{};
  // Thread32First fails unless the size is set.
  e.dwSize = sizeof(e);
  for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
    n += e.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snap);
  return n;
}

int CountOverlays() {
  int count = 0;
  EnumWindows(&CountOverlay, reinterpret_cast<LPARAM>(&count));
  return count;
}

bool OverlayVisible(const std::wstring& title) {
  // Each search starts after the window found last, so a hidden overlay or one with another title
  // does not hide a later match.
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"ReelixOverlay", nullptr)) != nullptr;)
    if (IsWindowVisible(w) && (title.empty() || TitleOf(w) == title)) return true;
  return false;
}

bool OverlayGone(DWORD ms) {
  return WaitUntil([] { return FindOverlay() == nullptr; }, ms);
}

std::wstring TitleOf(HWND hwnd) {
  wchar_t buf[512];
  int n = GetWindowTextW(hwnd, buf, 512);
  return std::wstring(buf, n > 0 ? size_t(n) : 0);
}

// Tests the condition at least once, even with ms at 0. It pumps no messages, so a condition that
// depends on the calling thread's windows must do so itself.
bool WaitUntil(const std::function<bool()>& condition, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. The
    // last test catches a condition that came true during the final sleep.
    if (GetTickCount() - start > ms) return condition();
    Sleep(10);
  }
}

std::string Narrow(const std::wstring& s) {
  // The first pass only counts bytes. With an explicit length no terminator is counted; an empty
  // string gives 0 and skips the second pass.
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// /n keeps regsvr32 from calling DllRegisterServer, so the user scope goes through DllInstall
// alone, with "user" as its text.
const RegistrationScope kRegistrationScopes[2] = {
    {"machine", HKEY_LOCAL_MACHINE, L"/s", L"/s /u"}, {"user", HKEY_CURRENT_USER, L"/s /n /i:user", L"/s /u /n /i:user"}};

std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name) {
  std::wstring v = L"(none)";
  com::RegKey k = com::RegKey::Open(root, key);
  if (k) k.GetString(name, v);
  return v;
}

// Compares text only: C:\A.dll equals c:\a.DLL, but a short name or a relative path for the same
// file does not.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace wrentest
