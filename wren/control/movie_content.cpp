/*
 * Reads a movie file into memory, parses it, holds the playhead that plays it and turns the
 * current frame into opaque pixels on a device context. Loading runs from ReadMovieFile through
 * ParseMovieBytes to Take, which sets the playhead, movie and bytes together, so the three are
 * either all there or all empty. settings_ is what a save writes; its frame is copied back from
 * the playhead after calls that can move it. Drawing asks Spec for layout and background, then
 * runs RenderFrame and ShowFrame, or DrawPlaceholder when there is nothing to lay out.
 */
#include "movie_content.h"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>

#include "com/error.h"
#include "file_faults.h"
#include "moviecontrol/layout.h"
#include "swf/error.h"
#include "swf/reader.h"
#include "win/canvas.h"
#include "win/handles.h"

namespace wren {

// A movie read and parsed: the file's bytes and what the player plays.
struct MovieContent::Loaded {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::shared_ptr<const swf::Movie> movie;
};

namespace {

using moviecontrol::kMaxMovieBytes;

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

[[noreturn]] void Fail(HRESULT hr, const std::wstring& path, const std::wstring& fault) {
  throw com::Error(hr, L"Cannot read the movie " + Quoted(path) + L": " + fault + L".");
}

// The system code is kept in the HRESULT, since DrawPlaceholder later tells a missing file from
// other faults by comparing it.
[[noreturn]] void FailWin32(DWORD error, const std::wstring& path) { Fail(HRESULT_FROM_WIN32(error), path, FileFaultReason(error)); }

// The bytes of the regular file at `path` (never a folder, pipe or device), at
// most kMaxMovieBytes of them.
std::vector<uint8_t> ReadMovieFile(const std::wstring& path) {
  if (path.empty()) Fail(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), path, L"no file name was given");
  if (path.size() > moviecontrol::kMaxPathUnits) FailWin32(ERROR_FILENAME_EXCED_RANGE, path);
  // A null inside the string would end the name early at c_str(), and a different file from the
  // one named would be opened.
  if (path.find(L'\0') != std::wstring::npos) FailWin32(ERROR_INVALID_NAME, path);
  const std::wstring name = ExtendedPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) FailWin32(GetLastError(), path);
  // CreateFileW would also refuse a folder, but only as an access fault; testing the attributes
  // first gives the real reason.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(HRESULT_FROM_WIN32(ERROR_DIRECTORY), path, L"it is a folder, not a file");
  // Others may go on writing, renaming or deleting the file while it is read, so its size can
  // change under the loop below.
  win::UniqueHandle file = win::OpenedFile(CreateFileW(name.c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) FailWin32(GetLastError(), path);
  // Asked of the open handle, because the attributes looked up by name do not tell a device or
  // pipe from a file on disk.
  if (GetFileType(file.get()) != FILE_TYPE_DISK)
    Fail(HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), path, L"it is a device, not a file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) FailWin32(GetLastError(), path);
  // Tested before the buffer is allocated, so an oversized file costs no memory. For the message,
  // shifting by 20 divides by 1,048,576 and drops the rest: 300,000,000 bytes read as 286 MB.
  if (uint64_t(size.QuadPart) > kMaxMovieBytes)
    Fail(kControlMovieTooLarge, path,
         L"the file is too large to play (" + std::to_wstring(uint64_t(size.QuadPart) >> 20) + L" MB; the limit is " +
             std::to_wstring(kMaxMovieBytes >> 20) + L" MB)");
  std::vector<uint8_t> bytes(size_t(size.QuadPart));
  size_t have = 0;
  // ReadFile may give fewer bytes than asked for, so reading goes on from `have` until the buffer
  // is full.
  while (have < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + have, DWORD(bytes.size() - have), &got, nullptr))
      FailWin32(GetLastError(), path);
    // Zero bytes with success is the end of the file: it became shorter after its size was taken.
    // The resize below then cuts off the part that was not filled.
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return bytes;
}

