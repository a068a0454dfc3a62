// The playhead against a clock: frames at the movie's rate, looping or stopping at
// the end, long stalls caught up at once, stop, play and goto.
#include <memory>

#include "moviecontrol/playhead.h"
#include "testkit.h"

using namespace moviecontrol;

namespace {

// `frames` empty frames at `fps`.
std::shared_ptr<const swf::Movie> Frames(int frames, double fps) {
  auto m = std::make_shared<swf::Movie>();
  m->info.frame = swf::Rect{0, 2000, 0, 2000};
  m->info.frame_rate = uint16_t(fps * 256);
  m->info.frame_count = uint16_t(frames);
  for (int i = 0; i < frames; ++i) m->tags.push_back(swf::ShowFrame{});
  return m;
}

constexpr int64_t kMs = 1000;

}  // namespace

TEST_CASE("a playing movie moves on at its frame rate and loops") {
  Playhead p(Frames(5, 10));
  CHECK(!p.playing());
  CHECK(!p.Advance(10000 * kMs));  // stopped: nothing moves
  p.Play(1000 * kMs);
  CHECK(!p.Advance(1099 * kMs));
  CHECK_EQ(p.frame(), 0);
  CHECK(p.Advance(1100 * kMs));
  CHECK_EQ(p.frame(), 1);
  CHECK(!p.Advance(1150 * kMs));
  CHECK(p.Advance(1430 * kMs));  // several frames due at once
  CHECK_EQ(p.frame(), 4);
  CHECK(p.Advance(1500 * kMs));
  CHECK_EQ(p.frame(), 0);  // looped
  CHECK_EQ(p.interval_us(), 100 * kMs);
}

TEST_CASE("a movie that does not loop stops at its last frame and plays again from the first") {
  Playhead p(Frames(5, 10));
  p.set_loop(false);
  p.Play(0);
  CHECK(p.Advance(2000 * kMs));
  CHECK_EQ(p.frame(), 4);
  CHECK(!p.playing());
  p.Play(3000 * kMs);
  CHECK_EQ(p.frame(), 0);
  CHECK(p.playing());
}

TEST_CASE("a long stall is caught up at once, on the frame the clock says") {
  Playhead p(Frames(7, 30));
  p.Play(0);
  const int64_t hour = 3600LL * 1000 * kMs;
  CHECK(p.Advance(hour + 50 * kMs));
  CHECK_EQ(p.frame(), int((hour / 1000 * 30 / 1000 + 1) % 7));  // 108001 frames due
}

TEST_CASE("stop, goto and play go on from the frame they leave") {
  Playhead p(Frames(10, 10));
  p.Play(0);
  p.Advance(300 * kMs);
  CHECK_EQ(p.frame(), 3);
  p.Stop();
  CHECK(!p.Advance(900 * kMs));
  CHECK_EQ(p.frame(), 3);
  p.GotoFrame(7, 1000 * kMs);
  CHECK_EQ(p.frame(), 7);
  p.GotoFrame(99, 1000 * kMs);
  CHECK_EQ(p.frame(), 9);
  p.GotoFrame(-5, 1000 * kMs);
  CHECK_EQ(p.frame(), 0);
  p.Play(2000 * kMs);
  CHECK(!p.Advance(2050 * kMs));
  CHECK(p.Advance(2100 * kMs));
  CHECK_EQ(p.frame(), 1);
  CHECK(!p.Advance(1000 * kMs));  // the clock went back: counted again from there
  CHECK(p.Advance(1100 * kMs));
  CHECK_EQ(p.frame(), 2);
}

TEST_CASE("frame rates are held between 1 and 120 per second") {
  CHECK_EQ(Playhead(Frames(3, 0)).fps(), kMinFps);
  CHECK_EQ(Playhead(Frames(3, 250)).fps(), kMaxFps);
  CHECK_EQ(Playhead(Frames(3, 24)).fps(), 24.0);
  CHECK_EQ(Playhead(nullptr).frame_count(), 1);
}
