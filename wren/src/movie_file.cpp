/*
 * Opens movie files and turns them into a header, a playable movie or raw bytes, and turns what
 * goes wrong into com::Error with a sentence naming the path. Whole-file reads take g_reading,
 * then hold the file's size in the player's pool before allocating it; reading a header takes
 * neither. Read errors are remembered by MovieFile and checked afterwards, so that a failing disk
 * is not described as a damaged movie.
 */
#include "movie_file.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "com/error.h"
#include "file_faults.h"
#include "swf/header.h"
#include "win/handles.h"
#include "wren/budget.h"
#include "wren/movie_load.h"
#include "wren/paths.h"

namespace wren {
namespace {

// Our own codes for faults that have no system code.
const HRESULT kDamagedMovie = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);
const HRESULT kMovieTooLarge = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0202);
const HRESULT kMovieTooComplex = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0203);

constexpr size_t kMaxPathChars = 32767;

[[noreturn]] void Fail(HRESULT hr, const std::wstring& path, const std::wstring& fault) {
  throw com::Error(hr, L"Cannot read the movie " + wren::QuotedPath(path) + L": " + fault + L".");
}

// Kinds other than TooLarge and TooComplex are reported under the code for a damaged movie.
[[noreturn]] void FailRefused(const std::wstring& path, const wren::Refusal& r) {
  const HRESULT hr = r.kind() == wren::Refusal::Kind::TooLarge     ? kMovieTooLarge
                     : r.kind() == wren::Refusal::Kind::TooComplex ? kMovieTooComplex
                                                                   : kDamagedMovie;
  Fail(hr, path, r.reason());
}

// The process itself had no memory left for `what`.
[[noreturn]] void FailNoMemory(const std::wstring& path, const std::wstring& what) {
  Fail(E_OUTOFMEMORY, path, L"the process ran out of memory " + what);
}

// Movies are read one at a time: the budget then holds one movie being read beside
// the one playing (and those giving their memory back).
std::mutex g_reading;

[[noreturn]] void FailDamaged(const std::wstring& path, const std::exception& e) {
  Fail(kDamagedMovie, path, L"the file is damaged or is not a Flash movie (" + com::Widen(e.what()) + L")");
}

[[noreturn]] void FailWin32(DWORD error, const std::wstring& path) {
  Fail(HRESULT_FROM_WIN32(error), path, FileFaultReason(error));
}

// An open movie file: a regular file on a disk, never a folder, pipe or device.
class MovieFile {
 public:
  explicit MovieFile(const std::wstring& path) : path_(path) {
    if (path.empty()) Fail(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), path, L"no file name was given");
    if (path.size() > kMaxPathChars) FailWin32(ERROR_FILENAME_EXCED_RANGE, path);
    // c_str() would end at the NUL, so the system would open a different, shorter name than the
    // one given.
    if (path.find(L'\0') != std::wstring::npos)
      Fail(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), path,
           L"the path holds a NUL character (shown as \u2400), which no file name can hold");
    const std::wstring name = ExtendedPath(path);

    // Folders are looked for before opening because CreateFileW refuses one with a plain
    // access-denied error, which would hide the real reason.
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) FailWin32(GetLastError(), path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      Fail(HRESULT_FROM_WIN32(ERROR_DIRECTORY), path, L"it is a folder, not a file");

    // Sharing everything lets other programs write, rename or delete the movie while it is open,
    // so its size may change between Size and the last Read.
    file_ = win::OpenedFile(CreateFileW(name.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_) FailWin32(GetLastError(), path);
    if (GetFileType(file_.get()) != FILE_TYPE_DISK)
      Fail(HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), path, L"it is a device, not a file");
  }

  // Reads up to `size` bytes; 0 at the end or after a read error (kept for Check).
  size_t Read(uint8_t* buffer, size_t size) {
    // After one failure nothing more is read, so error_ keeps the first error.
    if (error_) return 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a request for 3 GiB comes
    // back short and the caller has to ask again, as ReadWhole does.
    DWORD want = DWORD(size < (1u << 30) ? size : (1u << 30));
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer, want, &got, nullptr)) {
      error_ = GetLastError();
      return 0;
    }
    return got;
  }

  uint64_t Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size)) FailWin32(GetLastError(), path_);
    return uint64_t(size.QuadPart);
  }

  // A read error reported in place of what the reader made of the missing bytes.
  void CheckReads() const {
    if (error_) FailWin32(error_, path_);
  }

  // Missing bytes can look like damage to the parser, so a remembered read error is thrown first
  // and `e` is used only when there was none.
  [[noreturn]] void Damaged(const std::exception& e) const {
    CheckReads();
    FailDamaged(path_, e);
  }

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  win::UniqueHandle file_;
  DWORD error_ = 0;
};