// The movie in `bytes`; throws swf::Error (or std::length_error) when it is damaged
// or its stage has no size.
std::shared_ptr<const swf::Movie> ParseMovieBytes(const std::vector<uint8_t>& bytes) {
  auto movie = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
  // Refused here, so that a stage without width or height counts as a damaged movie and does not
  // reach the layout.
  if (movie->info.frame.width() <= 0 || movie->info.frame.height() <= 0) throw swf::Error("the movie's stage has no size");
  return movie;
}

[[noreturn]] void DamagedFile(const std::wstring& path, const std::exception& e) {
  Fail(kControlDamagedMovie, path, L"the file is damaged or is not a Flash movie (" + com::Widen(e.what()) + L")");
}

// Parser faults are turned into com::Error here, and faults in reading already are that type.
// SetPlaying and Restore can therefore catch the one type to record why there is no movie.
MovieContent::Loaded ReadMovie(const std::wstring& path) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(ReadMovieFile(path));
  try {
    return {bytes, ParseMovieBytes(*bytes)};
  } catch (const swf::Error& e) {
    DamagedFile(path, e);
  } catch (const std::length_error& e) {
    DamagedFile(path, e);
  }
}

// A StateError, not a com::Error: the fault lies in the saved state itself, and Restore lets it
// through to its caller, where an unreadable path is merely recorded.
[[noreturn]] void DamagedEmbedded(const std::exception& e) {
  throw moviecontrol::StateError(std::string("the embedded movie is damaged (") + e.what() + ")");
}

COLORREF Resolve(uint32_t ole_color) {
  COLORREF c = RGB(255, 255, 255);
  // An OLE colour may name a system colour, which this call looks up. White is set again on
  // failure, so the result does not depend on what the failed call left in `c`.
  if (FAILED(OleTranslateColor(OLE_COLOR(ole_color), nullptr, &c))) c = RGB(255, 255, 255);
  return c;
}

// The pixels `bounds` of `dc` cover on its device; metafiles (which have none of
// their own) are drawn at most 1024 pixels on a side.
SIZE DevicePixels(HDC dc, const RECT& bounds) {
  const int w = int(bounds.right - bounds.left), h = int(bounds.bottom - bounds.top);
  const DWORD type = GetObjectType(dc);
  if (type == OBJ_METADC || type == OBJ_ENHMETADC) {
    const int side = std::max(w, h);
    if (side <= 1024) return {w, h};
    // Scales the longer side to 1024 and the other in proportion: 4096 by 1000 becomes 1024 by
    // 250. The product is taken in 64 bits so that it cannot overflow, and a very thin area such
    // as 5000 by 2 keeps one pixel instead of rounding to none.
    return {std::max(1, int(int64_t(w) * 1024 / side)), std::max(1, int(int64_t(h) * 1024 / side))};
  }
  // Both corners go through the DC's mapping: where one logical unit is two pixels, 100 by 50
  // becomes 200 by 100. An axis that runs the other way gives a negative difference, hence the abs
  // below.
  POINT p[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
  if (!LPtoDP(dc, p, 2)) return {w, h};
  return {std::abs(int(p[1].x - p[0].x)), std::abs(int(p[1].y - p[0].y))};
}

// Premultiplied pixels over an opaque colour.
void Over(swf::Canvas& canvas, COLORREF color) {
  const uint32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  for (uint32_t& p : canvas.pixels) {
    // The backdrop shows through by what alpha leaves, and adding 127 rounds the division to
    // nearest. Red 64 at alpha 128 over white: left is 127, (255 * 127 + 127) / 255 is 127, and
    // the sum is 191.
    const uint32_t a = p >> 24, left = 255 - a;
    const uint32_t pr = ((p >> 16) & 255) + (r * left + 127) / 255;
    const uint32_t pg = ((p >> 8) & 255) + (g * left + 127) / 255;
    const uint32_t pb = (p & 255) + (b * left + 127) / 255;
    // Without the min, a channel brighter than its alpha allows could pass 255 and carry into its
    // neighbour.
    p = 0xFF000000u | (std::min(pr, 255u) << 16) | (std::min(pg, 255u) << 8) | std::min(pb, 255u);
  }
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  win::UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(color));
  if (brush) FillRect(dc, &r, brush.get());
}

}  // namespace

