/*
 * Prepares the Windows surroundings of a test and puts them back afterwards: files, a temporary
 * folder, a drive letter, class registrations and loaded server modules. The classes do their work
 * in the constructor and undo it in the destructor, so the lifetime of the object is the lifetime
 * of the change. ServerCopy copies a module and has it register itself through SelfRegister,
 * whereas ClassRegistration writes the registry keys directly. RecordingPlayer builds on the
 * latter to direct COM clients to its module, then controls and reads that module through exports
 * looked up by name.
 */
#include "testhost/support.h"

#include <shellapi.h>

#include "com/handles.h"
#include "com/registration.h"

namespace testhost {

// Turns an absolute Unix path into one on drive Z:, where Wine maps the root: /tmp/a.txt becomes
// Z:\tmp\a.txt. Other paths, such as C:/x, are only converted from UTF-8 and keep their slashes.
std::wstring WindowsPath(const std::string& path) {
  // The first call only measures. With an explicit length no terminator is counted, so the string
  // gets exactly n characters.
  int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), &w[0], n);
  if (w.empty() || w[0] != L'/') return w;
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return L"Z:" + w;
}

// A folder of that name does not count, nor does a path whose attributes cannot be read.
bool FileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// FALSE lets the copy replace an existing target.
bool CopyInto(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE); }

bool WriteFileText(const std::wstring& path, const std::string& content) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(f, content.data(), DWORD(content.size()), &written, nullptr);
  CloseHandle(f);
  // A short write counts as failure even when WriteFile itself succeeds.
  return ok && written == content.size();
}

// ---- TempDir -------------------------------------------------------------------------

TempDir::TempDir(const std::wstring& prefix) {
  wchar_t base[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, base);
  std::wstring root(base, n);
  // GetTempPathW ends its result with a backslash; it is dropped because the names below add their
  // own.
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  for (unsigned i = 0; i < 1000; ++i) {
    std::wstring p = root + L"\\" + prefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(GetTickCount() % 100000) + L"-" + std::to_wstring(i);
    // Fails if the folder already exists, so success means that this object created it and may
    // delete it. For prefix t, process 420 and tick count 1234567 the first name tried is
    // t-420-34567-0. After 1000 failures path_ stays empty.
    if (CreateDirectoryW(p.c_str(), nullptr)) {
      path_ = p;
      return;
    }
  }
}

// Clears one level only. If a subfolder or an undeletable file remains, RemoveDirectoryW fails and
// the folder stays.
TempDir::~TempDir() {
  if (path_.empty()) return;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path_ + L"\\" + name;
      // DeleteFileW refuses read-only files, so the attribute is cleared first.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(full.c_str());  // a module still loaded stays behind
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(path_.c_str());
}

// ---- DriveMapping ---------------------------------------------------------------------

DriveMapping::DriveMapping(const std::wstring& folder) : target_(folder) {
  DWORD used = GetLogicalDrives();
  for (wchar_t l = L'T'; l <= L'Y'; ++l) {
    // Bit 0 stands for A:, so T: is bit 19; letters already in use are skipped.
    if (used & (1u << (l - L'A'))) continue;
    wchar_t device[3] = {l, L':', 0};
    if (!DefineDosDeviceW(0, device, folder.c_str())) continue;
    std::wstring probe = std::wstring(1, l) + L":\\";
    // DefineDosDeviceW can succeed for a target that cannot be opened, so the new drive is probed,
    // and the definition is withdrawn if its root does not answer.
    if (GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES) {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device, folder.c_str());
      continue;
    }
    letter_ = l;
    return;
  }
}

DriveMapping::~DriveMapping() {
  if (!letter_) return;
  wchar_t device[3] = {letter_, L':', 0};
  // The exact match restricts the removal to the mapping to target_, leaving any other definition
  // of the letter alone.
  DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device, target_.c_str());
}

// ---- Processes and registration ---------------------------------------------------------

