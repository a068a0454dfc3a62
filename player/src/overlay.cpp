// The controller: the callers' side of the process's one overlay. It starts an
// overlay thread with a mailbox when none takes movies, posts to that mailbox, and
// on CloseFlash, or before a new thread starts, waits (bounded) for the thread's
// window to be gone. It does not wait for the thread to end: the thread holds the
// module while it lives (module_thread.h) and ends by itself, and one that ends
// while the next one starts shares the window class with it (overlay_window.h).
// Who owns whom: the controller, made once and never destroyed at process exit,
// owns the overlay thread's handle and shares its mailbox with the thread.
#include "overlay.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <new>

#include "com/error.h"
#include "com/win_handles.h"
#include "mailbox.h"
#include "module_thread.h"
#include "session.h"

namespace player {
namespace {

// How long CloseFlash and a PlayFlash that starts a new thread wait for the overlay
// thread's window to be gone. The thread looks at its stop signal while it waits for
// a frame and between the rectangles it hands over, and makes no window once stopped,
// so the wait is normally one window's destruction (and the end of its making, when
// the close came in the middle of that); past this bound the caller goes on.
constexpr DWORD kWindowGoneWaitMs = 2000;

// Waits for `handle` while answering messages that other threads send to this
// thread's windows (so that a window change on the overlay thread that notifies a
// window of the caller's cannot wait for us while we wait for it). Posted messages
// stay queued: the caller sees no re-entrant input.
void WaitHandlingSentMessages(HANDLE handle, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeout_ms) return;
    DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, timeout_ms - elapsed, QS_SENDMESSAGE, 0);
    if (woke != WAIT_OBJECT_0 + 1) return;  // ended, timed out or failed
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Callers' side. `control_` orders the callers; the overlay thread never takes it,
// so waiting for the thread's window under it cannot deadlock.
class Controller {
 public:
  void Play(std::unique_ptr<OverlayMovie> movie) {
    std::lock_guard<std::mutex> hold(control_);
    if (mailbox_ && mailbox_->Post(movie)) return;
    LetGo();  // a thread that is ending by itself
    Start(std::move(movie));
  }

  void Close() {
    std::lock_guard<std::mutex> hold(control_);
    if (!mailbox_) return;
    mailbox_->Stop();
    LetGo();
  }

  // Module unload: the threads have ended (each held a reference to the module).
  void Forget() noexcept { mailbox_.reset(); }

 private:
  void Start(std::unique_ptr<OverlayMovie> movie) {
    auto mailbox = std::make_shared<Mailbox>(std::move(movie));
    StartModuleThread([mailbox] { RunSession(*mailbox); });  // it ends by itself; its handle is not needed
    mailbox_ = std::move(mailbox);
  }

  // Waits until the thread of `mailbox_` has no window, then lets go of it: the
  // thread keeps its share of the mailbox until it ends.
  void LetGo() {
    if (mailbox_) WaitHandlingSentMessages(mailbox_->no_window(), kWindowGoneWaitMs);
    mailbox_.reset();
  }

  std::mutex control_;
  std::shared_ptr<Mailbox> mailbox_;
};

// Never destroyed at process exit: by then the overlay thread may have been cut off
// anywhere, and nothing may wait for it or take its locks.
Controller* g_controller = nullptr;
std::once_flag g_controller_made;

Controller& TheController() {
  std::call_once(g_controller_made, [] { g_controller = new Controller; });
  return *g_controller;
}

}  // namespace

void PlayInOverlay(std::unique_ptr<OverlayMovie> movie) {
  const std::wstring title = movie ? movie->title : std::wstring();
  try {
    TheController().Play(std::move(movie));
  } catch (const std::bad_alloc&) {
    throw com::Error(E_OUTOFMEMORY, L"Cannot show the movie \"" + title +
                                        L"\": the process ran out of memory starting the overlay.");
  }
}

void CloseOverlay() {
  try {
    TheController().Close();
  } catch (const std::bad_alloc&) {
    throw com::Error(E_OUTOFMEMORY, L"Cannot close the overlay: the process ran out of memory.");
  }
}

void ForgetOverlayAtUnload() noexcept {
  if (!g_controller) return;
  g_controller->Forget();
  delete g_controller;
  g_controller = nullptr;
}

}  // namespace player