int64_t NowUs() {
  // The frequency is fixed while the system runs, so it is read once.
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  // Worked in double because ticks times a million soon overflow 64 bits: at 10 MHz after less
  // than eleven days of uptime. At that rate 25,000,000 ticks give 2,500,000 microseconds.
  return int64_t(double(t.QuadPart) * 1e6 / double(frequency.QuadPart));
}

// Puts a loaded movie in place of the old one. The new playhead is allocated and set up in a local
// first, so a failed allocation leaves the old movie whole. Loop and playing come from settings_,
// which must be right beforehand; settings_.frame is left to the caller.
void MovieContent::Take(Loaded loaded, int64_t now) {
  auto playhead = std::make_unique<moviecontrol::Playhead>(loaded.movie);
  playhead->set_loop(settings_.loop);
  if (settings_.playing) playhead->Play(now);
  playhead_ = std::move(playhead);
  movie_ = std::move(loaded.movie);
  bytes_ = std::move(loaded.bytes);
  load_error_.clear();
  load_hr_ = S_OK;
}

void MovieContent::SetMovie(const std::wstring& path, int64_t now) {
  // Tested ahead of ReadMovie so that the message carries only the first 260 units of an overlong
  // path.
  if (path.size() > moviecontrol::kMaxPathUnits) FailWin32(ERROR_FILENAME_EXCED_RANGE, path.substr(0, 260) + L"...");
  // Only the movie, its path and its frame go. The other settings stay, so a control that was told
  // to play starts the next movie it is given.
  if (path.empty()) {
    playhead_.reset();
    movie_.reset();
    bytes_.reset();
    settings_.movie.clear();
    settings_.frame = 0;
    load_error_.clear();
    load_hr_ = S_OK;
    return;
  }
  Loaded loaded = ReadMovie(path);  // nothing changes when it fails
  // Copied before Take because the copy may throw; after Take the path is only moved, so path and
  // movie change together.
  std::u16string movie(path.begin(), path.end());
  Take(std::move(loaded), now);
  settings_.movie = std::move(movie);
  settings_.frame = 0;
}

// With a path but no playhead, as Restore leaves it when the file cannot be read, playing tries
// the file again and goes to the saved frame. With no path at all, only the wish is stored, and
// Take acts on it later.
void MovieContent::SetPlaying(bool playing, int64_t now) {
  if (playing && !playhead_ && !settings_.movie.empty()) {
    try {
      Take(ReadMovie(movie()), now);
    } catch (const com::Error& e) {
      // Only the reason is renewed, so the placeholder shows the latest fault; settings_.playing
      // keeps its old value.
      load_error_ = e.description();
      load_hr_ = e.hr();
      throw;
    }
    playhead_->GotoFrame(int(settings_.frame), now);  // where the saved control stood
  }
  settings_.playing = playing;
  if (!playhead_) return;
  if (playing) playhead_->Play(now);
  else playhead_->Stop();
  settings_.frame = uint32_t(playhead_->frame());
}

void MovieContent::SetLoop(bool loop) {
  settings_.loop = loop;
  if (playhead_) playhead_->set_loop(loop);
}

void MovieContent::SetQuality(long quality) {
  // Tested while still a plain number, so no value outside the enumeration reaches settings_.
  if (!moviecontrol::IsQuality(quality))
    throw com::Error(E_INVALIDARG,
                     L"Quality must be 0 (low), 1 (high), 2 (auto low), 3 (auto high), 4 (medium) or 5 (best).");
  settings_.quality = moviecontrol::Quality(quality);
}

void MovieContent::SetScaleMode(long mode) {
  if (!moviecontrol::IsScaleMode(mode))
    throw com::Error(E_INVALIDARG, L"ScaleMode must be 0 (show all), 1 (no border), 2 (exact fit) or 3 (no scale).");
  settings_.scale_mode = moviecontrol::ScaleMode(mode);
}

void MovieContent::SetBackgroundColor(long color) {
  if (!moviecontrol::IsBackgroundColor(uint32_t(color)))
    throw com::Error(E_INVALIDARG, L"BackgroundColor must be an OLE colour, or -1 for the movie's own background.");
  settings_.background = uint32_t(color);
}

