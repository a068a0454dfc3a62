/*
 * Turns Win32 file errors into short reasons, with the system's own text for the rest, and
 * rewrites long absolute paths so that they can be opened.
 */
#include "file_faults.h"

#include "com/error.h"

namespace wren {

std::wstring FileFaultReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE: return L"the file does not exist";
    case ERROR_ACCESS_DENIED: return L"access to the file is denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return L"another program is using the file";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return L"the path is not a valid file name";
    case ERROR_FILENAME_EXCED_RANGE: return L"the path is too long";
    default: break;
  }
  std::wstring text = com::DescribeHResult(HRESULT_FROM_WIN32(error));
  // System messages tend to end in a full stop and a line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' || text.back() == L' '))
    text.pop_back();
  return text;
}

std::wstring ExtendedPath(const std::wstring& path) {
  // MAX_PATH counts the closing null, so 259 characters still pass as they are.
  if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  // \\server\share becomes \\?\UNC\server\share, its two leading backslashes dropped.
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

}  // namespace wren
