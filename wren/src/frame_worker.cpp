#include "frame_worker.h"

#include <mutex>
#include <utility>

#include "com/error.h"
#include "module_thread.h"
#include "overlay.h"
#include "overlay_counters.h"
#include "win/handles.h"
#include "wren/budget.h"

namespace wren {

struct FrameWorker::Shared {
  std::mutex lock;
  std::unique_ptr<OverlayMovie> movie;  // the drawing thread's alone once it runs
  std::shared_ptr<std::atomic<bool>> cancel;  // the movie's: its drawing stops once set
  // The one canvas, from the player's pool, held from the start so that a frame that
  // changes all over never fails for want of it. The drawing thread draws into it
  // while `drawing`, the overlay thread copies from it while `reading`; never both.
  swf::MemoryHold frames;
  swf::Canvas canvas;
  wren::FramePatch changes;  // what changed in the canvas since the frame taken last, once has_ready
  bool drawing = false;
  bool reading = false;
  bool has_ready = false;
  bool ended = false;        // the drawing thread let go of the movie; no frame can be taken
  bool canvas_gone = false;  // ... and the canvas and its hold went too
  bool giving_back = false;  // stopped before that: the pool was told memory is coming back
  bool stop = false;
  bool busy = false;  // a frame is asked for and not yet drawn
  bool whole = false;  // the next frame published is to name all of the canvas
  int64_t wanted = 0;
  SIZE size{};
  swf::View view;
  bool failed = false;
  win::UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  win::UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

// ---- Taken ----------------------------------------------------------------------

const wren::FramePatch* FrameWorker::Taken::changes() const { return worker_ ? &worker_->taken_ : nullptr; }

const swf::Canvas* FrameWorker::Taken::canvas() const { return worker_ ? &worker_->shared_->canvas : nullptr; }

void FrameWorker::Taken::Release() noexcept {
  if (!worker_) return;
  worker_->ReleaseCanvas();
  worker_ = nullptr;
}

// ---- FrameWorker ----------------------------------------------------------------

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
    if (!shared_->canvas_gone) {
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

FrameWorker::Taken FrameWorker::TakeReady() {
  Shared& s = *shared_;
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.has_ready || s.drawing || s.reading || s.ended) return Taken();
  s.has_ready = false;
  s.reading = true;
  // The rectangles change hands without an allocation: the published list is
  // left with the capacity of the one taken before.
  std::swap(taken_.rects, s.changes.rects);
  s.changes.rects.clear();
  taken_.width = s.changes.width;
  taken_.height = s.changes.height;
  return Taken(this);
}

void FrameWorker::ReleaseCanvas() noexcept {
  Shared& s = *shared_;
  bool last = false;
  try {
    std::lock_guard<std::mutex> hold(s.lock);
    s.reading = false;
    last = s.ended;  // the drawing thread ended during the copy and left the canvas to us
  } catch (...) {
  }
  if (last) LetGoOfCanvas(s);
  SetEvent(s.wake.get());  // a frame asked for meanwhile may be drawn now
}

void FrameWorker::LetGoOfCanvas(Shared& s) noexcept {
  s.canvas = swf::Canvas();
  s.frames.Release();
  try {
    std::lock_guard<std::mutex> hold(s.lock);
    s.canvas_gone = true;
    if (s.giving_back) wren::PlayerMemory().EndGivingBack();
  } catch (...) {
  }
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
  // Everything the movie holds goes now, not when the last owner of `s` lets go;
  // the canvas too unless the overlay thread is copying from it (then it goes when
  // that copy ends).
  s.movie.reset();
  bool last = true;
  try {
    std::lock_guard<std::mutex> hold(s.lock);
    s.ended = true;
    last = !s.reading;
  } catch (...) {
  }
  if (last) LetGoOfCanvas(s);
}

void FrameWorker::Run(Shared& s) {
  swf::MoviePlayer& player = *s.movie->player;
  player.Rewind();
  int64_t current = 0, drawn = -1;  // the frame the player is at, the last one drawn
  std::vector<swf::PixelRect> changed;
  for (;;) {
    WaitForSingleObject(s.wake.get(), INFINITE);
    int64_t wanted;
    SIZE size;
    swf::View view;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (s.stop) return;
      if (!s.busy || s.reading) continue;  // the release of the canvas wakes us again
      s.drawing = true;
      wanted = s.wanted;
      size = s.size;
      view = s.view;
    }
    for (; current < wanted; ++current) player.NextFrame();
    swf::Canvas& canvas = s.canvas;
    if (canvas.width != size.cx || canvas.height != size.cy) {
      canvas = swf::Canvas();
      s.frames.Resize(size_t(size.cx) * size_t(size.cy) * sizeof(uint32_t), swf::LimitError::Kind::Drawing,
                      "the movie's frames");
      canvas = swf::Canvas(size.cx, size.cy);
    }
    view.quality = swf::Quality::High;  // the overlay plays at high quality
    // A new canvas is drawn whole; afterwards only what changed since the frame before.
    // A cancelled frame leaves the canvas half drawn and `drawing` set: it is never
    // taken, and the stop that cancelled it ends the thread.
    if (!player.RenderChanges(canvas, view, /*transparent=*/true, changed)) return;
    OverlayTally().frames_drawn.fetch_add(1, std::memory_order_relaxed);
    if (current - drawn > 1) OverlayTally().frames_skipped.fetch_add(current - drawn - 1, std::memory_order_relaxed);
    drawn = current;

    // What the overlay thread has not taken yet is widened by these changes: no
    // change is lost to a skipped frame.
    bool whole;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      whole = s.whole;
      s.whole = false;
    }
    if (whole) changed.assign(1, swf::PixelRect{0, 0, size.cx, size.cy});  // the canvas always holds all of it
    {
      std::lock_guard<std::mutex> hold(s.lock);
      s.changes.Add(canvas.width, canvas.height, changed);  // on a throw `drawing` stays set: nothing is taken
      s.drawing = false;
      s.has_ready = true;
      s.busy = false;
    }
    SetEvent(s.done.get());
  }
}

}  // namespace wren
