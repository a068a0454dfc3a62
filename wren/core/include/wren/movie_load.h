// Reading a movie the way the player plays it: under the player's budget, without
// the bodies of tags it does not use, and refused with a reason in words when it
// cannot be played (damaged, too large, too complex, no stage).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "swf/memory.h"
#include "swf/render.h"
#include "swf/types.h"

namespace wren {

class Refusal : public std::exception {
 public:
  enum class Kind { Damaged, NoStage, TooLarge, TooComplex };
  Refusal(Kind kind, std::wstring reason) : kind_(kind), reason_(std::move(reason)) {}
  Kind kind() const { return kind_; }
  // Why, in words that follow "Cannot read the movie "...": ", without a full stop.
  const std::wstring& reason() const { return reason_; }
  const char* what() const noexcept override { return "the movie cannot be played"; }

 private:
  Kind kind_;
  std::wstring reason_;
};

// What is wrong with a stage, if anything: one without a width or a height (empty,
// or negative: a minimum past its maximum) cannot be shown or sized.
std::optional<std::wstring> StageFault(const swf::Rect& stage);

// The movie in `data`, parsed as the player plays it, with what it holds taken from
// `pool`. Throws Refusal.
std::shared_ptr<const swf::Movie> ReadPlayableMovie(const uint8_t* data, size_t size, swf::MemoryPool& pool);

// How the player draws `movie`: from `pool`, its built shapes within what the
// movie's data may still take, stopping once `cancel` is set.
swf::DrawControl DrawControlFor(const swf::Movie& movie, swf::MemoryPool& pool, const std::atomic<bool>* cancel);

// The reason for a LimitError met while reading or drawing a movie.
Refusal RefusalOf(const swf::LimitError& e);

// "12 MB" as a wide string.
std::wstring Megabytes(size_t bytes);

}  // namespace wren
