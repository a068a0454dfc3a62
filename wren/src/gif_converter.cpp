#include "gif_converter.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "com/error.h"
#include "com/object.h"
#include "com/server.h"
#include "com/type_info.h"
#include "file_faults.h"
#include "gif/encoder.h"
#include "gif_identity.h"
#include "module_thread.h"
#include "movie_file.h"
#include "win/handles.h"
#include "wren/budget.h"
#include "wren/gif_convert.h"
#include "wren/paths.h"

namespace wren {
namespace {

const wchar_t kSource[] = L"Reelix.GifConverter";

// The picture file is written in blocks of this size (the encoder hands over a few
// bytes at a time).
constexpr size_t kBlockBytes = 256 * 1024;

// ---- The picture file ------------------------------------------------------------------

// A user's words for a Win32 error met making or writing the picture file.
std::wstring WriteFaultReason(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE: return L"its folder does not exist";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return L"the disk is full";
    case ERROR_WRITE_PROTECT: return L"the disk is write-protected";
    default: return FileFaultReason(error);
  }
}

[[noreturn]] void FailWrite(HRESULT hr, const std::wstring& path, const std::wstring& fault) {
  throw com::Error(hr, L"Cannot write the picture " + wren::QuotedPath(path) + L": " + fault + L".");
}

// The GIF file being written, in large blocks. It is marked for deletion from the
// moment it is made, so that it goes when the conversion fails or is cancelled, and
// with the process when that ends midway; Keep takes the mark off once the picture
// is whole. Where the file system cannot mark it, it is deleted by name instead.
class PictureFile final : public gif::Output {
 public:
  explicit PictureFile(const std::wstring& path) : path_(path), name_(ExtendedPath(path)) {
    const DWORD attributes = GetFileAttributesW(name_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      FailWrite(HRESULT_FROM_WIN32(ERROR_DIRECTORY), path_, L"it is a folder, not a file");
    file_ = win::OpenedFile(CreateFileW(name_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_) FailWin32(GetLastError());
    if (GetFileType(file_.get()) != FILE_TYPE_DISK) {
      file_.reset();  // a device: nothing was made, so nothing is deleted
      FailWrite(HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), path_, L"it is a device, not a file");
    }
    marked_ = Mark(true);
    block_.reserve(kBlockBytes);
  }

  ~PictureFile() override {
    if (!file_ || kept_) return;
    file_.reset();
    if (!marked_) DeleteFileW(name_.c_str());
  }

  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  void Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const size_t n = std::min(size, kBlockBytes - block_.size());
      block_.insert(block_.end(), data, data + n);
      data += n;
      size -= n;
      if (block_.size() == kBlockBytes) Flush();
    }
  }

  // Writes what is left and keeps the file; throws com::Error when it cannot.
  void Keep() {
    Flush();
    if (marked_ && !Mark(false)) FailWin32(GetLastError());
    kept_ = true;
    file_.reset();
  }

  uint64_t bytes() const { return written_; }

 private:
  bool Mark(bool remove) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file_.get(), FileDispositionInfo, &info, sizeof info) != FALSE;
  }

  void Flush() {
    size_t at = 0;
    while (at < block_.size()) {
      DWORD wrote = 0;
      if (!WriteFile(file_.get(), block_.data() + at, DWORD(block_.size() - at), &wrote, nullptr))
        FailWin32(GetLastError());
      if (wrote == 0) FailWin32(ERROR_HANDLE_DISK_FULL);
      at += wrote;
    }
    written_ += block_.size();
    block_.clear();
  }

  [[noreturn]] void FailWin32(DWORD error) const { FailWrite(HRESULT_FROM_WIN32(error), path_, WriteFaultReason(error)); }

  std::wstring path_;  // as the caller gave it, for descriptions
  std::wstring name_;  // as the file system takes it
  win::UniqueHandle file_;
  bool marked_ = false;
  bool kept_ = false;
  std::vector<uint8_t> block_;
  uint64_t written_ = 0;
};

// ---- One conversion ---------------------------------------------------------------------

