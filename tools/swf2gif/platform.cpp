#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace swf2gif {
namespace {

constexpr size_t kWriteBuffer = 256 * 1024;
constexpr int kPartNameTries = 100;

std::atomic<bool>* interrupt_flag = nullptr;

}  // namespace

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, nullptr, nullptr);
  utf8.resize(size_t(n - 1));
  return utf8;
}

// The system's words for `error`, without the line break and full stop it ends with.
std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = n && text ? Utf8(text) : "error " + std::to_string(error);
  if (text) LocalFree(text);
  for (;;) {
    static const char kIdeographicStop[] = "\xE3\x80\x82";  // a Chinese message's full stop
    if (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                            reason.back() == '.'))
      reason.pop_back();
    else if (reason.size() >= 3 && reason.compare(reason.size() - 3, 3, kIdeographicStop) == 0)
      reason.resize(reason.size() - 3);
    else
      break;
  }
  return reason;
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool Close() {
    if (h == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h) != 0;
    h = INVALID_HANDLE_VALUE;
    return ok;
  }
};

void WriteTo(DWORD which, FILE* stream, const std::string& text) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  if (h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode)) {
    const std::wstring wide = Wide(text);
    DWORD written;
    WriteConsoleW(h, wide.data(), DWORD(wide.size()), &written, nullptr);
    return;
  }
  fwrite(text.data(), 1, text.size(), stream);
  fflush(stream);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interrupt_flag) interrupt_flag->store(true);
  return TRUE;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t max_bytes) {
  Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.h == INVALID_HANDLE_VALUE) throw FileError(Reason(GetLastError()));
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.h, &size)) throw FileError(Reason(GetLastError()));
  if (uint64_t(size.QuadPart) > max_bytes)
    throw FileError("the file is larger than the " + std::to_string(max_bytes >> 20) + " MB the player reads");
  std::vector<uint8_t> bytes(size_t(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!ReadFile(file.h, bytes.data() + done, want, &got, nullptr)) throw FileError(Reason(GetLastError()));
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

struct PartFile::Impl {
  std::wstring target, part;
  Handle file;
  bool committed = false;
};

PartFile::PartFile(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
  impl_->target = Wide(path);
  for (int i = 0; i < kPartNameTries; ++i) {
    impl_->part = impl_->target + L".part-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
    impl_->file.h = CreateFileW(impl_->part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (impl_->file.h != INVALID_HANDLE_VALUE) return;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) throw FileError(Reason(error));
  }
  throw FileError("no name is free for the file being written beside it");
}

PartFile::~PartFile() {
  if (impl_->committed) return;
  impl_->file.Close();
  DeleteFileW(impl_->part.c_str());
}

void PartFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    DWORD wrote = 0;
    if (!WriteFile(impl_->file.h, buffer_.data() + done, DWORD(buffer_.size() - done), &wrote, nullptr))
      throw FileError(Reason(GetLastError()));
    done += wrote;
  }
  buffer_.clear();
}

void PartFile::Commit() {
  Flush();
  if (!impl_->file.Close()) throw FileError(Reason(GetLastError()));
  if (!MoveFileExW(impl_->part.c_str(), impl_->target.c_str(), MOVEFILE_REPLACE_EXISTING))
    throw FileError(Reason(GetLastError()));
  impl_->committed = true;
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void WriteOut(const std::string& text) { WriteTo(STD_OUTPUT_HANDLE, stdout, text); }
void WriteErr(const std::string& text) { WriteTo(STD_ERROR_HANDLE, stderr, text); }

void CancelOnInterrupt(std::atomic<bool>& flag) {
  interrupt_flag = &flag;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace swf2gif

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(swf2gif::Utf8(argv[i]));
  return swf2gif::Swf2Gif(args);
}

#else  // POSIX

namespace {

std::string Reason(int error) { return std::strerror(error); }

void OnSignal(int) {
  if (interrupt_flag) interrupt_flag->store(true);
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t max_bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(Reason(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) throw FileError(Reason(errno));
  if (S_ISDIR(st.st_mode)) throw FileError(Reason(EISDIR));
  std::vector<uint8_t> bytes;
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(Reason(errno));
    }
    if (got == 0) break;
    if (bytes.size() + size_t(got) > max_bytes)
      throw FileError("the file is larger than the " + std::to_string(max_bytes >> 20) + " MB the player reads");
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

struct PartFile::Impl {
  std::string part;
  int fd = -1;
  bool committed = false;
};

PartFile::PartFile(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
  for (int i = 0; i < kPartNameTries; ++i) {
    impl_->part = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(i);
    impl_->fd = open(impl_->part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (impl_->fd >= 0) return;
    if (errno != EEXIST) throw FileError(Reason(errno));
  }
  throw FileError("no name is free for the file being written beside it");
}

PartFile::~PartFile() {
  if (impl_->committed) return;
  if (impl_->fd >= 0) close(impl_->fd);
  unlink(impl_->part.c_str());
}

void PartFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t wrote = write(impl_->fd, buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw FileError(Reason(errno));
    }
    done += size_t(wrote);
  }
  buffer_.clear();
}

void PartFile::Commit() {
  Flush();
  const int fd = impl_->fd;
  impl_->fd = -1;
  if (close(fd) != 0) throw FileError(Reason(errno));
  if (rename(impl_->part.c_str(), path_.c_str()) != 0) throw FileError(Reason(errno));
  impl_->committed = true;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void WriteOut(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void WriteErr(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

void CancelOnInterrupt(std::atomic<bool>& flag) {
  interrupt_flag = &flag;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace swf2gif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return swf2gif::Swf2Gif(args);
}

#endif

namespace swf2gif {

void PartFile::Write(const uint8_t* data, size_t size) {
  buffer_.insert(buffer_.end(), data, data + size);
  if (buffer_.size() >= kWriteBuffer) Flush();
}

}  // namespace swf2gif
