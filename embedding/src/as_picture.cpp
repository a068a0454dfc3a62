#include "as_picture.h"

#include <optional>
#include <utility>

#include "com/variant.h"
#include "core/embedding.h"
#include "core/wide.h"
#include "wren_client/player.h"
#include "wait.h"

namespace embedding {
namespace {

using com::Variant;
using core::Wide;

// The refusal of the control, with why the picture could not take its place.
com::Error AlsoRefused(const com::Error& refused, const std::wstring& reason) {
  return com::Error(refused.hr(), Wide(core::PictureAlsoRefused(core::Utf16(refused.description()), core::Utf16(reason))),
                    refused.source());
}

host::NewPicture PictureAt(const std::wstring& file, const host::NewOleObject& object) {
  host::NewPicture picture;
  picture.filename = file;
  picture.left = object.left.value_or(0);
  picture.top = object.top.value_or(0);
  picture.width = object.width.value_or(-1);
  picture.height = object.height.value_or(-1);
  return picture;
}

// A new, empty file of our own in the user's temporary folder, named *.gif (the host
// picks its picture filter by the name), deleted when this goes away.
class TempPicture {
 public:
  TempPicture() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(DWORD(folder.size()), &folder[0]);
    if (n > folder.size()) {
      folder.assign(n, L'\0');
      n = GetTempPathW(DWORD(folder.size()), &folder[0]);
    }
    if (n == 0 || n >= folder.size()) throw com::Error(E_FAIL, L"The temporary folder cannot be found");
    folder.resize(n);
    if (folder.back() != L'\\') folder += L'\\';
    const unsigned long long start = GetTickCount64();
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
      path_ = folder + L"Tessaly-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring((start + attempt * 7919u) % 1000000u) + L".gif";
      HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        const HRESULT hr = HRESULT_FROM_WIN32(error);
        throw com::Error(hr, L"Cannot make a temporary file in \"" + folder + L"\": " + com::DescribeHResult(hr));
      }
    }
    throw com::Error(E_FAIL, L"Cannot make a temporary file in \"" + folder + L"\": too many files of that name");
  }
  ~TempPicture() { DeleteFileW(path_.c_str()); }
  TempPicture(const TempPicture&) = delete;
  TempPicture& operator=(const TempPicture&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The host's status bar, borrowed while the movie converts: what it showed before
// (its own, False, or a text of someone else's) is put back when this goes away.
class StatusBarLease {
 public:
  explicit StatusBarLease(IDispatch* app) : app_(app) {
    try {
      Variant before = host::StatusBar(app);
      if (before.vt() == VT_BSTR) previous_ = before.AsString();
    } catch (const com::Error&) {
      // Unreadable: given back to the host at the end.
    }
  }
  ~StatusBarLease() {
    if (!shown_) return;
    try {
      host::SetStatusBar(app_, previous_ ? Variant::Str(*previous_) : Variant::Bool(false));
    } catch (...) {
      // The host no longer takes it; nothing else to give back.
    }
  }
  StatusBarLease(const StatusBarLease&) = delete;
  StatusBarLease& operator=(const StatusBarLease&) = delete;

  // A status bar that cannot be set only goes without the progress.
  void Show(const std::wstring& text) {
    if (text == text_) return;
    try {
      host::SetStatusBar(app_, Variant::Str(text));
      shown_ = true;
      text_ = text;
    } catch (const com::Error&) {
    }
  }

 private:
  IDispatch* app_;
  std::optional<std::wstring> previous_;
  std::wstring text_;
  bool shown_ = false;
};

// A conversion that has started: one that this command leaves early (an error, Esc)
// is stopped, and waited for, before its file is deleted.
class Conversion {
 public:
  explicit Conversion(wren_client::GifConverter converter) : converter_(std::move(converter)) {}
  ~Conversion() {
    if (ended_) return;
    try {
      converter_.Cancel();
      converter_.Finish();
    } catch (...) {
      // Stopped or failed: either way it has ended.
    }
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  wren_client::GifConverter& operator*() { return converter_; }
  wren_client::GifConverter* operator->() { return &converter_; }
  // The conversion's result: throws its error.
  void Finish() {
    ended_ = true;
    converter_.Finish();
  }

 private:
  wren_client::GifConverter converter_;
  bool ended_ = false;
};

// The longest pause between two readings of the conversion's progress, and between
// two texts of the status bar.
constexpr DWORD kProgressPollMs = 20;
constexpr ULONGLONG kStatusEveryMs = 100;

}  // namespace

void InsertGifPicture(IDispatch* sheet, const std::wstring& path, const host::NewOleObject& object,
                      const com::Error& refused) {
  if (!sheet) throw refused;
  try {
    host::AddPicture(sheet, PictureAt(path, object));
  } catch (const com::Error& e) {
    throw AlsoRefused(refused, e.description());
  }
}

PictureEnd InsertMoviePicture(IDispatch* app, IDispatch* sheet, const std::wstring& movie, double width_twips,
                              double height_twips, const host::NewOleObject& object, const com::Error& refused) {
  // A protected sheet refuses pictures as it refused the control.
  bool is_protected;
  try {
    is_protected = host::ProtectContents(sheet);
  } catch (const com::Error& e) {
    throw AlsoRefused(refused, e.description());
  }
  if (is_protected) throw refused;

  std::optional<TempPicture> file;
  std::optional<Conversion> conversion;
  try {
    file.emplace();
    conversion.emplace(wren_client::GifConverter::Create());
    (*conversion)->Start(movie, file->path(), core::FlashPicturePixels(width_twips),
                         core::FlashPicturePixels(height_twips));
  } catch (const com::Error& e) {
    throw AlsoRefused(refused, e.description());
  }

  // Until it is done the host's messages are processed as in the browser's wait, the
  // status bar shows how far it got, and Esc (or the host quitting) stops it.
  StatusBarLease status(app);
  bool stop = false;
  const auto take_escape = [&stop](const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE) return false;
    stop = true;
    return true;
  };
  try {
    status.Show(Wide(core::ConversionStatus(0, 0)));
    ULONGLONG shown_at = GetTickCount64();
    for (;;) {
      if (!ProcessMessages(kProgressPollMs, take_escape)) stop = true;
      if (stop || (*conversion)->Done()) break;
      if (GetTickCount64() - shown_at >= kStatusEveryMs) {
        status.Show(Wide(core::ConversionStatus((*conversion)->FramesDone(), (*conversion)->FramesTotal())));
        shown_at = GetTickCount64();
      }
    }
  } catch (const com::Error& e) {
    throw AlsoRefused(refused, e.description());
  }
  if (stop) return PictureEnd::Cancelled;  // the conversion is stopped, its file deleted

  bool cut = false;
  try {
    conversion->Finish();
    cut = (*conversion)->Cut();
  } catch (const com::Error& e) {
    throw AlsoRefused(refused, e.description());
  }
  // Into the sheet and at the corner read before the control was refused: the user
  // may have gone to another sheet meanwhile.
  try {
    host::AddPicture(sheet, PictureAt(file->path(), object));
  } catch (const com::Error& e) {
    throw AlsoRefused(refused, e.description());
  }
  return cut ? PictureEnd::InsertedCut : PictureEnd::Inserted;
}

}  // namespace embedding