void MovieContent::GotoFrame(long frame, int64_t now) {
  if (!playhead_) return;
  // Clamped as a long before it is narrowed to int, so -5 becomes 0. The playhead then holds it to
  // the movie's own last frame, which is why the frame is read back below.
  playhead_->GotoFrame(int(std::clamp<long>(frame, 0, long(moviecontrol::kMaxFrame))), now);
  settings_.frame = uint32_t(playhead_->frame());
}

void MovieContent::SetExtent(const SIZEL& himetric) {
  if (himetric.cx < 1 || himetric.cy < 1 || himetric.cx > moviecontrol::kMaxExtent ||
      himetric.cy > moviecontrol::kMaxExtent)
    throw com::Error(E_INVALIDARG, L"The control's size is out of range.");
  settings_.extent_x = himetric.cx;
  settings_.extent_y = himetric.cy;
}

bool MovieContent::Advance(int64_t now) {
  if (!playhead_) return false;
  const bool moved = playhead_->Advance(now);
  settings_.frame = uint32_t(playhead_->frame());
  // The playhead stops by itself at the end of a movie that does not loop; without this the
  // control would still report, and save, that it plays.
  if (settings_.playing && !playhead_->playing()) settings_.playing = false;  // ended
  return moved;
}

void MovieContent::Resume(int64_t now) {
  if (playhead_ && playhead_->playing()) playhead_->Play(now);
}

moviecontrol::SavedState MovieContent::Save() const {
  moviecontrol::SavedState state;
  state.settings = settings_;
  if (settings_.embed_movie && bytes_) state.movie_bytes = *bytes_;
  return state;
}

std::vector<uint8_t> MovieContent::EncodedState() const {
  return moviecontrol::EncodeState(settings_, settings_.embed_movie ? bytes_.get() : nullptr);
}

size_t MovieContent::EncodedSize() const {
  // Must count the movie under the same condition as EncodedState, or the size reported would not
  // match the bytes encoded.
  return moviecontrol::EncodedStateSize(settings_, settings_.embed_movie && bytes_ ? bytes_->size() : 0);
}

void MovieContent::Restore(moviecontrol::SavedState state, int64_t now) {
  Clear();
  // The settings go in before Take, which reads loop and playing from them.
  settings_ = state.settings;
  const uint32_t frame = settings_.frame;
  // Embedded bytes win over the path: when they are there, the file the settings name is not
  // opened.
  if (!state.movie_bytes.empty()) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(state.movie_bytes));
    std::shared_ptr<const swf::Movie> movie;
    try {
      movie = ParseMovieBytes(*bytes);
    } catch (const swf::Error& e) {
      DamagedEmbedded(e);
    } catch (const std::length_error& e) {
      DamagedEmbedded(e);
    }
    Take({bytes, movie}, now);
  } else if (!settings_.movie.empty()) {
    try {
      Take(ReadMovie(movie()), now);
    } catch (const com::Error& e) {  // kept: the file may come back
      load_error_ = e.description();
      load_hr_ = e.hr();
    }
  }
  // When the file could not be read, the saved frame stays in settings_ for SetPlaying to go to
  // once it can be.
  if (playhead_) {
    playhead_->GotoFrame(int(frame), now);
    settings_.frame = uint32_t(playhead_->frame());
  }
}

void MovieContent::Clear() {
  settings_ = moviecontrol::Settings{};
  bytes_.reset();
  playhead_.reset();
  movie_.reset();
  load_error_.clear();
  load_hr_ = S_OK;
}

// FrameRenderer::Ask makes no new request for what it asked last. A field added to FrameSpec or
// Layout that alters the picture must be compared here too, or the old frame may stay on show.
bool FrameSpec::operator==(const FrameSpec& o) const {
  const moviecontrol::Layout &a = layout, &b = o.layout;
  return pixels.cx == o.pixels.cx && pixels.cy == o.pixels.cy && own_background == o.own_background &&
         background == o.background && a.canvas_width == b.canvas_width && a.canvas_height == b.canvas_height &&
         a.view.scale == b.view.scale && a.view.offset_x == b.view.offset_x && a.view.offset_y == b.view.offset_y &&
         a.view.quality == b.view.quality;
}