// What the caller's object and the conversion's thread share. The thread writes the
// outcome, then sets `done`; the object reads the outcome only after it has seen
// `done` (or waited for the thread).
struct Conversion {
  std::wstring source, target;
  int width = 0, height = 0;
  wren::GifProgress progress;
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};

  HRESULT hr = E_UNEXPECTED;
  std::wstring description;
  wren::GifResult result;
};

void Convert(Conversion& c) {
  MovieBytes movie = ReadMovieBytes(c.source);
  if (c.cancel) throw wren::Cancelled();
  PictureFile file(c.target);

  wren::GifSettings settings;
  settings.width = c.width;
  settings.height = c.height;
  settings.shrink_to_fit = true;
  settings.quality = swf::Quality::High;
  settings.max_seconds = 60;
  settings.dither = gif::Dither::None;
  try {
    c.result = wren::ConvertToGif(movie.bytes.data(), movie.bytes.size(), settings, file, wren::PlayerMemory(),
                                  &c.progress, &c.cancel);
  } catch (const wren::Cancelled&) {
    throw;
  } catch (const com::Error&) {
    throw;  // the file's own faults
  } catch (const gif::EncodeError& e) {
    throw com::Error(kGifNotMade,
                     L"Cannot make the picture " + wren::QuotedPath(c.target) + L": " + com::Widen(e.what()) + L".");
  } catch (...) {
    FailMovie(c.source);
  }
  // A cancel that came after the last frame still cancels: the caller asked for it
  // before it saw the conversion end.
  if (c.cancel) throw wren::Cancelled();
  file.Keep();
  c.result.bytes = file.bytes();
}

// The conversion thread's body: the outcome, however it ends, then `done`.
void Run(Conversion& c) noexcept {
  HRESULT hr = S_OK;
  try {
    try {
      Convert(c);
    } catch (const com::Error& e) {
      hr = e.hr();
      c.description = e.description();
    } catch (const wren::Cancelled&) {
      hr = kGifCancelled;
      c.description = L"The conversion was cancelled.";
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
      c.description = L"Cannot convert the movie " + wren::QuotedPath(c.source) + L": the process ran out of memory.";
    } catch (const std::exception& e) {
      hr = E_UNEXPECTED;
      c.description = L"Cannot convert the movie " + wren::QuotedPath(c.source) + L": " + com::Widen(e.what()) + L".";
    }
  } catch (...) {
    if (hr == S_OK) hr = E_UNEXPECTED;  // no memory left even for the words; Finish says what it can
  }
  c.hr = hr;
  c.done.store(true);
}

// A path made absolute as the system would open it (no file is read); empty when it
// cannot be.
std::wstring FullPath(const std::wstring& path) {
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::wstring();
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, &full[0], nullptr);
  if (got == 0 || got >= need) return std::wstring();
  full.resize(got);
  return full;
}

// ---- The object ---------------------------------------------------------------------------

