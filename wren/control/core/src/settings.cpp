/*
 * Range checks that let raw numbers be tested before they become settings, and a whole Settings be
 * refused with a StateError at its first bad field.
 */
#include "moviecontrol/settings.h"

#include "moviecontrol/state.h"

namespace moviecontrol {

// Holds only while the enumerators run without gaps from 0 and Best stays the highest.
bool IsQuality(int64_t value) { return value >= 0 && value <= int64_t(Quality::Best); }
bool IsScaleMode(int64_t value) { return value >= 0 && value <= int64_t(ScaleMode::NoScale); }

bool IsBackgroundColor(uint32_t value) {
  if (value == kMovieBackground) return true;
  if ((value & 0xFF000000u) == 0) return true;                           // 0x00BBGGRR
  // Index 30 passes as 0x8000001E; 0x8000001F and 0x80000100 do not.
  return (value & 0xFFFFFF00u) == 0x80000000u && (value & 0xFFu) <= 30;  // COLOR_xxx of the system
}

void CheckSettings(const Settings& s) {
  if (s.movie.size() > kMaxPathUnits) throw StateError("the movie's path is longer than a path can be");
  if (s.movie.find(u'\0') != std::u16string::npos) throw StateError("the movie's path holds a null character");
  // The enums can hold any int32_t, so a number cast to one may still be out of range here.
  if (!IsQuality(int64_t(s.quality))) throw StateError("the quality is not one the control knows");
  if (!IsScaleMode(int64_t(s.scale_mode))) throw StateError("the scale mode is not one the control knows");
  if (!IsBackgroundColor(s.background)) throw StateError("the background is not a colour");
  if (s.frame > kMaxFrame) throw StateError("the frame number is beyond any movie's length");
  if (s.extent_x < 1 || s.extent_y < 1 || s.extent_x > kMaxExtent || s.extent_y > kMaxExtent)
    throw StateError("the control's size is out of range");
}

}  // namespace moviecontrol
