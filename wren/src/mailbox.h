// The hand-over between the callers (PlayFlash and CloseFlash, on their own
// threads) and one overlay thread. A caller posts the movie to show next, or a stop;
// the overlay thread takes the next movie, or learns why the one it plays has to
// end. Whether the thread still takes movies is decided under the mailbox's lock,
// so a movie posted while the thread ends by itself is either taken or refused
// (and then played by a new thread), never dropped. A stop is for the thread to
// act on: CloseFlash posts it and returns, the thread hides and destroys its window
// as soon as it sees it and ends by itself, and a thread told to stop before it made
// its window makes none. Until it has ended, what it holds of the player's memory
// counts as on its way back, so that the movie played next waits for it, not fails.
// Who owns whom: the controller and its overlay thread share the mailbox; the
// mailbox owns a posted movie until the thread takes it.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "win/handles.h"

namespace wren {

struct OverlayMovie;

// How a movie's playing ended.
enum class Outcome { Ended, Replaced, Stopped };

class Mailbox {
 public:
  // A mailbox that holds `first`, the movie the thread starts with. Throws
  // com::Error when its event cannot be made.
  explicit Mailbox(std::unique_ptr<OverlayMovie> first);
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;
  ~Mailbox();

  // ---- Callers' side

  // Takes `movie` as the one to show next (in place of one not yet taken) and wakes
  // the thread: true. False, leaving `movie` with the caller, when the thread takes
  // no more movies (it was stopped, or is ending).
  bool Post(std::unique_ptr<OverlayMovie>& movie);

  // Tells the thread to end (CloseFlash), dropping a movie not yet taken, and wakes
  // it; does not wait for it.
  void Stop();

  // ---- The overlay thread's side

  // Signalled when a movie or a stop was posted.
  HANDLE wake() const { return wake_.get(); }

  // The next movie, or null when the thread is to end (it then takes no more).
  std::unique_ptr<OverlayMovie> Next();

  // Why the current movie has to end, if it has to.
  std::optional<Outcome> Interruption();

  // Set once the thread was told to end: what it does then is for nobody to see.
  const std::atomic<bool>& stopping() const { return stopping_; }

  // The thread is about to make its window: true, unless it was told to end (then
  // it makes none).
  bool OpenWindow();

  // The thread ends, its window and movies gone: it takes no more movies, and one
  // not yet taken is dropped.
  void Shut();

 private:
  std::mutex lock_;
  std::unique_ptr<OverlayMovie> pending_;  // the movie to show next
  bool stop_ = false;                      // CloseFlash asked to end
  bool open_ = true;                       // the thread still takes movies
  bool shut_ = false;                      // the thread has let go of everything
  bool giving_back_ = false;               // stopped before that: the pool was told so
  std::atomic<bool> stopping_{false};      // stop_, read without the lock
  win::UniqueHandle wake_;
};

}  // namespace wren