class GifConverter final
    : public com::Object<GifConverter, com::TableDispatch<GifConverter, IGifConverter>, ISupportErrorInfo> {
 public:
  static const wchar_t* Source() { return kSource; }

  // _GifConverter: each slot runs its member's handler.
#define COM_DUAL_BASE com::TableDispatch<GifConverter, IGifConverter>
#include "com/dual/slots.inc"
#include "gif_members.def"
#undef COM_DUAL_BASE

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == kIidGifConverter ? S_OK : S_FALSE;
  }

  // What the members run, called by name or through the vtable.
  void CallStart(com::Invocation& call) {
    const com::CallArgs& args = call.args();
    Begin(args.String(0), args.String(1), args.Long(2), args.Long(3));
  }
  void CallDone(com::Invocation& call) { call.Return(com::Variant::Bool(Done())); }
  void CallFramesDone(com::Invocation& call) { call.Return(com::Variant::I4(FramesDone())); }
  void CallFramesTotal(com::Invocation& call) { call.Return(com::Variant::I4(FramesTotal())); }
  void CallCancel(com::Invocation&) { Stop(); }
  void CallFinish(com::Invocation&) { End(); }
  void CallFrameCount(com::Invocation& call) { call.Return(com::Variant::I4(long(Made().frames))); }
  void CallByteCount(com::Invocation& call) { call.Return(com::Variant::R8(double(Made().bytes))); }
  void CallDuration(com::Invocation& call) { call.Return(com::Variant::R8(Made().seconds)); }
  void CallCut(com::Invocation& call) { call.Return(com::Variant::Bool(Made().cut)); }

  static const com::DispatchTable& Table(com::Face<IGifConverter>) {
    static const com::DispatchTable table({
#define COM_DUAL_CLASS GifConverter
#include "com/dual/table.inc"
#include "gif_members.def"
#undef COM_DUAL_CLASS
    });
    return table;
  }

 private:
  // A conversion still running is cancelled; its thread ends by itself.
  ~GifConverter() override { Stop(); }

  // ---- Operations ----------------------------------

  // Checks the arguments (reading no file) and starts the conversion's thread.
  void Begin(const std::wstring& source, const std::wstring& target, long width, long height) {
    if (job_ && !job_->done)
      throw com::Error(E_UNEXPECTED,
                       L"A conversion is running already: wait for it to end (Done) or cancel it before starting "
                       L"another.");
    if (width < 0 || height < 0 || width > gif::kMaxSide || height > gif::kMaxSide)
      throw com::Error(E_INVALIDARG, L"Cannot convert the movie: the picture's width and height are pixels from 1 "
                                     L"to 65535, or 0 for the movie's own (they were " +
                                         std::to_wstring(width) + L" and " + std::to_wstring(height) + L").");
    if (target.empty()) throw com::Error(E_INVALIDARG, L"Cannot convert the movie: no file name was given for the picture.");
    if (target.find(L'\0') != std::wstring::npos)
      FailWrite(E_INVALIDARG, target, L"the path holds a NUL character (shown as \u2400), which no file name can hold");
    if (source.find(L'\0') == std::wstring::npos && !source.empty()) {
      const std::wstring full = FullPath(target);
      if (!full.empty() && CompareStringOrdinal(full.c_str(), int(full.size()), FullPath(source).c_str(), -1, TRUE) ==
                               CSTR_EQUAL)
        FailWrite(E_INVALIDARG, target, L"it is the movie itself, which the picture cannot replace");
    }

    auto job = std::make_shared<Conversion>();
    job->source = source;
    job->target = target;
    job->width = int(width);
    job->height = int(height);
    win::UniqueHandle thread;
    try {
      thread = StartModuleThread([job] { Run(*job); });
    } catch (const com::Error& e) {
      throw com::Error(e.hr(), L"Cannot start the conversion: " + com::DescribeHResult(e.hr()));
    }
    job_ = std::move(job);
    thread_ = std::move(thread);
    made_.reset();
  }

  bool Done() const { return job_ && job_->done; }
  long FramesDone() const { return job_ ? long(job_->progress.done.load()) : 0; }
  long FramesTotal() const { return job_ ? long(job_->progress.total.load()) : 0; }
  void Stop() {
    if (job_) job_->cancel = true;
  }

  // Waits for the conversion's thread, then raises its error if it failed.
  void End() {
    if (!job_) throw com::Error(E_UNEXPECTED, L"No conversion was started: call Start first.");
    if (thread_) {
      WaitForSingleObject(thread_.get(), INFINITE);
      thread_.reset();
    }
    if (FAILED(job_->hr)) {
      std::wstring words = job_->description;
      if (words.empty()) words = L"Cannot convert the movie: " + com::DescribeHResult(job_->hr);
      throw com::Error(job_->hr, words);
    }
    made_ = job_->result;
  }

  // What the last successful Finish found; nothing (zeros) before one.
  wren::GifResult Made() const { return made_ ? *made_ : wren::GifResult(); }

  std::shared_ptr<Conversion> job_;  // the last one started
  win::UniqueHandle thread_;         // its thread, until Finish has seen it end
  std::optional<wren::GifResult> made_;
};

}  // namespace

com::Ptr<IUnknown> NewGifConverter() {
  return com::Ptr<IUnknown>::attach(static_cast<IGifConverter*>(new GifConverter));
}

}  // namespace wren
