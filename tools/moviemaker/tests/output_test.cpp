// What moviemaker writes: the same bytes on every run, and movies that parse, play
// and carry the headers the overlay and the About window expect.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>  // getpid: runs of several build folders must not share a folder

#include "effects.h"
#include "swf/reader.h"
#include "swf/render.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string g_maker = MOVIEMAKER_PATH;

// A file that cannot be opened gives an empty vector, not an error, because the iterators are at
// their end at once.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the maker into a fresh folder; returns that folder.
fs::path Make(const std::string& name) {
  // Process 4321 with name "a" gets "moviemaker_test_4321_a" in the system's temporary folder.
  fs::path dir = fs::temp_directory_path() / ("moviemaker_test_" + std::to_string(getpid()) + "_" + name);
  // Process ids are reused, so a folder left by an earlier run may be in the way; its files would
  // be mistaken for this run's output.
  fs::remove_all(dir);
  // The quotes keep a path with spaces together as one argument of the shell command.
  std::string command = "\"" + g_maker + "\" \"" + dir.string() + "\"";
  REQUIRE_EQ(std::system(command.c_str()), 0);
  return dir;
}

// One run's output, shared by the header checks and removed at exit.
struct Checked {
  // The initialiser runs the maker, so creating a Checked is what produces the output.
  fs::path dir = Make("check");
  ~Checked() {
    // With an error code remove_all reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// The first call runs the maker; later calls reuse its folder, so the header checks do not pay for
// a run each.
const fs::path& Output() {
  static const Checked checked;
  return checked.dir;
}

swf::Movie Load(const char* file) {
  std::vector<uint8_t> bytes = ReadAll(Output() / file);
  return swf::ParseMovie(bytes.data(), bytes.size());
}

// The largest alpha of one rendered frame, at a tenth of the stage's size.
int MaxAlpha(const std::shared_ptr<const swf::Movie>& movie, int frame) {
  // `frame` counts from 0 here, unlike the golden frames, which count from 1.
  swf::MoviePlayer player(movie);
  player.Seek(frame);
  // The stage is measured in twips, 20 to a pixel, so dividing by 200 gives a tenth of the pixel
  // size: 16000 x 12000 becomes 80 x 60.
  int w = movie->info.frame.width() / 200, h = movie->info.frame.height() / 200;
  swf::Canvas canvas(w, h);
  player.Render(canvas, swf::FitView(movie->info.frame, w, h), true);
  uint32_t top = 0;
  // Alpha is the top byte of a packed pixel.
  for (uint32_t p : canvas.pixels) top = std::max(top, p >> 24);
  return int(top);
}

}  // namespace

TEST_CASE("two runs write the same files, byte for byte") {
  fs::path a = Make("a"), b = Make("b");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(a)) names.insert(e.path().filename().string());
  std::set<std::string> expected;
  for (const mm::MovieRow& row : mm::Movies()) expected.insert(row.file);
  // Comparing whole sets catches a file that is missing as well as one that is not in the table.
  CHECK(names == expected);
  for (const std::string& name : names) {
    if (ReadAll(a / name) != ReadAll(b / name)) testkit::fail(__FILE__, __LINE__, name + " differs between runs");
  }
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST_CASE("effect movies: 800 x 600, at least 24 fps, a few seconds, one ShowFrame per frame") {
  for (const mm::MovieRow& row : mm::Movies()) {
    if (std::string(row.file) == "banner.swf") continue;
    swf::Movie m = Load(row.file.c_str());
    testkit::note(std::string(row.file) + ": " + std::to_string(m.info.frame_count) + " frames, " +
                  std::to_string(fs::file_size(Output() / row.file)) + " bytes");
    // 800 and 600 pixels at 20 twips each.
    CHECK_EQ(m.info.frame, (swf::Rect{0, 16000, 0, 12000}));
    // The rate is 8.8 fixed point, and the shift binds tighter than the comparison: the limit is
    // 24 * 256 = 6144.
    CHECK(m.info.frame_rate >= 24 << 8);
    CHECK(m.info.version >= 8);
    // At 24 frames per second this is 3 to 10 seconds.
    CHECK(m.info.frame_count >= 72 && m.info.frame_count <= 240);
    // Counts the movie's own ShowFrame tags; those of a sprite sit inside its DefineSprite and are
    // not reached.
    size_t frames = std::count_if(m.tags.begin(), m.tags.end(),
                                  [](const swf::Tag& t) { return std::holds_alternative<swf::ShowFrame>(t); });
    CHECK_EQ(frames, size_t(m.info.frame_count));
  }
}

TEST_CASE("effect movies fade in and out over a transparent stage") {
  for (const mm::MovieRow& row : mm::Movies()) {
    if (std::string(row.file) == "banner.swf") continue;
    auto m = std::make_shared<const swf::Movie>(Load(row.file.c_str()));
    int last = m->info.frame_count - 1;
    int first_alpha = MaxAlpha(m, 0), middle_alpha = MaxAlpha(m, last / 2), last_alpha = MaxAlpha(m, last);
    // The ends may keep up to a quarter of full alpha (64 of 255), so they need not be empty,
    // while the middle must have a pixel that is at least nearly four fifths opaque.
    if (first_alpha > 64 || last_alpha > 64 || middle_alpha < 200)
      testkit::fail(__FILE__, __LINE__,
                    std::string(row.file) + ": alpha first/middle/last " + std::to_string(first_alpha) + "/" +
                        std::to_string(middle_alpha) + "/" + std::to_string(last_alpha));
  }
}

TEST_CASE("banner: version 6, 468 x 60, 24 fps, 349 frames, white") {
  swf::Movie m = Load("banner.swf");
  CHECK_EQ(int(m.info.version), 6);
  // 468 x 60 pixels in twips: 468 * 20 = 9360 and 60 * 20 = 1200.
  CHECK_EQ(m.info.frame, (swf::Rect{0, 9360, 0, 1200}));
  CHECK_EQ(m.info.frame_rate, uint16_t(24 << 8));
  CHECK_EQ(m.info.frame_count, uint16_t(349));
  auto background = std::find_if(m.tags.begin(), m.tags.end(), [](const swf::Tag& t) {
    return std::holds_alternative<swf::SetBackgroundColor>(t);
  });
  // The iterator is dereferenced next, so a movie without the tag has to stop here.
  REQUIRE(background != m.tags.end());
  CHECK(std::get<swf::SetBackgroundColor>(*background).color == (swf::Rgba{255, 255, 255, 255}));
}
