// Memory that several movies share in one process: a pool with a limit, from which
// reading and drawing take what they keep before they allocate it, and to which they
// give it back when they let go of it. A take that does not fit fails with a
// LimitError that says how much was asked, how much was free and what the limit is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "swf/error.h"

namespace swf {

class MemoryPool {
 public:
  explicit MemoryPool(size_t limit) : limit_(limit) {}
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  size_t limit() const { return limit_; }
  size_t used() const;
  size_t peak() const;  // the most ever used at once

  // Takes `bytes` when they fit. When they do not and some holder is giving its
  // memory back (BeginGivingBack), waits for it up to `wait_ms`, or until `cancel`
  // is set. False when they still do not fit; nothing is taken then.
  bool Take(size_t bytes, int wait_ms = 0, const std::atomic<bool>* cancel = nullptr);
  void Give(size_t bytes);

  // A holder that was told to stop and will give back what it holds soon (a movie
  // replaced while it draws). Takes that do not fit wait for such holders.
  void BeginGivingBack();
  void EndGivingBack();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  const size_t limit_;
  size_t used_ = 0, peak_ = 0;
  int giving_back_ = 0;
};

// What a take could not get.
class LimitError : public Error {
 public:
  enum class Kind { Data, Drawing };  // the movie's parsed form; what drawing it keeps
  LimitError(Kind kind, const std::string& what, size_t needed, size_t available, size_t limit, bool shared = false)
      : Error(what), kind_(kind), needed_(needed), available_(available), limit_(limit), shared_(shared) {}
  Kind kind() const { return kind_; }
  // The pool that all movies share was short (else the limit of one movie was met).
  bool shared() const { return shared_; }
  size_t needed() const { return needed_; }        // bytes asked for in all
  size_t available() const { return available_; }  // bytes that were there to give
  size_t limit() const { return limit_; }          // the limit that was met

 private:
  Kind kind_;
  size_t needed_, available_, limit_;
  bool shared_;
};

// Bytes held from a pool (or, without one, only counted), given back when the hold
// is resized down, released or destroyed. Movable, not copyable; one owner at a time.
class MemoryHold {
 public:
  MemoryHold() = default;
  explicit MemoryHold(MemoryPool* pool, int wait_ms = 0, const std::atomic<bool>* cancel = nullptr)
      : pool_(pool), wait_ms_(wait_ms), cancel_(cancel) {}
  MemoryHold(MemoryHold&& o) noexcept;
  MemoryHold& operator=(MemoryHold&& o) noexcept;
  MemoryHold(const MemoryHold&) = delete;
  MemoryHold& operator=(const MemoryHold&) = delete;
  ~MemoryHold() { Release(); }

  // Makes the hold `bytes` in all; false (the hold unchanged) when the pool cannot
  // give the difference.
  bool TryResize(size_t bytes);
  // The same, throwing LimitError of `kind` that names `what` when it cannot.
  void Resize(size_t bytes, LimitError::Kind kind, const char* what);
  void Release();

  size_t bytes() const { return bytes_; }
  MemoryPool* pool() const { return pool_; }

 private:
  MemoryPool* pool_ = nullptr;
  int wait_ms_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  size_t bytes_ = 0;
};

// "12.5 MB": a byte count for messages.
std::string Megabytes(size_t bytes);

}  // namespace swf
