// The frame schedule of one movie: frame n is due at start + n * period on the
// performance counter. Each wait is armed for the next frame's absolute time, so
// late wake-ups never add up to drift. The overlay thread owns one FrameClock per
// movie it plays and waits on its timer; the clock owns that waitable timer.
#pragma once

#include <windows.h>

#include <cstdint>

#include "win/handles.h"

namespace wren {

class FrameClock {
 public:
  // `fps` is taken within 1..120 (1 when it is not a number). Throws com::Error
  // when no timer can be made.
  explicit FrameClock(double fps);

  // Signalled by Arm's frame.
  HANDLE timer() const { return timer_.get(); }
  double fps() const { return frequency_ / period_; }

  // The number of the frame that is due now.
  int64_t Due() const;

  // Makes `frame` due now (after the schedule fell far behind, e.g. a suspended machine).
  void Rebase(int64_t frame);

  // Signals the timer when `frame` is due.
  void Arm(int64_t frame);

 private:
  static double Now();

  double frequency_ = 1, period_ = 1, start_ = 0;
  win::UniqueHandle timer_;
};

}  // namespace wren
