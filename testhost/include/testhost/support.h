// What a test of the add-in needs around the host: folders to install it in,
// registration, drive letters, and the recording player.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "win/handles.h"

namespace testhost {

// A Unix path seen from Wine (Z:\...); a Windows path is returned unchanged.
std::wstring WindowsPath(const std::string& path);
bool FileExists(const std::wstring& path);
// Copies `from` to `to`, replacing it; false on failure.
bool CopyInto(const std::wstring& from, const std::wstring& to);
// Writes a small file (content is irrelevant to the callers).
bool WriteFileText(const std::wstring& path, const std::string& content);

// A fresh folder under %TEMP%, deleted with its files when it goes away.
class TempDir {
 public:
  explicit TempDir(const std::wstring& prefix = L"tessaly");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// Maps a free drive letter to a folder for the object's life (DefineDosDevice).
class DriveMapping {
 public:
  explicit DriveMapping(const std::wstring& folder);
  ~DriveMapping();
  DriveMapping(const DriveMapping&) = delete;
  DriveMapping& operator=(const DriveMapping&) = delete;
  bool ok() const { return letter_ != 0; }
  std::wstring root() const { return std::wstring(1, letter_) + L":\\"; }

 private:
  wchar_t letter_ = 0;
  std::wstring target_;
};

// Runs a program and waits (bounded); returns its exit code, or -1.
int RunProcess(const std::wstring& command_line, DWORD timeout_ms = 60000);
// The regsvr32 of this process's bitness with these arguments (e.g. L"/s /n /i:user"), on
// `module`.
int Regsvr32(const std::wstring& args, const std::wstring& module);

// Registers a module through its own entry points: DllInstall(TRUE, L"user") when
// `user`, else DllRegisterServer; and the reverse. Returns the entry point's result.
HRESULT SelfRegister(const std::wstring& module, bool user, bool install);

// Registry helpers: whether root\path exists; a string or DWORD value.
bool KeyExists(HKEY root, const std::wstring& path);
bool ReadString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out);
bool ReadDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD& out);
// True when COM finds a class by this ProgID.
bool ProgIdResolves(const std::wstring& progid);

// Registers `clsid` (InprocServer32 = module, Apartment) under `progid` for the
// current user while the object lives. Where COM does not read the per-user
// classes (Wine), the keys also go under HKLM\\Software\\Classes. A ProgID that
// already named another class gets that class back afterwards.
class ClassRegistration {
 public:
  ClassRegistration(const std::wstring& progid, const std::wstring& clsid, const std::wstring& module);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  bool ok() const { return ok_; }

 private:
  struct Written {
    HKEY root;
    bool had_progid;
    std::wstring old_clsid;
  };
  std::wstring progid_, clsid_;
  std::vector<Written> written_;
  bool ok_ = false;
};

// A COM server module copied to `target` and registered from there by its own
// DllRegisterServer while the object lives: for the current user, and for the
// machine too where COM does not find it by `progid` from the per-user classes
// (Wine). When `progid` already resolves to someone else's server, that one is
// left alone and ok() is false.
class ServerCopy {
 public:
  ServerCopy(const std::wstring& source, const std::wstring& target, const std::wstring& progid);
  ~ServerCopy();
  ServerCopy(const ServerCopy&) = delete;
  ServerCopy& operator=(const ServerCopy&) = delete;
  bool ok() const { return ok_; }

 private:
  std::wstring module_;
  bool ok_ = false, machine_ = false;
};

// The recording player (recplayer.dll), loaded into this process so that its
// journal is the one the add-in's calls fill, and registered as "Reelix.CoReelix"
// for the current user while the object lives.
class RecordingPlayer {
 public:
  static constexpr const wchar_t* kClsid = L"{C0DE5E11-0000-4000-8000-00000000AB01}";
  static constexpr const wchar_t* kFileSystemClsid = L"{C0DE5E11-0000-4000-8000-00000000AB02}";
  explicit RecordingPlayer(const std::wstring& module, bool do_register = true);
  ~RecordingPlayer();
  RecordingPlayer(const RecordingPlayer&) = delete;
  RecordingPlayer& operator=(const RecordingPlayer&) = delete;
  bool ok() const;

  void Reset();  // empties the journal, clears faults, header 550 x 400 pixels in twips
  std::vector<std::wstring> journal() const;
  void SetHeader(long width, long height);
  void FailCreate(HRESULT hr);  // S_OK: creation works again
  // The n-th call to `member` (0: every one) fails; DISP_E_EXCEPTION gives EXCEPINFO.
  void FailCall(const std::wstring& member, int occurrence, HRESULT hr);
  long live() const;     // instances not yet released
  long created() const;  // instances created since Reset

  // Puts the recording file-system object in the place of "Scripting.FileSystemObject"
  // until this object goes away (the real one comes back afterwards). Its FileExists
  // calls join the journal.
  bool RecordFileSystem();
  void FileSystemFailCreate(HRESULT hr);
  void FileSystemAnswersEmpty(bool empty);  // FileExists answers Empty instead of the truth
  long file_systems_live() const;

 private:
  std::wstring path_;
  win::UniqueModule module_;  // let go of after the registrations below
  std::unique_ptr<ClassRegistration> registration_, file_system_;
  template <typename F>
  F Proc(const char* name) const {
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name))) : nullptr;
  }
};

}  // namespace testhost
