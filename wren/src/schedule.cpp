/*
 * Counts in raw performance-counter ticks held as doubles: the constructor fixes how many ticks a
 * frame lasts, Rebase sets the start, and Due and Arm both measure from that start, so no call
 * depends on when the previous wait really woke.
 */
#include "schedule.h"

#include <algorithm>
#include <cmath>

#include "com/error.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace wren {

FrameClock::FrameClock(double fps) {
  LARGE_INTEGER f{};
  QueryPerformanceFrequency(&f);
  frequency_ = double(f.QuadPart);
  period_ = frequency_ / std::clamp(std::isfinite(fps) ? fps : 0.0, 1.0, 120.0);
  timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
  if (!timer_) timer_.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
  if (!timer_) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create the frame timer");
  Rebase(0);
}

int64_t FrameClock::Due() const { return int64_t((Now() - start_) / period_); }

void FrameClock::Rebase(int64_t frame) { start_ = Now() - double(frame) * period_; }

void FrameClock::Arm(int64_t frame) {
  double ticks = start_ + double(frame) * period_ - Now();
  LARGE_INTEGER due{};
  // A frame already past gives negative ticks, which negated would be positive and read as an
  // absolute time; the floor of 1 keeps it relative and signals almost at once.
  due.QuadPart = -std::max<LONGLONG>(1, LONGLONG(ticks * 1e7 / frequency_));  // relative, 100 ns
  SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE);
}

double FrameClock::Now() {
  LARGE_INTEGER t{};
  QueryPerformanceCounter(&t);
  return double(t.QuadPart);
}

}  // namespace wren
