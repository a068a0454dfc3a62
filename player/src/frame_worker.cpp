#include "frame_worker.h"

#include <mutex>
#include <utility>

#include "com/error.h"
#include "com/win_handles.h"
#include "module_thread.h"
#include "overlay.h"
#include "wren/budget.h"

namespace player {

struct FrameWorker::Shared {
  std::mutex lock;
  std::unique_ptr<OverlayMovie> movie;  // the drawing thread's alone once it runs
  std::shared_ptr<std::atomic<bool>> cancel;  // the movie's: its drawing stops once set
  // The canvas and the two patches (the one ready and the one the overlay thread
  // copies), from the player's pool: at most three canvases' worth, held from the
  // start so that a frame that changes all over never fails for want of it.
  swf::MemoryHold frames;
  bool finished = false;    // the drawing thread let go of everything
  bool giving_back = false;  // stopped before that: the pool was told memory is coming back
  bool stop = false;
  bool busy = false;  // a frame is asked for and not yet drawn
  bool whole = false;  // the next patch is to carry the whole frame
  int64_t wanted = 0;
  SIZE size{};
  swf::View view;
  wren::FramePatch ready;  // what changed since the patch taken last, once has_ready
  bool has_ready = false;
  bool writing = false;  // the drawing thread fills `ready`: it cannot be taken now
  bool failed = false;
  com::UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  com::UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

FrameWorker::FrameWorker(std::unique_ptr<OverlayMovie> movie) : shared_(std::make_shared<Shared>()) {
  if (!shared_->wake || !shared_->done) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create events");
  shared_->cancel = movie->cancel;
  shared_->frames = swf::MemoryHold(&wren::PlayerMemory(), wren::kGiveBackWaitMs, shared_->cancel.get());
  shared_->movie = std::move(movie);
  std::shared_ptr<Shared> shared = shared_;
  StartModuleThread([shared] { RunGuarded(*shared); });  // its handle is not needed
}

FrameWorker::~FrameWorker() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->stop = true;
    *shared_->cancel = true;
    if (!shared_->finished) {
      shared_->giving_back = true;
      wren::PlayerMemory().BeginGivingBack();
    }
  }
  SetEvent(shared_->wake.get());
}

HANDLE FrameWorker::done() const { return shared_->done.get(); }

bool FrameWorker::failed() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->failed;
}

void FrameWorker::RequestIfIdle(int64_t frame, SIZE size, const swf::View& view, bool whole) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (whole) shared_->whole = true;
    if (shared_->busy) return;
    shared_->busy = true;
    shared_->wanted = frame;
    shared_->size = size;
    shared_->view = view;
  }
  SetEvent(shared_->wake.get());
}

const wren::FramePatch* FrameWorker::TakeReady() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  if (!shared_->has_ready || shared_->writing) return nullptr;
  shared_->has_ready = false;
  std::swap(taken_, shared_->ready);
  return &taken_;
}

void FrameWorker::RunGuarded(Shared& s) noexcept {
  try {
    Run(s);
  } catch (...) {
    try {
      std::lock_guard<std::mutex> hold(s.lock);
      s.failed = true;
    } catch (...) {
    }
    SetEvent(s.done.get());
  }
  // Everything the movie holds goes now, not when the last owner of `s` lets go.
  wren::FramePatch ready;
  try {
    std::lock_guard<std::mutex> hold(s.lock);
    std::swap(ready, s.ready);
    s.has_ready = false;
  } catch (...) {
  }
  ready = wren::FramePatch();
  s.movie.reset();
  s.frames.Release();
  try {
    std::lock_guard<std::mutex> hold(s.lock);
    s.finished = true;
    if (s.giving_back) wren::PlayerMemory().EndGivingBack();
  } catch (...) {
  }
}

void FrameWorker::Run(Shared& s) {
  swf::MoviePlayer& player = *s.movie->player;
  player.Rewind();
  int64_t current = 0;
  swf::Canvas canvas;
  std::vector<swf::PixelRect> changed;
  for (;;) {
    WaitForSingleObject(s.wake.get(), INFINITE);
    int64_t wanted;
    SIZE size;
    swf::View view;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (s.stop) return;
      if (!s.busy) continue;
      wanted = s.wanted;
      size = s.size;
      view = s.view;
    }
    for (; current < wanted; ++current) player.NextFrame();
    if (canvas.width != size.cx || canvas.height != size.cy) {
      canvas = swf::Canvas();
      s.frames.Resize(3 * size_t(size.cx) * size_t(size.cy) * sizeof(uint32_t), swf::LimitError::Kind::Drawing,
                      "the movie's frames");
      canvas = swf::Canvas(size.cx, size.cy);
    }
    view.quality = swf::Quality::High;  // the overlay plays at high quality
    // A new canvas is drawn whole; afterwards only what changed since the frame before.
    if (!player.RenderChanges(canvas, view, /*transparent=*/true, changed)) continue;  // cancelled: the stop comes

    // The patch the overlay thread has not taken yet, if any, is widened by these
    // changes and filled again from this canvas: no change is lost to a skipped frame.
    // While it is filled it cannot be taken, so it needs no lock.
    bool pending, whole;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      pending = s.has_ready;
      whole = s.whole;
      s.whole = false;
      s.writing = true;
    }
    if (whole) changed.assign(1, swf::PixelRect{0, 0, size.cx, size.cy});  // the canvas always holds all of it
    try {
      s.ready.Update(canvas, changed, pending);
    } catch (...) {
      std::lock_guard<std::mutex> hold(s.lock);
      s.writing = false;
      s.has_ready = false;
      throw;
    }
    {
      std::lock_guard<std::mutex> hold(s.lock);
      s.writing = false;
      s.has_ready = true;
      s.busy = false;
    }
    SetEvent(s.done.get());
  }
}

}  // namespace player
