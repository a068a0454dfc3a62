/*
 * Shares one byte limit among the holds of many threads. A hold takes only the difference when it
 * grows and gives it back when it shrinks, so its own count matches what it has from the pool. The
 * pool's counters change under one mutex, and a request that does not fit waits only while some
 * thread has announced that it is giving memory back.
 */
#include "swf/memory.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace swf {

size_t MemoryPool::used() const {
  std::lock_guard<std::mutex> hold(lock_);
  return used_;
}

size_t MemoryPool::peak() const {
  std::lock_guard<std::mutex> hold(lock_);
  return peak_;
}

bool MemoryPool::Take(size_t bytes, int wait_ms, const std::atomic<bool>* cancel) {
  if (bytes == 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms > 0 ? wait_ms : 0);
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    // Subtracting keeps a huge request from overflowing, as used_ + bytes could.
    if (bytes <= limit_ - used_) {
      used_ += bytes;
      if (used_ > peak_) peak_ = used_;
      return true;
    }
    // Only memory on its way back can make room; nothing else waits.
    if (giving_back_ == 0 || (cancel && cancel->load(std::memory_order_relaxed))) return false;
    const auto now = std::chrono::steady_clock::now();
    // With wait_ms of 0 or less the deadline has already come, so the call never sleeps.
    if (now >= deadline) return false;
    // In short steps, so that a cancel is seen without a notification of its own.
    changed_.wait_until(hold, std::min(deadline, now + std::chrono::milliseconds(10)));
  }
}

void MemoryPool::Give(size_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    used_ -= bytes <= used_ ? bytes : used_;
  }
  changed_.notify_all();
}

void MemoryPool::BeginGivingBack() {
  std::lock_guard<std::mutex> hold(lock_);
  ++giving_back_;
}

void MemoryPool::EndGivingBack() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (giving_back_ > 0) --giving_back_;
  }
  // Wakes the waiters so that they fail early once the count is 0.
  changed_.notify_all();
}

MemoryHold::MemoryHold(MemoryHold&& o) noexcept
    : pool_(o.pool_), wait_ms_(o.wait_ms_), cancel_(o.cancel_), bytes_(std::exchange(o.bytes_, 0)) {}

MemoryHold& MemoryHold::operator=(MemoryHold&& o) noexcept {
  if (this != &o) {
    // Must come before pool_ is replaced, since the old bytes belong to the old pool.
    Release();
    pool_ = o.pool_;
    wait_ms_ = o.wait_ms_;
    cancel_ = o.cancel_;
    bytes_ = std::exchange(o.bytes_, 0);
  }
  return *this;
}

bool MemoryHold::TryResize(size_t bytes) {
  if (bytes > bytes_) {
    // Growing from 3 MB to 5 MB asks for 2 MB; on refusal bytes_ stays at 3 MB.
    if (pool_ && !pool_->Take(bytes - bytes_, wait_ms_, cancel_)) return false;
  } else if (pool_) {
    pool_->Give(bytes_ - bytes);
  }
  bytes_ = bytes;
  return true;
}

void MemoryHold::Resize(size_t bytes, LimitError::Kind kind, const char* what) {
  if (TryResize(bytes)) return;
  // A refusal implies a pool, so pool_ is not null here.
  const size_t used = pool_->used(), limit = pool_->limit();
  const size_t free = used < limit ? limit - used : 0;
  throw LimitError(kind,
                   std::string(what) + " needs " + Megabytes(bytes - bytes_) + " more, and only " + Megabytes(free) +
                       " of the " + Megabytes(limit) + " shared by all movies are free",
                   bytes - bytes_, free, limit, true);
}

void MemoryHold::Release() {
  if (pool_ && bytes_) pool_->Give(bytes_);
  bytes_ = 0;
}

std::string Megabytes(size_t bytes) {
  char text[32];
  const double mb = double(bytes) / (1024.0 * 1024.0);
  // 12.4 gives "12 MB", 3.0 gives "3 MB" and 1.5 gives "1.5 MB".
  if (mb >= 10 || mb == double(uint64_t(mb)))
    std::snprintf(text, sizeof text, "%.0f MB", mb);
  else
    std::snprintf(text, sizeof text, "%.1f MB", mb);
  return text;
}

}  // namespace swf
