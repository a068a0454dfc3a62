// A stand-in for a program the add-in starts (the shell program "explorer.exe", the
// handler of mailto links): it writes one line to the file named by the environment
// variable TESSALY_STANDIN_LOG and ends. The line is UTF-8:
//   <its own file name>|<the window style asked for in its start-up information,
//   or -1>|<its whole command line>
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t log[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"TESSALY_STANDIN_LOG", log, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L'\\') + 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? int(startup.wShowWindow) : -1;
  const std::wstring line = name + L"|" + std::to_wstring(show) + L"|" + GetCommandLineW() + L"\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), &utf8[0], bytes, nullptr, nullptr);
  // Several may start at once: the file is opened for appending, one write each.
  for (int attempt = 0; attempt < 50; ++attempt) {
    HANDLE f = CreateFileW(log, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(f, utf8.data(), DWORD(utf8.size()), &written, nullptr);
      CloseHandle(f);
      return 0;
    }
    Sleep(20);
  }
  return 1;
}
