// The frame a movie shows while it plays: it follows the movie's frame rate on a
// clock the caller reads (microseconds), loops or stops at the last frame, and can
// be stopped, rewound and sent to a frame.
#pragma once

#include <cstdint>
#include <memory>

#include "swf/render.h"
#include "swf/types.h"

namespace moviecontrol {

// Frame rates are held to this range: a rate of 0 (which some movies state) plays
// as 1 frame per second, and no movie asks for more than a screen shows.
constexpr double kMinFps = 1.0, kMaxFps = 120.0;

class Playhead {
 public:
  // At the first frame, stopped.
  explicit Playhead(std::shared_ptr<const swf::Movie> movie);

  const swf::MoviePlayer& player() const { return player_; }
  int frame_count() const { return player_.frame_count(); }
  int frame() const { return player_.current_frame(); }
  bool playing() const { return playing_; }
  bool loop() const { return loop_; }
  void set_loop(bool loop) { loop_ = loop; }
  double fps() const { return fps_; }
  // The time between two frames.
  int64_t interval_us() const { return int64_t(1e6 / fps_); }

  // Plays on from the frame shown; a movie that does not loop and stands at its
  // last frame starts again from the first.
  void Play(int64_t now_us);
  void Stop() { playing_ = false; }
  // Sends the movie to `frame` (0-based, held to the movie's frames); playing or not,
  // it goes on from there.
  void GotoFrame(int frame, int64_t now_us);

  // Moves on to the frame due at `now_us`: true when it moved on (and so the
  // picture may have changed). A movie that does not loop stops at its last frame.
  bool Advance(int64_t now_us);

 private:
  void Restart(int64_t now_us) {
    origin_us_ = now_us;
    advanced_ = 0;
  }

  swf::MoviePlayer player_;
  double fps_;
  bool playing_ = false;
  bool loop_ = true;
  int64_t origin_us_ = 0;  // when the clock last started
  int64_t advanced_ = 0;   // frames moved on since then
};

}  // namespace moviecontrol
