/*
 * Starts the shell program on a prepared command line and passes the feedback mail link to the
 * shell. OpenLink resolves the program to a full path through FindProgram before creating the
 * process, so the system's own search order plays no part. SendMail gathers the user name and
 * today's date, has the model build the link, and lets HandOver choose between the shell's ANSI
 * and wide entry points. OpenLink reports failure by its result, while SendMail turns an exception
 * into a warning box.
 */
#include "launch.h"

#include <shellapi.h>

#include <vector>

#include "com/error.h"
#include "com/server.h"
#include "core/wide.h"
#include "win/handles.h"

namespace about {
namespace {

bool IsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Joined(std::wstring folder, const wchar_t* name) {
  // An empty folder must not yield the bare name, which would be looked up in the current folder.
  if (folder.empty()) return {};
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + name;
}

// A null module means the host's executable. A result as long as the buffer means the path was
// cut, so the buffer doubles from 260 characters and the call is repeated; past 32768 it gives up
// with an empty folder.
std::wstring FolderOfModule(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      const size_t slash = path.find_last_of(L'\\');
      // The separator is dropped: "C:\a.exe" gives "C:", and Joined puts the backslash back.
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring SystemFolder(UINT (WINAPI* get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  UINT n = get(buffer, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length written, so the buffer is
  // ignored then.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// The shell program as a command line without a folder finds it, less the current
// folder, which may be any document's.
std::wstring FindProgram(const wchar_t* name) {
  // The order decides which copy wins: the host's folder, the two system folders, then PATH. A
  // folder that could not be read stays in the list as an empty string, which the search loop
  // skips.
  std::vector<std::wstring> folders = {FolderOfModule(nullptr), SystemFolder(GetSystemDirectoryW),
                                       SystemFolder(GetWindowsDirectoryW)};
  DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n > 0 && n < 65536) {
    std::wstring path(n, L'\0');
    // The first call counted the terminator and this one does not, so the resize trims it.
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], n));
    size_t i = 0;
    // For "A;B" the entries start at 0 and 2, then i becomes 4, beyond the size of 3, and the loop
    // ends. With <= a trailing semicolon just gives one empty entry, which the folder test drops.
    while (i <= path.size()) {
      size_t end = path.find(L';', i);
      if (end == std::wstring::npos) end = path.size();
      std::wstring folder = path.substr(i, end - i);
      if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
      // Only absolute folders: "C:\..." or "\\server\...".
      if ((folder.size() > 2 && folder[1] == L':' && folder[2] == L'\\') || folder.compare(0, 2, L"\\\\") == 0)
        folders.push_back(folder);
      i = end + 1;
    }
  }
  for (const std::wstring& folder : folders) {
    std::wstring candidate = Joined(folder, name);
    if (!candidate.empty() && IsFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

bool OpenLink(const std::wstring& command_line, int show) {
  const std::wstring program = FindProgram(core::Wide(kExplorer).c_str());
  if (program.empty()) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = WORD(show);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets a writable copy with its own
  // terminator.
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // Closing both handles does not end the program; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

namespace {

std::u16string UserName() {
  std::vector<std::u16string> entries;
  if (LPWCH block = GetEnvironmentStringsW()) {
    // The block is a run of terminated strings closed by an empty one, hence the step of length
    // plus one.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) entries.push_back(core::Utf16(p));
    FreeEnvironmentStringsW(block);
  }
  return UserNameFrom(entries);
}

std::u16string Today() {
  wchar_t date[128];
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128);
  if (n <= 0) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot write today's date");
  // The count includes the terminator, which is left out of the string.
  return core::Utf16(std::wstring(date, size_t(n - 1)));
}

// `text` in the system's ANSI code page; false when the code page cannot hold it.
bool Ansi(const std::wstring& text, std::string& out) {
  out.clear();
  // WideCharToMultiByte fails on a length of zero, so empty text is answered before it.
  if (text.empty()) return true;
  BOOL lost = FALSE;
  // Without best-fit mapping, a character the code page lacks sets `lost` instead of quietly
  // becoming a lookalike.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), int(text.size()), nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  out.resize(size_t(n));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), int(text.size()), &out[0], n, nullptr, &lost);
  return !lost;
}

using ShellExecuteAFn = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// Hands the link over as the shell's entry point takes it: in the ANSI code page
// where that holds every character of it, else in its wide form.
void HandOver(const MailHandOver& how, const std::wstring& link, HWND window) {
  win::UniqueModule shell(LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!shell) {
    // Where the search flag is not supported the first load fails; the full path then still names
    // the system folder's copy.
    const std::wstring system = SystemFolder(GetSystemDirectoryW);
    if (!system.empty()) shell.reset(LoadLibraryW(Joined(system, L"shell32.dll").c_str()));
  }
  if (!shell) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"The shell's library cannot be loaded");
  const HWND owner = how.owner_is_window ? window : nullptr;
  const std::wstring verb = how.verb ? core::Wide(how.verb) : L"";
  const std::wstring parameters = how.parameters ? core::Wide(how.parameters) : L"";
  const std::wstring folder = how.working_folder_is_addin_folder ? com::ModuleFolder() : L"";
  std::string a_link, a_verb, a_parameters, a_folder;
  // One call takes all four strings in one encoding, so a single character that does not fit moves
  // the whole call to the wide form.
  if (Ansi(link, a_link) && Ansi(verb, a_verb) && Ansi(parameters, a_parameters) && Ansi(folder, a_folder)) {
    auto execute = reinterpret_cast<ShellExecuteAFn>(reinterpret_cast<void*>(GetProcAddress(shell.get(), "ShellExecuteA")));
    if (!execute) throw com::Error(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), L"The shell's entry point cannot be reached");
    // Parts that `how` leaves out go as null, not as the empty strings held for them.
    execute(owner, how.verb ? a_verb.c_str() : nullptr, a_link.c_str(), how.parameters ? a_parameters.c_str() : nullptr,
            how.working_folder_is_addin_folder ? a_folder.c_str() : nullptr, how.show);
    return;
  }
  auto execute = reinterpret_cast<ShellExecuteWFn>(reinterpret_cast<void*>(GetProcAddress(shell.get(), "ShellExecuteW")));
  if (!execute) throw com::Error(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), L"The shell's entry point cannot be reached");
  execute(owner, how.verb ? verb.c_str() : nullptr, link.c_str(), how.parameters ? parameters.c_str() : nullptr,
          how.working_folder_is_addin_folder ? folder.c_str() : nullptr, how.show);
}

}  // namespace

void SendMail(Mail kind, HWND window) noexcept {
  const Settings& settings = BuiltInSettings();
  try {
    const std::wstring link = core::Wide(MailLink(kind, settings, UserName(), Today()));
    HandOver(HandOverOf(kind), link, window);
    return;
  } catch (...) {
  }
  // The warning has its own guard because composing it can throw too, and an exception leaving a
  // noexcept function would end the host.
  try {
    const MailWarning w = WarningOf(kind, settings);
    MessageBoxW(GetActiveWindow(), core::Wide(w.prompt).c_str(), core::Wide(w.title).c_str(), w.style);
  } catch (...) {
  }
}

}  // namespace about
