// What one movie control shows: its settings (moviecontrol/settings.h), the movie it
// plays with the file's bytes (kept for an embedded save), the playhead, and why a
// movie that the settings name is not there. The COM object (movie_control.cpp) is
// a thin layer over it; the in-place window and IViewObject::Draw draw through it.
// Used on the control's apartment thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moviecontrol/layout.h"
#include "moviecontrol/playhead.h"
#include "moviecontrol/settings.h"
#include "moviecontrol/state.h"
#include "swf/render.h"

namespace wren {

// Our own codes for faults that have no system code (the first two as the
// player's own movie reader uses them).
const HRESULT kControlDamagedMovie = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);
const HRESULT kControlMovieTooLarge = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0202);
const HRESULT kControlDamagedState = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0210);

// Microseconds on a steady clock.
int64_t NowUs();

// How one frame is drawn: where the stage goes in an area of pixels, and over what.
struct FrameSpec {
  SIZE pixels{};  // the area
  moviecontrol::Layout layout;
  bool own_background = true;  // the movie's own, else `background`
  COLORREF background = RGB(255, 255, 255);
  bool operator==(const FrameSpec& o) const;
};

// Draws the player's current frame as `spec` says into `canvas`
// (made the layout's size); opaque. Throws std::bad_alloc.
void RenderFrame(const swf::MoviePlayer& player, const FrameSpec& spec, swf::Canvas& canvas);
// Puts a drawn canvas into `bounds` of `dc`, stretched when their sizes differ.
void ShowFrame(HDC dc, const RECT& bounds, SIZE pixels, const swf::Canvas& canvas);

class MovieContent {
 public:
  MovieContent() = default;
  MovieContent(const MovieContent&) = delete;
  MovieContent& operator=(const MovieContent&) = delete;

  const moviecontrol::Settings& settings() const { return settings_; }
  bool has_movie() const { return playhead_ != nullptr; }
  // Why the movie the settings name is not shown (a description that names the
  // file and the fault); empty when it is, or when there is none.
  const std::wstring& load_error() const { return load_error_; }
  std::wstring movie() const { return std::wstring(settings_.movie.begin(), settings_.movie.end()); }
  long total_frames() const { return playhead_ ? playhead_->frame_count() : 0; }
  long frame() const { return long(settings_.frame); }
  // The movie is there and plays: its window's clock should run.
  bool running() const { return playhead_ && playhead_->playing(); }
  int64_t frame_interval_us() const { return playhead_ ? playhead_->interval_us() : 0; }

  // Property writes. Each either succeeds or throws com::Error and changes nothing.
  // Writing the movie loads it (an empty path leaves the control without one).
  void SetMovie(const std::wstring& path, int64_t now);
  // Without a movie yet (the path still to come) the wish is kept; with a path
  // whose movie could not be read, playing reads it again and fails as it did.
  void SetPlaying(bool playing, int64_t now);
  void SetEmbedMovie(bool embed) { settings_.embed_movie = embed; }
  void SetLoop(bool loop);
  void SetQuality(long quality);
  void SetScaleMode(long mode);
  void SetBackgroundColor(long color);
  // Frames outside the movie are held to its first and last; without a movie, nothing.
  void GotoFrame(long frame, int64_t now);
  void SetExtent(const SIZEL& himetric);
  SIZEL extent() const { return {settings_.extent_x, settings_.extent_y}; }

  // Moves the playhead on to `now`: true when the picture may have changed. A
  // movie that does not loop stops at its end (and Playing reads false).
  bool Advance(int64_t now);
  // The clock starts again at `now` (the control was not shown until now).
  void Resume(int64_t now);

  // The saved state: its settings and, embedded, the movie.
  moviecontrol::SavedState Save() const;
  // The same, encoded (the movie copied once); its size.
  std::vector<uint8_t> EncodedState() const;
  size_t EncodedSize() const;
  // The control as `state` describes it. A movie kept by path that cannot be read is
  // no failure (load_error() tells why); an embedded movie that is damaged throws
  // moviecontrol::StateError. After a throw the content is in no defined state:
  // the caller clears it.
  void Restore(moviecontrol::SavedState state, int64_t now);
  // The defaults, without a movie.
  void Clear();

  // Draws the current frame (or the background, with the reason when the movie is
  // missing) into `bounds` of `dc`, which may be a memory, printer or metafile DC.
  void Draw(HDC dc, const RECT& bounds) const;

  // The pieces of Draw, for the in-place window, whose frames are drawn on a
  // thread of their own (frame_renderer.h):
  // the movie being played (null without one), shared with that thread;
  std::shared_ptr<const swf::Movie> movie_data() const;
  // how a frame is drawn in an area of `pixels`;
  FrameSpec Spec(SIZE pixels) const;
  // the background, and the reason when the movie is missing, without a movie.
  void DrawPlaceholder(HDC dc, const RECT& bounds) const;

  // A movie read and parsed (movie_content.cpp).
  struct Loaded;

 private:
  void Take(Loaded loaded, int64_t now);

  moviecontrol::Settings settings_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;  // the movie's file, as read
  std::unique_ptr<moviecontrol::Playhead> playhead_;
  std::shared_ptr<const swf::Movie> movie_;  // what the playhead plays
  std::wstring load_error_;
  HRESULT load_hr_ = S_OK;
};

}  // namespace wren