void RenderFrame(const swf::MoviePlayer& player, const FrameSpec& spec, swf::Canvas& canvas) {
  const moviecontrol::Layout& l = spec.layout;
  // A canvas that already has the right size is kept, so drawing frame after frame need not
  // allocate each time.
  if (canvas.width != l.canvas_width || canvas.height != l.canvas_height)
    canvas = swf::Canvas(l.canvas_width, l.canvas_height);
  player.Render(canvas, l.view, /*transparent=*/!spec.own_background);
  // The player has left its own background out, so the chosen colour goes under the pixels now and
  // makes them opaque.
  if (!spec.own_background) Over(canvas, spec.background);
}

void ShowFrame(HDC dc, const RECT& bounds, SIZE pixels, const swf::Canvas& canvas) {
  if (canvas.width <= 0 || canvas.height <= 0) return;
  // The layout covers the whole area; a canvas of another size is stretched onto it.
  const bool stretched = canvas.width != pixels.cx || canvas.height != pixels.cy;
  int old_mode = 0;
  POINT old_origin{};
  if (stretched) {
    // HALFTONE averages pixels when it shrinks a picture, and Windows asks for the brush origin to
    // be set after choosing it. Both are put back below because the DC belongs to the caller.
    old_mode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, &old_origin);
  }
  win::DrawCanvas(dc, bounds, canvas);
  if (stretched) {
    SetStretchBltMode(dc, old_mode);
    SetBrushOrgEx(dc, old_origin.x, old_origin.y, nullptr);
  }
}

std::shared_ptr<const swf::Movie> MovieContent::movie_data() const {
  return playhead_ ? movie_ : nullptr;
}

FrameSpec MovieContent::Spec(SIZE pixels) const {
  FrameSpec spec;
  spec.pixels = pixels;
  spec.own_background = settings_.background == moviecontrol::kMovieBackground;
  if (!spec.own_background) {
    spec.background = Resolve(settings_.background);
  } else if (playhead_) {
    // RenderFrame does not need this colour when the movie paints its own background, but
    // DrawPlaceholder fills with it. With no movie and no chosen colour it stays white.
    const swf::Rgba b = playhead_->player().background();
    spec.background = RGB(b.r, b.g, b.b);
  }
  if (playhead_)
    spec.layout = moviecontrol::LayOut(playhead_->player().movie().info.frame, int(pixels.cx), int(pixels.cy),
                                       settings_.scale_mode, settings_.quality);
  return spec;
}

void MovieContent::DrawPlaceholder(HDC dc, const RECT& bounds) const {
  // Only the background is wanted, so the area may be empty.
  Fill(dc, bounds, Spec(SIZE{0, 0}).background);
  if (load_error_.empty()) return;
  // Why there is no movie, where it should be.
  const bool missing =
      load_hr_ == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || load_hr_ == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  const std::wstring text = std::wstring(missing ? L"找不到影片文件" : L"无法播放影片") + L"\n" + movie();
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF ink = SetTextColor(dc, RGB(128, 128, 128));
  HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT r = bounds;
  InflateRect(&r, -4, -4);
  // DT_NOPREFIX keeps an ampersand in the path from being taken as an underline mark, and
  // DT_EDITCONTROL leaves out a last line that would show only in part.
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, font);
  SetTextColor(dc, ink);
  SetBkMode(dc, mode);
}

void MovieContent::Draw(HDC dc, const RECT& given) const {
  // Puts the edges in order, since a container may pass them swapped: left 0, top 100, right 200,
  // bottom 0 becomes 0, 0, 200, 100.
  const RECT bounds{std::min(given.left, given.right), std::min(given.top, given.bottom),
                    std::max(given.left, given.right), std::max(given.top, given.bottom)};
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return;
  const SIZE pixels = DevicePixels(dc, bounds);
  const FrameSpec spec = Spec(pixels);
  if (!playhead_ || spec.layout.empty()) return DrawPlaceholder(dc, bounds);
  // Drawn here and now on the caller's thread with the playhead's own player, because a printer or
  // metafile cannot wait for a frame to be posted later.
  swf::Canvas canvas;
  RenderFrame(playhead_->player(), spec, canvas);
  ShowFrame(dc, bounds, pixels, canvas);
}

}  // namespace wren