// All of `file`, its size first held in `held` (from `pool`).
std::vector<uint8_t> ReadWhole(MovieFile& file, swf::MemoryPool& pool, swf::MemoryHold& held) {
  const std::wstring& path = file.path();
  const uint64_t size = file.Size();
  if (size > wren::kMaxFileBytes)
    Fail(kMovieTooLarge, path,
         L"the file is too large to play (" + wren::Megabytes(size_t(std::min<uint64_t>(size, SIZE_MAX))) +
             L"; the limit is " + wren::Megabytes(wren::kMaxFileBytes) + L")");
  // The size is held before the vector is allocated, so a file that does not fit is refused
  // without taking the memory. The free amount in the refusal is clamped: with a limit of 100 and
  // 130 used it is 100 - min(100, 130) = 0, where a plain unsigned subtraction would wrap to a
  // huge number.
  if (!held.TryResize(size_t(size)))
    FailRefused(path, wren::RefusalOf(swf::LimitError(swf::LimitError::Kind::Data, "", size_t(size),
                                                      pool.limit() - std::min(pool.limit(), pool.used()),
                                                      pool.limit(), true)));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t have = 0;
  while (have < bytes.size()) {
    size_t n = file.Read(bytes.data() + have, bytes.size() - have);
    // Zero means the end or an error; CheckReads below tells them apart. A file that shrank
    // meanwhile gives fewer bytes, cut to `have`, and one that grew is read only up to the size
    // first seen.
    if (n == 0) break;
    have += n;
  }
  file.CheckReads();
  bytes.resize(have);
  return bytes;
}

}  // namespace

// Cuts after the last slash of either kind: "C:\a/b.swf" gives "b.swf", a path without slashes
// comes back whole, and one ending in a slash gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

swf::MovieInfo ReadMovieHeader(const std::wstring& path) {
  try {
    MovieFile file(path);
    swf::MovieInfo info;
    try {
      info = swf::ReadHeader([&](uint8_t* buffer, size_t size) { return file.Read(buffer, size); });
      // Checked even when parsing succeeded, since Read hands an error to the parser as a mere end
      // of data.
      file.CheckReads();
    } catch (const swf::Error& e) {
      file.Damaged(e);
    }
    if (std::optional<std::wstring> fault = wren::StageFault(info.frame)) Fail(kDamagedMovie, path, *fault);
    return info;
  } catch (const std::bad_alloc&) {
    FailNoMemory(path, L"while reading its header");
  }
}

std::unique_ptr<OverlayMovie> LoadOverlayMovie(const std::wstring& path, bool loop) {
  // Held until the function returns, parsing included, so a second load waits here before it opens
  // its file.
  std::unique_lock<std::mutex> one_at_a_time(g_reading);
  swf::MemoryPool& pool = wren::PlayerMemory();
  try {
    MovieFile file(path);
    // The file's bytes are held only while it is read.
    swf::MemoryHold bytes_held(&pool, wren::kGiveBackWaitMs);
    // Declared after bytes_held, so the vector is freed before the pool is told that its bytes are
    // free.
    std::vector<uint8_t> bytes = ReadWhole(file, pool, bytes_held);

    auto show = std::make_unique<OverlayMovie>();
    try {
      std::shared_ptr<const swf::Movie> movie = wren::ReadPlayableMovie(bytes.data(), bytes.size(), pool);
      show->player = std::make_unique<swf::MoviePlayer>(movie, wren::DrawControlFor(*movie, pool, show->cancel.get()));
    } catch (const wren::Refusal& r) {
      file.CheckReads();
      FailRefused(path, r);
    } catch (const swf::LimitError& e) {
      FailRefused(path, wren::RefusalOf(e));
    } catch (const swf::Error& e) {
      file.Damaged(e);
    } catch (const std::length_error& e) {
      // Standard containers throw length_error when asked for an impossible size, which here is
      // taken as a sign of damaged data. A bad_alloc passes these handlers and reaches the outer
      // one.
      file.Damaged(e);
    }
    show->title = FileNameOf(path);
    show->loop = loop;
    return show;
  } catch (const std::bad_alloc&) {
    FailNoMemory(path, L"while reading the movie (its file and what it holds once read)");
  }
}

MovieBytes ReadMovieBytes(const std::wstring& path) {
  std::unique_lock<std::mutex> one_at_a_time(g_reading);
  swf::MemoryPool& pool = wren::PlayerMemory();
  try {
    MovieFile file(path);
    MovieBytes movie;
    // The hold travels with the bytes, so they stay counted in the pool for as long as the caller
    // keeps the result, while g_reading is released on return and does not cover what the caller
    // does with them.
    movie.held = swf::MemoryHold(&pool, wren::kGiveBackWaitMs);
    movie.bytes = ReadWhole(file, pool, movie.held);
    return movie;
  } catch (const std::bad_alloc&) {
    FailNoMemory(path, L"while reading its file");
  }
}

// Call it only from inside a catch block: it rethrows the exception being handled to sort it by
// type, and with none active `throw;` ends the process. Types not listed here go on to the caller
// unchanged.
void FailMovie(const std::wstring& path) {
  try {
    throw;
  } catch (const wren::Refusal& r) {
    FailRefused(path, r);
  } catch (const swf::LimitError& e) {
    FailRefused(path, wren::RefusalOf(e));
  } catch (const swf::Error& e) {
    FailDamaged(path, e);
  } catch (const std::length_error& e) {
    FailDamaged(path, e);
  } catch (const std::bad_alloc&) {
    FailNoMemory(path, L"while reading the movie (its file and what it holds once read)");
  }
}

}  // namespace wren
