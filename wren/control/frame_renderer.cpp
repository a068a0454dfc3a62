/*
 * Draws movie frames on a thread of their own and hands them to a window. Ask stores the newest
 * request and wakes Run, which moves the player, draws, leaves the canvas in Shared and posts
 * `message`; Take then collects it. Requests made during a drawing replace one another, so only
 * the last is drawn next. Requests and finished canvases change hands under Shared's lock.
 */
#include "frame_renderer.h"

#include <mutex>
#include <utility>

#include "com/error.h"
#include "module_thread.h"
#include "win/handles.h"

namespace wren {

struct FrameRenderer::Shared {
  explicit Shared(std::shared_ptr<const swf::Movie> movie) : player(std::move(movie)) {}
  std::mutex lock;
  bool stop = false;
  HWND window = nullptr;
  UINT message = 0;
  bool has_request = false;
  Request request;
  bool has_ready = false;
  Request ready_request;
  swf::Canvas ready;
  swf::MoviePlayer player;  // the thread's alone once it runs
  win::UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

FrameRenderer::FrameRenderer(std::shared_ptr<const swf::Movie> movie, HWND window, UINT message)
    : movie_(movie), shared_(std::make_shared<Shared>(movie)) {
  if (!shared_->wake) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create an event");
  shared_->window = window;
  shared_->message = message;
  // The thread gets its own share of Shared and not `this`, so the destructor need not wait for it
  // to end.
  std::shared_ptr<Shared> shared = shared_;
  StartModuleThread([shared] { Run(*shared); });  // what it throws ends it quietly
}

FrameRenderer::~FrameRenderer() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->stop = true;  // from here on nothing is posted to the window
  }
  // Wakes a waiting thread so that it sees `stop`; otherwise it would wait on and keep Shared
  // alive.
  SetEvent(shared_->wake.get());
}

void FrameRenderer::Ask(int frame, const FrameSpec& spec) {
  if (asked_ && last_.frame == frame && last_.spec == spec) return;
  last_.frame = frame;
  last_.spec = spec;
  ++last_.serial;
  asked_ = true;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->request = last_;
    shared_->has_request = true;
  }
  SetEvent(shared_->wake.get());
}

bool FrameRenderer::Take(swf::Canvas& canvas, Request& answered) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  if (!shared_->has_ready) return false;
  shared_->has_ready = false;
  std::swap(canvas, shared_->ready);
  answered = shared_->ready_request;
  return true;
}

void FrameRenderer::Run(Shared& s) {
  swf::Canvas work;
  for (;;) {
    WaitForSingleObject(s.wake.get(), INFINITE);
    Request job;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (s.stop) return;
      // The event can still be set after an earlier pass has already taken the newest request.
      if (!s.has_request) continue;
      job = s.request;
      s.has_request = false;
    }
    // The root timeline's frame `job.frame`, reached as the playhead reaches it:
    // from the first frame, one frame at a time.
    if (job.frame < s.player.current_frame()) s.player.Rewind();
    while (s.player.current_frame() < job.frame && s.player.current_frame() < s.player.frame_count() - 1)
      s.player.NextFrame();
    if (job.spec.layout.empty()) continue;
    RenderFrame(s.player, job.spec, work);
    std::lock_guard<std::mutex> hold(s.lock);
    // Tested again because the destructor may have run during the drawing; posting under the same
    // lock keeps a message from following it.
    if (s.stop) return;
    std::swap(work, s.ready);
    s.ready_request = job;
    s.has_ready = true;
    PostMessageW(s.window, s.message, 0, 0);
  }
}

}  // namespace wren