int RunProcess(const std::wstring& command_line, DWORD timeout_ms) {
  // CreateProcessW may write into its command line, so it gets a private copy.
  std::wstring cmd = command_line;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  // Stays -1 unless the process ends in time. After a timeout the process is killed with exit code
  // 1, but the caller still sees -1, the same as when it never started.
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  else TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

int Regsvr32(const std::wstring& args, const std::wstring& module) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);  // the 32-bit one for a 32-bit process
  return RunProcess(L"\"" + std::wstring(dir, n) + L"\\regsvr32.exe\" " + args + L" \"" + module + L"\"");
}

// Per-user work goes through DllInstall with "user", machine-wide work through DllRegisterServer
// or DllUnregisterServer. A missing export is reported as ERROR_PROC_NOT_FOUND.
HRESULT SelfRegister(const std::wstring& module, bool user, bool install) {
  HMODULE m = LoadLibraryW(module.c_str());
  if (!m) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT hr;
  if (user) {
    using Fn = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, "DllInstall")));
    hr = fn ? fn(install, L"user") : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  } else {
    using Fn = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(m, install ? "DllRegisterServer" : "DllUnregisterServer")));
    hr = fn ? fn() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  // Only after the call has returned, since fn points into the module.
  FreeLibrary(m);
  return hr;
}

bool KeyExists(HKEY root, const std::wstring& path) { return bool(com::RegKey::Open(root, path)); }

bool ReadString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out) {
  com::RegKey k = com::RegKey::Open(root, path);
  return k && k.GetString(name, out);
}

bool ReadDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD& out) {
  com::RegKey k = com::RegKey::Open(root, path);
  return k && k.GetDword(name, out);
}

bool ProgIdResolves(const std::wstring& progid) {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(progid.c_str(), &clsid));
}

namespace {

const std::wstring kClasses = L"Software\\Classes\\";

// Stricter than ProgIdResolves: the ProgID must lead to this very class. The comparison is on
// text, so clsid must be written exactly as GuidString formats it.
bool ResolvesTo(const std::wstring& progid, const std::wstring& clsid) {
  CLSID found;
  return SUCCEEDED(CLSIDFromProgID(progid.c_str(), &found)) && com::GuidString(found) == clsid;
}

}  // namespace

ClassRegistration::ClassRegistration(const std::wstring& progid, const std::wstring& clsid,
                                     const std::wstring& module)
    : progid_(progid), clsid_(clsid) {
  try {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      // The machine hive is touched only when the per-user entry did not take effect, as happens
      // in processes for which COM ignores per-user classes.
      if (root == HKEY_LOCAL_MACHINE && ResolvesTo(progid, clsid)) break;
      Written w{root, false, L""};
      w.had_progid = ReadString(root, kClasses + progid + L"\\CLSID", nullptr, w.old_clsid);
      // Noted before the first write, so that if a later key fails the destructor still undoes
      // what was written under this root.
      written_.push_back(w);
      com::RegKey inproc = com::RegKey::Create(root, kClasses + L"CLSID\\" + clsid + L"\\InprocServer32");
      inproc.SetString(nullptr, module);
      inproc.SetString(L"ThreadingModel", L"Apartment");
      com::RegKey::Create(root, kClasses + L"CLSID\\" + clsid + L"\\ProgID").SetString(nullptr, progid);
      com::RegKey::Create(root, kClasses + progid + L"\\CLSID").SetString(nullptr, clsid);
    }
    ok_ = ResolvesTo(progid, clsid);
  } catch (const com::Error&) {
  }
}

ClassRegistration::~ClassRegistration() {
  for (const Written& w : written_) {
    // Caught for each root separately, so a failure in one hive does not stop the clean-up of the
    // other.
    try {
      com::DeleteKeyTree(w.root, kClasses + L"CLSID\\" + clsid_);
      // A ProgID that had a class before gets it back; otherwise its whole key is removed.
      if (w.had_progid) com::RegKey::Create(w.root, kClasses + progid_ + L"\\CLSID").SetString(nullptr, w.old_clsid);
      else com::DeleteKeyTree(w.root, kClasses + progid_);
    } catch (const com::Error&) {
    }
  }
}

// ---- ServerCopy ----------------------------------------------------------------------------

