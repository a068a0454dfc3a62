/*
 * Turns clock readings into frame steps: Advance plays the frames due since the origin less those
 * already taken; Play and GotoFrame restart that count.
 */
#include "moviecontrol/playhead.h"

#include <algorithm>

namespace moviecontrol {

Playhead::Playhead(std::shared_ptr<const swf::Movie> movie)
    : player_(movie), fps_(std::clamp(player_.movie().info.fps(), kMinFps, kMaxFps)) {}

void Playhead::Play(int64_t now_us) {
  if (!loop_ && frame() == frame_count() - 1 && frame_count() > 1) player_.Rewind();
  playing_ = true;
  Restart(now_us);
}

void Playhead::GotoFrame(int frame, int64_t now_us) {
  player_.Seek(frame);
  Restart(now_us);
}

bool Playhead::Advance(int64_t now_us) {
  if (!playing_) return false;
  if (now_us < origin_us_) {  // the clock went back: start counting again
    Restart(now_us);
    return false;
  }
  // Counted from the origin, not from the last call, so fractions are not lost: at 24 fps, 100000
  // us makes 2 frames due and 125000 us makes 3.
  const int64_t due = int64_t(double(now_us - origin_us_) * fps_ / 1e6);
  int64_t steps = due - advanced_;
  if (steps <= 0) return false;
  advanced_ = due;

  const int count = frame_count();
  if (!loop_) {
    const int64_t left = count - 1 - frame();
    if (steps >= left) {
      steps = left;
      playing_ = false;
    }
  } else if (steps > count) {
    // With 10 frames, 37 steps become 17, and both end 7 frames on.
    steps = count + steps % count;  // the same frame as all of them, in at most two rounds
  }
  for (int64_t i = 0; i < steps; ++i) player_.NextFrame();
  return steps > 0;
}

}  // namespace moviecontrol
