/*
 * Parses a movie under a per-movie limit and a shared pool, and turns failures into a Refusal
 * whose text can be shown. ReadPlayableMovie parses first, then checks the stage, then whether
 * drawing fits beside the parsed data. DrawControlFor later gives the shape cache what the same
 * limit leaves over, and RefusalOf words limit errors for both reading and drawing.
 */
#include "wren/movie_load.h"

#include <algorithm>
#include <new>

#include "swf/reader.h"
#include "wren/budget.h"

namespace wren {
namespace {

// Widens char by char without decoding, which is right for ASCII only.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::wstring Megabytes(size_t bytes) { return Wide(swf::Megabytes(bytes)); }

std::optional<std::wstring> StageFault(const swf::Rect& stage) {
  if (stage.width() > 0 && stage.height() > 0) return std::nullopt;
  return L"the movie's stage has no size (" + std::to_wstring(stage.width()) + L" x " +
         std::to_wstring(stage.height()) + L" twips)";
}

Refusal RefusalOf(const swf::LimitError& e) {
  // A data limit that is not shared is the movie's own, so the text names only that limit. The
  // other errors below report what was needed and what was free, and say "now" because the free
  // part depends on what other movies hold.
  if (e.kind() == swf::LimitError::Kind::Data && !e.shared())
    return Refusal(Refusal::Kind::TooLarge, L"the movie is too large to play: once read it takes more than " +
                                                Megabytes(e.limit()) + L", the most the player gives one movie");
  const std::wstring what = e.kind() == swf::LimitError::Kind::Data ? L"reading it" : L"drawing it";
  return Refusal(e.kind() == swf::LimitError::Kind::Data ? Refusal::Kind::TooLarge : Refusal::Kind::TooComplex,
                 std::wstring(e.kind() == swf::LimitError::Kind::Data ? L"the movie is too large to play now: "
                                                                      : L"the movie is too complex to play now: ") +
                     what + L" needs " + Megabytes(e.needed()) + L" more, and only " + Megabytes(e.available()) +
                     L" of the " + Megabytes(e.limit()) + L" the player shares among its movies are free");
}

std::shared_ptr<const swf::Movie> ReadPlayableMovie(const uint8_t* data, size_t size, swf::MemoryPool& pool) {
  swf::ParseOptions options;
  // max_bytes bounds this movie alone, while the pool is shared, so parsing can fail on either;
  // RefusalOf tells the two apart.
  options.max_bytes = kMovieDataLimit;
  options.pool = &pool;
  options.wait_ms = kGiveBackWaitMs;
  options.keep_unknown_bodies = false;
  std::shared_ptr<const swf::Movie> movie;
  try {
    movie = std::make_shared<const swf::Movie>(swf::ParseMovie(data, size, options));
  } catch (const swf::LimitError& e) {
    throw RefusalOf(e);
  } catch (const swf::Error& e) {
    const std::string what = e.what();
    throw Refusal(Refusal::Kind::Damaged,
                  L"the file is damaged or is not a Flash movie (" + std::wstring(what.begin(), what.end()) + L")");
  }
  // Checked before the movie is handed out because callers divide by the stage's sides: SizeFor
  // does so when only one side of the picture is given.
  if (std::optional<std::wstring> fault = StageFault(movie->info.frame)) throw Refusal(Refusal::Kind::NoStage, *fault);
  // What drawing it takes at the least, with what it holds once read.
  const size_t parsed = movie->memory ? movie->memory->bytes() : 0;
  const size_t drawing = swf::DrawingBytes(*movie);
  // The min keeps the unsigned subtraction from wrapping when the parsed size exceeds the limit;
  // nothing is then left for drawing. With a limit of 100 and 30 parsed, drawing may take 70 but
  // not 71.
  if (drawing > kMovieDataLimit - std::min(parsed, kMovieDataLimit))
    throw Refusal(Refusal::Kind::TooComplex, L"the movie is too complex to play: drawing it takes " +
                                                 Megabytes(drawing) + L" beside the " + Megabytes(parsed) +
                                                 L" it takes once read, and the player gives one movie " +
                                                 Megabytes(kMovieDataLimit) + L" for both");
  return movie;
}

swf::DrawControl DrawControlFor(const swf::Movie& movie, swf::MemoryPool& pool, const std::atomic<bool>* cancel) {
  // A movie without a memory record counts as holding nothing, as in ReadPlayableMovie.
  const size_t parsed = movie.memory ? movie.memory->bytes() : 0;
  swf::DrawControl control;
  control.pool = &pool;
  control.wait_ms = kGiveBackWaitMs;
  control.cancel = cancel;
  // Capping the parsed size one below the limit leaves the cache at least 1 byte, where the check
  // in ReadPlayableMovie may go down to 0.
  control.cache_bytes = kMovieDataLimit - std::min(parsed, kMovieDataLimit - 1);
  return control;
}

}  // namespace wren
