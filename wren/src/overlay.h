// The overlay: one per process, transparent, click-through, topmost windows over
// the work area of the monitor that holds the foreground window (on the largest
// centred rectangle of the movie's aspect there: one window other programs find it
// by, which owns a window per tile of that rectangle that holds anything), in which
// a movie plays at its own frame rate on the overlay's own thread. It belongs to no COM
// object: it plays on after the caller has let go of the player, and ends when its
// movie ends (unless it loops) or when it is closed.
// Its parts: the controller (overlay.cpp) starts the overlay thread (module_thread.h)
// and posts to the mailbox it shares with it (mailbox.h); the thread (session.h)
// plays each movie in its windows (overlay_window.h) on a frame clock (schedule.h),
// showing the frames a worker draws one ahead on a thread of its own (frame_worker.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "swf/render.h"

namespace wren {

struct OverlayMovie {
  // Set when the movie is replaced or closed: its drawing stops within a band of
  // edges. The player draws with it (before `player`, which goes first).
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<swf::MoviePlayer> player;
  std::wstring title;  // the window's title: the movie's file name
  bool loop = false;   // false: close after the last frame
};

// Hands `movie` to the overlay, replacing the movie it shows, and returns without
// waiting for it to be drawn. Throws com::Error when the overlay cannot start (no
// memory left for it included).
void PlayInOverlay(std::unique_ptr<OverlayMovie> movie);

// Tells the overlay to stop and returns without waiting: its thread hides and
// destroys the window as soon as it sees the stop, and a movie played next starts at
// once on a new thread. With nothing playing it does nothing.
void CloseOverlay();

// At module unload (never at process exit): lets go of what the overlay kept.
void ForgetOverlayAtUnload() noexcept;

}  // namespace wren