ServerCopy::ServerCopy(const std::wstring& source, const std::wstring& target, const std::wstring& progid)
    : module_(target) {
  if (ProgIdResolves(progid)) return;  // someone else's server: leave it
  ok_ = CopyInto(source, module_) && SUCCEEDED(SelfRegister(module_, true, true));
  // Registering for the user may succeed without COM seeing the result, so the ProgID is tried
  // before falling back to the machine.
  if (ok_ && !ProgIdResolves(progid)) {
    machine_ = true;
    ok_ = SUCCEEDED(SelfRegister(module_, false, true));
  }
}

ServerCopy::~ServerCopy() {
  if (!ok_) return;
  SelfRegister(module_, true, false);
  if (machine_) SelfRegister(module_, false, false);
}

// ---- RecordingPlayer ----------------------------------------------------------------------

RecordingPlayer::RecordingPlayer(const std::wstring& module, bool do_register) : path_(module) {
  module_.reset(LoadLibraryW(module.c_str()));
  // COM later loads the module from the same path, so clients and this object share one copy in
  // the process, and the exports see the state the clients' objects leave.
  if (module_ && do_register) registration_ = std::make_unique<ClassRegistration>(L"Reelix.CoReelix", kClsid, module);
  Reset();
}

RecordingPlayer::~RecordingPlayer() {
  // Undone in the reverse order of creation, and both before module_ is released, as members are
  // destroyed after this body.
  file_system_.reset();
  registration_.reset();
}

bool RecordingPlayer::RecordFileSystem() {
  if (!module_) return false;
  // Registers once; later calls just report the result of the first.
  if (!file_system_)
    file_system_ = std::make_unique<ClassRegistration>(L"Scripting.FileSystemObject", kFileSystemClsid, path_);
  return file_system_->ok();
}

void RecordingPlayer::FileSystemFailCreate(HRESULT hr) {
  // A module that did not load or lacks the export makes this do nothing, without an error; the
  // other setters behave the same way.
  if (auto f = Proc<void (*)(HRESULT)>("RecPlayer_FileSystemFailCreate")) f(hr);
}

void RecordingPlayer::FileSystemAnswersEmpty(bool empty) {
  if (auto f = Proc<void (*)(int)>("RecPlayer_FileSystemAnswerEmpty")) f(empty ? 1 : 0);
}

long RecordingPlayer::file_systems_live() const {
  auto f = Proc<long (*)()>("RecPlayer_FileSystemLive");
  // -1 means the count is unavailable, which keeps it apart from a true 0.
  return f ? f() : -1;
}

// When no registration was requested, a loaded module is enough.
bool RecordingPlayer::ok() const { return module_ && (!registration_ || registration_->ok()); }

void RecordingPlayer::Reset() {
  if (auto f = Proc<void(*)()>("RecPlayer_Reset")) f();
}

std::vector<std::wstring> RecordingPlayer::journal() const {
  std::vector<std::wstring> out;
  auto count = Proc<int(*)()>("RecPlayer_Count");
  auto entry = Proc<int(*)(int, wchar_t*, int)>("RecPlayer_Entry");
  if (!count || !entry) return out;
  for (int i = 0, n = count(); i < n; ++i) {
    wchar_t buf[2048];
    int len = entry(i, buf, 2048);
    // A negative length becomes an empty string rather than being skipped, so positions in the
    // result match the module's own indices.
    out.emplace_back(buf, size_t(len < 0 ? 0 : len));
  }
  return out;
}

void RecordingPlayer::SetHeader(long width, long height) {
  if (auto f = Proc<void(*)(long, long)>("RecPlayer_SetHeader")) f(width, height);
}

void RecordingPlayer::FailCreate(HRESULT hr) {
  if (auto f = Proc<void(*)(HRESULT)>("RecPlayer_FailCreate")) f(hr);
}

void RecordingPlayer::FailCall(const std::wstring& member, int occurrence, HRESULT hr) {
  if (auto f = Proc<void(*)(const wchar_t*, int, HRESULT)>("RecPlayer_FailCall")) f(member.c_str(), occurrence, hr);
}

long RecordingPlayer::live() const {
  auto f = Proc<long(*)()>("RecPlayer_Live");
  return f ? f() : -1;
}

long RecordingPlayer::created() const {
  auto f = Proc<long(*)()>("RecPlayer_Created");
  return f ? f() : -1;
}

}  // namespace testhost
