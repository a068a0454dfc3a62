// Stopping a frame part way: drawing code polls a flag every so many steps (edges,
// records, lines) and throws DrawCancelled once it is set; MoviePlayer::Render
// catches it and returns false.
#pragma once

#include <atomic>

namespace swf {

struct DrawCancelled {};

class CancelPoll {
 public:
  explicit CancelPoll(const std::atomic<bool>* flag = nullptr, unsigned every = 4096) : flag_(flag), every_(every) {}

  // `steps` steps of work; every `every` steps the flag is looked at.
  void Tick(unsigned steps = 1) {
    if (flag_ && (count_ += steps) >= every_) {
      count_ = 0;
      Check();
    }
  }
  void Check() const {
    if (flag_ && flag_->load(std::memory_order_relaxed)) throw DrawCancelled{};
  }

 private:
  const std::atomic<bool>* flag_;
  unsigned every_;
  unsigned count_ = 0;
};

}  // namespace swf
