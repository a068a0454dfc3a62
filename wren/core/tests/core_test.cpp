// The player's portable part: movies read under its budget, and refused with their
// figures when they do not fit; the stage a movie must have; paths as error
// descriptions show them.
#include <chrono>
#include <thread>

#include "swf/reader.h"
#include "swf/writer.h"
#include "testkit.h"
#include "wren/budget.h"
#include "wren/crafted.h"
#include "wren/movie_load.h"
#include "wren/paths.h"

using wren::Refusal;

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}

// The refusal of reading `file`, or none.
std::optional<Refusal> RefusalOf(const std::vector<uint8_t>& file, swf::MemoryPool& pool) {
  try {
    wren::ReadPlayableMovie(file.data(), file.size(), pool);
  } catch (const Refusal& r) {
    return r;
  }
  return std::nullopt;
}

std::vector<uint8_t> MovieWithStage(swf::Rect stage) {
  swf::Movie movie;
  movie.info.version = 10;
  movie.info.frame = stage;
  movie.tags.push_back(swf::ShowFrame{});
  return swf::WriteMovie(movie);
}

}  // namespace

TEST_CASE("the budget holds two movies at their limits, and a frame at its largest") {
  CHECK(wren::kPlayerBudget >= 2 * (wren::kMovieDataLimit + wren::kFramesLimit));
  CHECK(wren::kPlayerBudget <= 256 * wren::kMegabyte);
  CHECK_EQ(wren::PlayerMemory().limit(), wren::kPlayerBudget);
  CHECK(&wren::PlayerMemory() == &wren::PlayerMemory());
  CHECK(wren::kMaxFramePixels >= size_t(1920) * 1080);  // a full HD work area is never made smaller
  CHECK(wren::kMaxFramePixels >= size_t(3840) * 2160);  // nor a 4K one
  CHECK(wren::kMaxFramePixels * wren::kBytesPerFramePixel + wren::kTileBufferBytes <= wren::kFramesLimit);
}

