#include "session.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "dpi_awareness.h"
#include "frame_worker.h"
#include "mailbox.h"
#include "overlay.h"
#include "overlay_counters.h"
#include "overlay_window.h"
#include "schedule.h"

namespace wren {
namespace {

// Handles the thread's window messages; false when the thread was told to quit.
bool PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    DispatchMessageW(&msg);
  }
  return true;
}

// Waits for `signal` (the frame timer, or the first frame drawn) while answering the
// mailbox's signal and the window's messages. Returns why the movie has to end, if
// it has to; *signalled tells whether `signal` was set.
std::optional<Outcome> Wait(Mailbox& mailbox, OverlayWindow& window, HANDLE signal, bool* signalled) {
  *signalled = false;
  HANDLE waits[] = {mailbox.wake(), signal};
  DWORD woke = MsgWaitForMultipleObjectsEx(2, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (woke == WAIT_OBJECT_0) return mailbox.Interruption();
  if (woke == WAIT_OBJECT_0 + 1) {
    *signalled = true;
    return std::nullopt;
  }
  if (woke == WAIT_OBJECT_0 + 2) {
    if (!PumpMessages() || window.close_requested()) return Outcome::Stopped;
    return std::nullopt;
  }
  return Outcome::Stopped;
}

// Shows `frame` (empty when no frame was drawn since the last): its changes go from
// the worker's canvas to the tiles' windows, and the canvas then goes back to the
// drawing thread. False when the system cannot show it.
bool Show(OverlayWindow& window, FrameWorker::Taken frame, const std::atomic<bool>& stop) {
  const bool drawn = frame.changes() != nullptr;
  const bool shown = window.Show(frame.changes(), frame.canvas(), stop);
  frame.Release();
  if (drawn && shown) OverlayTally().frames_shown.fetch_add(1, std::memory_order_relaxed);
  return shown;
}

// Plays `movie` in `window`, making the window's system part unless the overlay was
// stopped before. A stop is looked for between the steps (once the window is made,
// while a frame is waited for, before and after each hand-over): once it is seen,
// nothing more is drawn or shown, and the caller destroys the window.
Outcome PlayMovie(OverlayWindow& window, std::unique_ptr<OverlayMovie> movie, Mailbox& mailbox) {
  const swf::Rect stage = movie->player->movie().info.frame;
  const int64_t frames = movie->player->frame_count();
  const bool loop = movie->loop;
  const std::wstring title = movie->title;
  FrameClock clock(movie->player->movie().info.fps());
  SIZE size = window.Place(stage);
  swf::View view = swf::FitView(stage, size.cx, size.cy);
  FrameWorker worker(std::move(movie));

  // The first frame is drawn while the window is made (which takes the window system
  // a while), and shown as soon as both are there.
  worker.RequestIfIdle(0, size, view);
  if (!window.created()) {
    if (!mailbox.OpenWindow() || !window.Create(title)) return Outcome::Stopped;
    if (mailbox.stopping()) return Outcome::Stopped;  // closed while the window was made
  } else {
    window.SetTitle(title);
  }
  for (bool drawn = false; !drawn;)
    if (std::optional<Outcome> end = Wait(mailbox, window, worker.done(), &drawn)) return *end;
  OverlayTally().frames_due.fetch_add(1, std::memory_order_relaxed);
  if (worker.failed() || !Show(window, worker.TakeReady(), mailbox.stopping())) return Outcome::Stopped;

  clock.Rebase(0);
  int64_t counted_due = 0;  // the frames counted as due so far, the first one included
  const int64_t max_lag = int64_t(clock.fps()) * 2;  // frames; beyond that the schedule restarts
  int64_t next = 1;  // the frame the next tick is for
  if (loop || next < frames) worker.RequestIfIdle(next, size, view);
  for (;;) {
    clock.Arm(next);
    bool tick = false;
    if (std::optional<Outcome> end = Wait(mailbox, window, clock.timer(), &tick)) return *end;
    if (window.moved()) {
      size = window.Place(stage);
      view = swf::FitView(stage, size.cx, size.cy);
    }
    if (!tick) continue;

    int64_t due = clock.Due();
    if (!loop && due >= frames) return Outcome::Ended;
    if (due > counted_due) {
      OverlayTally().frames_due.fetch_add(due - counted_due, std::memory_order_relaxed);
      counted_due = due;
    }
    if (due - next > max_lag) {  // the frames passed over count as due, and not shown
      clock.Rebase(next);
      due = counted_due = next;
    }
    if (worker.failed()) return Outcome::Stopped;
    // The frame drawn ahead changes hands; the next one is drawn while it is shown.
    // Asked for before the copy, the next frame is drawn as soon as the canvas is back.
    FrameWorker::Taken frame = worker.TakeReady();
    next = std::max(due, next) + 1;
    if (loop || next < frames) worker.RequestIfIdle(next, size, view, window.needs_whole());
    if (!Show(window, std::move(frame), mailbox.stopping())) return Outcome::Stopped;
  }
}

}  // namespace

void RunSession(Mailbox& mailbox) noexcept {
  const PerMonitorThread per_monitor;  // the windows and the work area in the screen's pixels
  try {
    const win::ClassUse window_class(OverlayWindow::Class());  // refused: no window is made
    const win::ClassUse tile_class(OverlayWindow::TileClass());
    std::unique_ptr<OverlayWindow> window;
    while (std::unique_ptr<OverlayMovie> movie = mailbox.Next()) {
      if (!window) window = std::make_unique<OverlayWindow>();
      // A movie that ended, or stopped by itself (its window closed, drawing failed),
      // takes its window with it; whether another follows is the mailbox's to say,
      // under its lock, so a PlayFlash that came meanwhile is never dropped.
      if (PlayMovie(*window, std::move(movie), mailbox) != Outcome::Replaced) window.reset();
    }
    window.reset();  // replaced, then stopped before the next movie was taken
  } catch (...) {
    // No memory or no thread for the frames: the overlay ends.
  }
  // The window and the movies are gone by now (the class goes with the last thread
  // that uses it); this thread ends by itself.
  try {
    mailbox.Shut();
  } catch (...) {
  }
}

}  // namespace wren
