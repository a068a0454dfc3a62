// What a user sets on the movie control, and what its saved state keeps: the
// movie's path, whether it plays and loops, the quality and scale mode it is drawn
// with, the background, the frame it shows and the control's size. The numbers of
// Quality and ScaleMode are those that macros written for Flash's control use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace moviecontrol {

enum class Quality : int32_t {
  Low = 0,       // hard edges
  High = 1,      // anti-aliased
  AutoLow = 2,   // starts low (drawn as Low)
  AutoHigh = 3,  // starts high (drawn as High)
  Medium = 4,
  Best = 5,
};

enum class ScaleMode : int32_t {
  ShowAll = 0,   // the whole stage, aspect kept, centred; the rest shows the background
  NoBorder = 1,  // the stage fills the area, aspect kept, centred; what sticks out is cut off
  ExactFit = 2,  // the stage stretched to the area
  NoScale = 3,   // one stage pixel to one pixel, centred
};

bool IsQuality(int64_t value);
bool IsScaleMode(int64_t value);

// BackgroundColor: an OLE colour (0x00BBGGRR, or 0x800000nn for the user's system
// colour nn), or this value (-1 as a Long): the movie's own background.
constexpr uint32_t kMovieBackground = 0xFFFFFFFFu;
bool IsBackgroundColor(uint32_t value);

// Limits of what a control holds (and so of what a saved state may say).
constexpr size_t kMaxPathUnits = 32767;         // UTF-16 code units of the movie's path
constexpr size_t kMaxMovieBytes = size_t(64) << 20;  // a movie file, embedded or read
constexpr int32_t kMaxExtent = 1000000;          // HIMETRIC (10 m) on either side
constexpr uint32_t kMaxFrame = 65535;            // SWF frame counts are 16-bit

// The control's size before its container sets one: 400 x 300 pixels at 96 DPI.
constexpr int32_t kDefaultExtentX = 10583, kDefaultExtentY = 7938;

struct Settings {
  std::u16string movie;  // the path as the user gave it; empty: no movie
  bool playing = true;   // plays when a movie is there (and while it is shown)
  bool loop = true;
  bool embed_movie = false;  // the saved state keeps the movie's bytes
  Quality quality = Quality::High;
  ScaleMode scale_mode = ScaleMode::ShowAll;
  uint32_t background = kMovieBackground;
  uint32_t frame = 0;  // 0-based, the frame shown
  int32_t extent_x = kDefaultExtentX, extent_y = kDefaultExtentY;  // HIMETRIC

  bool operator==(const Settings& o) const {
    return movie == o.movie && playing == o.playing && loop == o.loop && embed_movie == o.embed_movie &&
           quality == o.quality && scale_mode == o.scale_mode && background == o.background && frame == o.frame &&
           extent_x == o.extent_x && extent_y == o.extent_y;
  }
};

// Throws StateError (state.h) naming the first setting out of its range.
void CheckSettings(const Settings& s);

}  // namespace moviecontrol
