// The controller: the callers' side of the process's one overlay. It starts an
// overlay thread with a mailbox when none takes movies and posts to that mailbox; on
// CloseFlash it posts a stop and lets go of the mailbox. It waits for no thread and
// no window: a stopped thread destroys its window and ends by itself, holding the
// module while it lives (module_thread.h), and one that is still closing while the
// next one starts shares the window class with it (overlay_window.h). Nothing passes
// between a caller and an overlay thread but the mailbox, under a lock neither
// holds for long, so a caller inside a modal loop can never wait for the thread.
// Who owns whom: the controller, made once and never destroyed at process exit,
// shares the mailbox of the thread that takes movies with it.
#include "overlay.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <new>

#include "com/error.h"
#include "mailbox.h"
#include "module_thread.h"
#include "session.h"

namespace wren {
namespace {

// Callers' side. `control_` orders the callers; the overlay thread never takes it.
class Controller {
 public:
  void Play(std::unique_ptr<OverlayMovie> movie) {
    std::lock_guard<std::mutex> hold(control_);
    if (mailbox_ && mailbox_->Post(movie)) return;
    mailbox_.reset();  // a thread that is ending by itself
    Start(std::move(movie));
  }

  void Close() {
    std::lock_guard<std::mutex> hold(control_);
    if (!mailbox_) return;
    mailbox_->Stop();
    mailbox_.reset();  // the thread keeps its share until it ends
  }

  // Module unload: the threads have ended (each held a reference to the module).
  void Forget() noexcept { mailbox_.reset(); }

 private:
  void Start(std::unique_ptr<OverlayMovie> movie) {
    auto mailbox = std::make_shared<Mailbox>(std::move(movie));
    StartModuleThread([mailbox] { RunSession(*mailbox); });  // it ends by itself; its handle is not needed
    mailbox_ = std::move(mailbox);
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

}  // namespace wren
