// The overlay's two threads and the one canvas between them, as the overlay thread
// uses a frame worker: it takes a frame now and then, asks for the next one before it
// copies what changed out of the canvas, and releases the canvas after. Every frame
// taken is then the frame drawn whole (the drawing thread waits for the copy, and no
// change is lost to frames skipped or to a new size), and a worker stopped anywhere
// in a frame gives its memory back and lets its thread end.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "frame_worker.h"
#include "overlay.h"
#include "support.h"
#include "testkit.h"
#include "wren/budget.h"
#include "wren/movie_load.h"

#ifndef TESSALY_DATA_DIR
#define TESSALY_DATA_DIR L""
#endif

using namespace wrentest;

namespace {

// The effect movies, or a made movie that changes most of its stage every frame.
std::vector<std::vector<uint8_t>> Movies() {
  std::vector<std::vector<uint8_t>> movies;
  const std::wstring dir = std::wstring(L"Z:") + TESSALY_DATA_DIR;
  for (wchar_t c = L'A'; c <= L'M'; ++c) {
    std::vector<uint8_t> bytes = ReadFileBytes(dir + L"\\" + std::wstring(1, c) + L".dll");
    if (!bytes.empty()) movies.push_back(std::move(bytes));
  }
  if (movies.empty()) movies.push_back(MakeMovie({120, 30, 1200, 900}));
  return movies;
}

std::unique_ptr<wren::OverlayMovie> Overlay(const std::shared_ptr<const swf::Movie>& movie) {
  auto show = std::make_unique<wren::OverlayMovie>();
  show->player = std::make_unique<swf::MoviePlayer>(
      movie, wren::DrawControlFor(*movie, wren::PlayerMemory(), show->cancel.get()));
  return show;
}

bool Drawn(wren::FrameWorker& worker) {
  return WaitForSingleObject(worker.done(), 20000) == WAIT_OBJECT_0 && !worker.failed();
}

}  // namespace

TEST_CASE("frames taken now and then, copied from the canvas while the next is asked for, are each the frame drawn "
          "whole") {
  const bool take_on[] = {true, false, true, true, false, false, true, false, false, false, true, true};
  int movies = 0;
  for (const std::vector<uint8_t>& bytes : Movies()) {
    std::shared_ptr<const swf::Movie> movie = wren::ReadPlayableMovie(bytes.data(), bytes.size(), wren::PlayerMemory());
    swf::MoviePlayer whole(movie);
    wren::FrameWorker worker(Overlay(movie));
    const int frames = std::min(whole.frame_count() + 4, 64);  // past the loop back to the first frame of short ones
    swf::Canvas picture, full;
    auto place = [&](int f) {
      const SIZE size = f < frames / 2 ? SIZE{240, 180} : SIZE{300, 200};  // halfway, as after a display change
      swf::View view = swf::FitView(movie->info.frame, size.cx, size.cy);
      view.quality = swf::Quality::High;
      return std::make_pair(size, view);
    };
    worker.RequestIfIdle(0, place(0).first, place(0).second);
    REQUIRE(Drawn(worker));
    for (int f = 0; f < frames; ++f) {
      const auto [size, view] = place(f);
      const auto [next_size, next_view] = place(f + 1);
      const bool take = f == 0 || f == frames / 2 || take_on[size_t(f) % (sizeof take_on / sizeof take_on[0])];
      if (take) {
        wren::FrameWorker::Taken frame = worker.TakeReady();
        REQUIRE(frame.changes() && frame.canvas());
        const wren::FramePatch& changes = *frame.changes();
        // The next frame is asked for before the copy, as the overlay thread does:
        // it must wait for the release, whatever the pause gives it time for.
        worker.RequestIfIdle(f + 1, next_size, next_view);
        Sleep(2);
        REQUIRE(changes.width == size.cx && changes.height == size.cy);
        if (picture.width != size.cx || picture.height != size.cy) {
          CHECK(changes.covers_all());  // the first frame in a size names all of it
          picture = swf::Canvas(size.cx, size.cy);
        }
        for (size_t i = 0; i < changes.rects.size(); ++i) changes.CopyRect(i, *frame.canvas(), picture.pixels.data());
        CHECK_EQ(WaitForSingleObject(worker.done(), 0), DWORD(WAIT_TIMEOUT));  // nothing drawn under the copy
        frame.Release();

        full = swf::Canvas(size.cx, size.cy);
        REQUIRE(whole.Render(full, view, true));
        long differ = 0;
        for (size_t i = 0; i < full.pixels.size(); ++i) differ += picture.pixels[i] != full.pixels[i];
        if (differ) {
          testkit::fail(__FILE__, __LINE__, "movie " + std::to_string(movies + 1) + " frame " + std::to_string(f + 1) +
                                                ": " + std::to_string(differ) + " pixels differ from the frame drawn whole");
          break;
        }
      } else {
        worker.RequestIfIdle(f + 1, next_size, next_view);  // this frame is never shown
      }
      REQUIRE(Drawn(worker));
      whole.NextFrame();
    }
    ++movies;
  }
  testkit::note(std::to_string(movies) + " movies");
}

TEST_CASE("a worker stopped anywhere in a frame gives back its canvas and movie, and its thread ends") {
  std::vector<uint8_t> bytes = Movies().front();
  const size_t used_before = wren::PlayerMemory().used();
  const int threads_before = ThreadsOfThisProcess();
  const SIZE size{1440, 1080};  // a frame of the overlay's size: seconds' worth of copies and draws
  // Where the stop comes: 0-2 while the next frame is drawn (after a wait of 0, 2 or
  // 5 ms), 3-5 right after the release of a frame while the drawing thread waited
  // for it (after 0, 2 or 4 ms), as when the play loop ends holding a frame, 6 before
  // any frame was taken, 7 while the first frame is drawn.
  for (int point = 0; point < 8; ++point) {
    [&] {
      std::shared_ptr<const swf::Movie> movie =
          wren::ReadPlayableMovie(bytes.data(), bytes.size(), wren::PlayerMemory());
      swf::View view = swf::FitView(movie->info.frame, size.cx, size.cy);
      wren::FrameWorker worker(Overlay(movie));
      movie.reset();  // the worker's alone now
      worker.RequestIfIdle(0, size, view);
      if (point == 7) return;
      REQUIRE(Drawn(worker));
      if (point == 6) return;
      wren::FrameWorker::Taken frame = worker.TakeReady();
      REQUIRE(frame.changes());
      worker.RequestIfIdle(1, size, view);
      if (point >= 3) {
        Sleep(DWORD(2 * (point - 3)));
        return;  // the frame goes before its worker
      }
      frame.Release();
      Sleep(DWORD(point == 0 ? 0 : point == 1 ? 2 : 5));
    }();
    const bool back = WaitUntil([&] { return wren::PlayerMemory().used() == used_before; }, 5000);
    if (!CHECK(back))
      testkit::note("stop point " + std::to_string(point) + ": " +
                    std::to_string(wren::PlayerMemory().used() - used_before) + " bytes still held");
  }
  CHECK(WaitUntil([&] { return ThreadsOfThisProcess() <= threads_before; }, 5000));
}