TEST_CASE("hostile movies: refused with their figures, or played at little cost; the pool gets all back") {
  swf::MemoryPool pool(wren::kPlayerBudget);

  // A few KB that would take far more than one movie's share once read.
  const std::vector<uint8_t> edges = wren::crafted::ManyEdgeShape(1000000);
  testkit::note("a million edges: " + std::to_string(edges.size()) + " bytes");
  CHECK(edges.size() < 16 * 1024);
  std::optional<Refusal> r = RefusalOf(edges, pool);
  REQUIRE(r.has_value());
  CHECK(r->kind() == Refusal::Kind::TooLarge);
  CHECK(Contains(r->reason(), L"too large to play"));
  CHECK(Contains(r->reason(), L"48 MB"));
  testkit::note(Narrow(r->reason()));
  CHECK_EQ(pool.used(), size_t(0));

  // Fewer edges fit once read, but drawing them would not.
  r = RefusalOf(wren::crafted::ManyEdgeShape(200000), pool);
  REQUIRE(r.has_value());
  CHECK(r->kind() == Refusal::Kind::TooComplex);
  CHECK(Contains(r->reason(), L"too complex to play"));
  testkit::note(Narrow(r->reason()));
  CHECK_EQ(pool.used(), size_t(0));

  // 250 MB of a tag the player does not use: read past, never held.
  const std::vector<uint8_t> bomb = wren::crafted::UnknownTagBomb(250u << 20);
  swf::MemoryPool fresh(wren::kPlayerBudget);
  testkit::note("the unknown-tag bomb: " + std::to_string(bomb.size()) + " bytes");
  {
    std::shared_ptr<const swf::Movie> movie = wren::ReadPlayableMovie(bomb.data(), bomb.size(), fresh);
    CHECK_EQ(movie->tags.size(), size_t(5));
    CHECK(fresh.used() < wren::kMegabyte);
    testkit::note("held once read: " + std::to_string(fresh.used()) + " bytes, at most while reading " +
                  swf::Megabytes(fresh.peak()));
    CHECK(fresh.peak() < 2 * wren::kMegabyte);

    // Played with the player's control: what drawing keeps comes from the same pool.
    std::atomic<bool> cancel{false};
    swf::MoviePlayer player(movie, wren::DrawControlFor(*movie, fresh, &cancel));
    swf::Canvas canvas(200, 150);
    CHECK(player.Render(canvas, swf::FitView(movie->info.frame, 200, 150), true));
    CHECK(fresh.used() > swf::RasterBytes(200, 150));
  }
  CHECK_EQ(fresh.used(), size_t(0));

  // Damaged: the library's reason in the words.
  std::vector<uint8_t> cut = wren::crafted::SlowFrames(1000, 2);
  cut.resize(cut.size() / 2);
  r = RefusalOf(cut, pool);
  REQUIRE(r.has_value());
  CHECK(r->kind() == Refusal::Kind::Damaged);
  CHECK(Contains(r->reason(), L"damaged"));
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("a movie read while the pool is full waits for memory given back, else is refused with the figures") {
  const std::vector<uint8_t> file = wren::crafted::SlowFrames(20000, 2);  // a few MB once read
  swf::MemoryPool pool(8 * wren::kMegabyte);
  swf::MemoryHold other(&pool);
  REQUIRE(other.TryResize(7 * wren::kMegabyte));
  std::optional<Refusal> r = RefusalOf(file, pool);
  REQUIRE(r.has_value());
  CHECK(r->kind() == Refusal::Kind::TooLarge);
  CHECK(Contains(r->reason(), L"too large to play now"));
  CHECK(Contains(r->reason(), L"of the 8 MB the player shares"));
  testkit::note(Narrow(r->reason()));

  // The other movie was told to stop and gives its memory back soon.
  pool.BeginGivingBack();
  std::thread stopping([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    other.Release();
    pool.EndGivingBack();
  });
  CHECK(!RefusalOf(file, pool).has_value());
  stopping.join();
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("a stage without a width or a height is no stage, for reading the size and for playing alike") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const struct {
    swf::Rect stage;
    bool readable;
  } cases[] = {
      {{0, 11000, 0, 8000}, true},
      {{-200, 10800, -100, 7900}, true},
      {{0, 1, 0, 1}, true},
      {{0, (1 << 30) - 1, 0, (1 << 30) - 1}, true},
      {{0, 0, 0, 0}, false},
      {{0, 11000, 0, 0}, false},
      {{0, 0, 0, 8000}, false},
      {{100, 0, 0, 8000}, false},                      // a minimum past its maximum
      {{(1 << 30) - 1, -(1 << 30), (1 << 30) - 1, -(1 << 30)}, false},  // -2147483647 each way
  };
  for (const auto& c : cases) {
    const std::optional<std::wstring> fault = wren::StageFault(c.stage);
    CHECK_EQ(!fault.has_value(), c.readable);
    std::optional<Refusal> r = RefusalOf(MovieWithStage(c.stage), pool);
    CHECK_EQ(!r.has_value(), c.readable);
    if (!c.readable && r) {
      CHECK(r->kind() == Refusal::Kind::NoStage);
      CHECK(r->reason() == *fault);
      CHECK(Contains(r->reason(), L"stage has no size (" + std::to_wstring(c.stage.width()) + L" x "));
    }
  }
}

TEST_CASE("paths in descriptions: whole when short, shortened in the middle when long, a NUL shown") {
  CHECK(wren::QuotedPath(L"C:\\fx\\A.dll") == L"\"C:\\fx\\A.dll\"");
  CHECK(wren::QuotedPath(L"") == L"\"\"");
  CHECK(wren::QuotedPath(std::wstring(L"C:\\a\0b.swf", 10)) == L"\"C:\\a\u2400b.swf\"");

  const std::wstring exact(wren::kMaxShownPathChars, L'x');
  CHECK(wren::QuotedPath(exact) == L"\"" + exact + L"\"");

  const std::wstring head = L"C:\\" + std::wstring(200, L'h'), tail = std::wstring(31994, L't') + L"\\end.swf";
  const std::wstring shown = wren::QuotedPath(head + tail);
  CHECK(shown.size() < 300);
  CHECK(Contains(shown, L"\"C:\\hhh"));
  CHECK(Contains(shown, L"\u2026"));
  CHECK(Contains(shown, L"ttt\\end.swf\" (a path of " + std::to_wstring(head.size() + tail.size()) +
                            L" characters, shortened)"));

  // A character of two UTF-16 units is never cut in half at either end.
  std::wstring pair = std::wstring(99, L'a') + wchar_t(0xD83D) + wchar_t(0xDE00) + std::wstring(300, L'b') +
                      wchar_t(0xD83D) + wchar_t(0xDE00) + std::wstring(99, L'c');
  const std::wstring cut = wren::QuotedPath(pair);
  const size_t ellipsis = cut.find(L'\u2026');
  REQUIRE(ellipsis != std::wstring::npos);
  CHECK(cut[ellipsis - 1] == L'a');
  CHECK(cut[ellipsis + 1] == L'c');  // the pair that the cut would halve goes whole

  // A long path with a NUL: both.
  std::wstring both = std::wstring(150, L'n') + L'\0' + std::wstring(150, L'm');
  const std::wstring shown_both = wren::QuotedPath(both);
  CHECK(!Contains(shown_both, std::wstring(1, L'\0')));
  CHECK(Contains(shown_both, L"shortened"));
}
