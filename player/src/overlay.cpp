// The controller: the callers' side of the process's one overlay. It starts an
// overlay thread with a mailbox when none takes movies, posts to that mailbox, and
// waits (bounded) for the thread to end on CloseFlash or before a new one starts.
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

// How long CloseFlash and a replacing PlayFlash wait for the overlay thread to end.
// The thread looks at its stop signal between frames, so it normally ends within one
// frame's drawing; past this bound the caller goes on and the thread ends by itself.
constexpr DWORD kThreadEndWaitMs = 2000;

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
// so waiting for the thread under it cannot deadlock.
class Controller {
 public:
  void Play(std::unique_ptr<OverlayMovie> movie) {
    std::lock_guard<std::mutex> hold(control_);
    if (mailbox_ && mailbox_->Post(movie)) return;
    Join();  // a thread that is ending by itself
    Start(std::move(movie));
  }

  void Close() {
    std::lock_guard<std::mutex> hold(control_);
    if (!mailbox_) return;
    mailbox_->Stop();
    Join();
  }

  // Module unload: the thread has ended (it held a reference to the module).
  void Forget() noexcept {
    thread_.reset();
    mailbox_.reset();
  }

 private:
  void Start(std::unique_ptr<OverlayMovie> movie) {
    auto mailbox = std::make_shared<Mailbox>(std::move(movie));
    thread_ = StartModuleThread([mailbox] { RunSession(*mailbox); });
    mailbox_ = std::move(mailbox);
  }

  void Join() {
    if (thread_) WaitHandlingSentMessages(thread_.get(), kThreadEndWaitMs);
    thread_.reset();
    mailbox_.reset();
  }

  std::mutex control_;
  std::shared_ptr<Mailbox> mailbox_;
  com::UniqueHandle thread_;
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
