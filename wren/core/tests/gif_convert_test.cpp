// Movies converted into animated GIFs, read back with giflib: the frames and their
// delays as the movie's frame rate gives them, the pictures as the renderer draws the
// same frames, the range and the cut, the picture's size within the budget, progress
// and cancel, and hostile movies refused before anything is written, with every byte
// taken from the pool given back.
#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "effects.h"
#include "swf/render.h"
#include "swf/writer.h"
#include "testkit.h"
#include "timeline.h"
#include "wren/budget.h"
#include "wren/crafted.h"
#include "wren/gif_convert.h"

using wren::ConvertToGif;
using wren::GifSettings;
using wren::Refusal;

namespace {

constexpr uint32_t kSky = 0x3366CC;

// A `width` x `height` stage over kSky with a red square that moves 5 pixels right
// each frame and a green bar that appears on every third: few colours, every frame
// different.
std::vector<uint8_t> MovingSquare(int frames, double fps, int width = 200, int height = 150) {
  mm::MovieMaker maker(width, height, frames, fps);
  maker.Background(mm::Rgb(kSky));
  mm::Drawing square, bar;
  square.Fill(mm::Path().Rect(0, 0, 30, 30), mm::Rgb(0xE02020));
  bar.Fill(mm::Path().Rect(0, 0, 60, 10), mm::Rgb(0x20C040));
  const uint16_t square_id = maker.Add(square), bar_id = maker.Add(bar);
  // Shown over frames 0 to frames - 1, counted from 0. The square starts at x = 10, stands at 155
  // in frame 29 and jumps back to 10 in frame 30, so its right edge never passes 185 on the
  // default 200 wide stage.
  maker.timeline().Show(1, square_id, 0, frames - 1, [](int f) {
    mm::Pose p;
    p.transform = mm::Place({10.0 + 5 * (f % 30), 20.0});
    return p;
  });
  // One span of a single frame for each third frame: 0, 3, 6 and so on. In the 1-based numbers the
  // tests use, those are frames 1, 4 and 7.
  for (int f = 0; f < frames; f += 3) maker.timeline().Show(2, bar_id, f, f, [](int) {
      mm::Pose p;
      p.transform = mm::Place({20.0, 100.0});
      return p;
    });
  return swf::WriteMovie(maker.Finish());
}

// A decoded GIF: each frame as shown, composited with the disposals, in 0xAARRGGBB
// with alpha 0 or 255.
struct Decoded {
  int width = 0, height = 0;
  // Rows of `width` pixels from the top, one whole screen for each image in the file, with its
  // delay at the same index in `delays`.
  std::vector<std::vector<uint32_t>> frames;
  // In hundredths of a second, the unit GIF stores.
  std::vector<int> delays;
  // Stays empty when the file has no global colour map.
  std::vector<uint32_t> palette;  // the global one, 0xRRGGBB
};

// A place in a byte vector it does not own; the vector has to outlive the giflib handle that reads
// through it.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// giflib's read callback. At the end of the bytes it returns fewer than asked, which giflib takes
// as a failed read, so a file cut short makes Decode return false. `at` never passes the size, so
// the subtraction cannot wrap.
int ReadBytes(GifFileType* gif, GifByteType* to, int n) {
  Reader& r = *static_cast<Reader*>(gif->UserData);
  const size_t take = std::min(size_t(n), r.bytes->size() - r.at);
  std::memcpy(to, r.bytes->data() + r.at, take);
  r.at += take;
  return int(take);
}

// Reads the whole file with giflib, then plays its images onto one screen, keeping a copy after
// each. Frames, delays and palette are appended, so `d` must come in fresh, and after a false
// return it may be partly filled.
bool Decode(const std::vector<uint8_t>& bytes, Decoded& d) {
  Reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  if (!gif) return false;
  // Closes the handle on each way out below, the early false returns included.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e;
      DGifCloseFile(g, &e);
    }
  } closer{gif};
  if (DGifSlurp(gif) != GIF_OK) return false;
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      d.palette.push_back(uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
    }
  // The screen starts wholly transparent. `saved` holds the picture from before an image that asks
  // for DISPOSE_PREVIOUS, and is filled only for such images.
  std::vector<uint32_t> screen(size_t(d.width) * size_t(d.height), 0), saved;
  int dispose = DISPOSAL_UNSPECIFIED;
  GifImageDesc last{};
  for (int i = 0; i < gif->ImageCount; ++i) {
    // An image's disposal takes effect once its time is over, so it is applied here, just before
    // the next image is drawn, and not before its own frame was stored.
    if (dispose == DISPOSE_BACKGROUND) {
      for (int y = last.Top; y < last.Top + last.Height; ++y)
        for (int x = last.Left; x < last.Left + last.Width; ++x) screen[size_t(y) * size_t(d.width) + size_t(x)] = 0;
    } else if (dispose == DISPOSE_PREVIOUS) {
      screen = saved;
    }
    GraphicsControlBlock gcb{};
    // An image without a graphics control block leaves `gcb` as it is set here. With the zero from
    // the initialiser, palette index 0 would be taken as transparent.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    // An image's own colour map goes before the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // Refused here so that the loops below never write outside the screen.
    if (!map || desc.Left + desc.Width > d.width || desc.Top + desc.Height > d.height) return false;
    // Has to come before the drawing: it is the picture to go back to when this image is disposed
    // of.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = screen;
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[size_t(y) * size_t(desc.Width) + size_t(x)];
        // Tested before the range of the index, so a transparent index may lie past the end of the
        // colour map. Skipped pixels keep what earlier images left there.
        if (index == gcb.TransparentColor) continue;
        if (index >= map->ColorCount) return false;
        const GifColorType& c = map->Colors[index];
        screen[size_t(desc.Top + y) * size_t(d.width) + size_t(desc.Left + x)] =
            0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
      }
    d.frames.push_back(screen);
    d.delays.push_back(gcb.DelayTime);
    dispose = gcb.DisposalMode;
    last = desc;
  }
  return true;
}

// What the renderer draws for frame `frame` (1-based) at `settings`' size and
// quality, as the GIF should show it: opaque over the movie's background, over
// `background`, or transparent where less than half covered (colours unpremultiplied).
std::vector<uint32_t> Expected(const std::vector<uint8_t>& file, int frame, int width, int height,
                               swf::Quality quality, bool transparent, const std::optional<uint32_t>& background) {
  // A pool of its own, so that drawing the reference leaves the count in the caller's pool alone.
  swf::MemoryPool pool(wren::kPlayerBudget);
  swf::MoviePlayer player(wren::ReadPlayableMovie(file.data(), file.size(), pool));
  player.Seek(frame - 1);
  swf::Canvas canvas(width, height);
  swf::View view = swf::FitView(player.movie().info.frame, width, height);
  view.quality = quality;
  // With a background of our own the frame is also drawn onto transparency, and the colour is put
  // under it below.
  const bool clear = transparent || background.has_value();
  player.Render(canvas, view, clear);
  for (uint32_t& p : canvas.pixels) {
    const uint32_t a = p >> 24;
    if (background && !transparent) {
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        // The drawn channels are already multiplied by alpha, so only the background is weighted,
        // rounded to nearest. A channel of 64 at alpha 128 over 224 gives 64 + (224 * 127 + 127) /
        // 255 = 64 + 112 = 176.
        const uint32_t c = (p >> shift & 0xFF) + ((*background >> shift & 0xFF) * (255 - a) + 127) / 255;
        out |= std::min(c, 255u) << shift;
      }
      p = out;
    } else if (clear) {
      // GIF pixels are either opaque or transparent: alpha 127 becomes 0 and 128 becomes opaque.
      if (a < 128) {
        p = 0;
      } else {
        // Alpha is divided out again, rounding down: a channel of 64 at alpha 128 becomes 64 * 255
        // / 128 = 127. The division cannot be by zero, as alpha is at least 128 here.
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
          out |= std::min((p >> shift & 0xFF) * 255 / a, 255u) << shift;
        p = out;
      }
    }
  }
  return canvas.pixels;
}

// Alpha is left out, so a palette entry without alpha bits can be compared with an opaque pixel.
int Distance(uint32_t a, uint32_t b) {  // the largest channel difference
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return most;
}

struct Conversion {
  wren::GifResult result;
  Decoded gif;
};

// Converts into memory, reads the result back and checks that what the converter reports agrees
// with the file. Exceptions from the converter pass through to the caller.
Conversion Convert(const std::vector<uint8_t>& file, const GifSettings& settings, swf::MemoryPool& pool,
                   wren::GifProgress* progress = nullptr) {
  gif::MemoryOutput out;
  Conversion c;
  c.result = ConvertToGif(file.data(), file.size(), settings, out, pool, progress);
  CHECK_EQ(c.result.bytes, uint64_t(out.bytes.size()));
  // Ends the test case, since the callers go on to compare the decoded frames.
  if (!CHECK(Decode(out.bytes, c.gif))) throw testkit::Abort{};
  CHECK_EQ(int(c.gif.frames.size()), c.result.frames);
  CHECK_EQ(c.gif.width, c.result.width);
  CHECK_EQ(c.gif.height, c.result.height);
  return c;
}

// Reasons are wide strings and notes are narrow ones; characters beyond ASCII become '?'.
std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}

}  // namespace

TEST_CASE("frames and delays follow the frame rate: short frames merged, the length kept, progress counted") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const struct {
    double fps;
    int frames;
    // The frames over the rate, to a hundredth of a second: 7 frames at 12 a second last 0.5833 s,
    // so 0.58.
    double seconds;  // the file's length
  } cases[] = {
      {24, 30, 1.25}, {12, 7, 0.58}, {60, 45, 0.75}, {100, 20, 0.2}, {120, 36, 0.3},
      {250, 30, 0.25},  // played at 120 frames a second at most, as the player plays it
      {0.5, 3, 3.0},    // and at one at least
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.fps) + " fps, " + std::to_string(c.frames) + " frames";
    const std::vector<uint8_t> file = MovingSquare(c.frames, c.fps);
    wren::GifProgress progress;
    GifSettings settings;
    settings.quality = swf::Quality::Low;
    const Conversion got = Convert(file, settings, pool, &progress);
    std::vector<int> expected;
    int last_shown = 0;  // 1-based
    // One entry for each movie frame, 0 where the frame gets no picture of its own. The rate is
    // clamped first, so 250 gives the delays of 120.
    const std::vector<uint16_t> delays = gif::FrameDelays(std::clamp(c.fps, 1.0, 120.0), c.frames);
    // Leaves the delays the file should hold, and the number of the last movie frame that has a
    // picture.
    for (size_t i = 0; i < delays.size(); ++i)
      if (delays[i]) expected.push_back(delays[i]), last_shown = int(i) + 1;
    if (!CHECK(got.gif.delays == expected)) testkit::note(what);
    // Merged frames were still played through: the last one shown is that frame.
    const std::vector<uint32_t> last = Expected(file, last_shown, 200, 150, settings.quality, false, std::nullopt);
    if (!CHECK(!got.gif.frames.empty() && got.gif.frames.back() == last)) testkit::note(what + ": the last frame");
    // Progress counts the pictures written, not the movie's frames, so merged frames are in
    // neither number.
    CHECK_EQ(progress.total.load(), int(expected.size()));
    CHECK_EQ(progress.done.load(), int(expected.size()));
    if (!CHECK(std::abs(got.result.seconds - c.seconds) < 1e-9)) testkit::note(what + ": " + std::to_string(got.result.seconds));
    CHECK(!got.result.cut);
    CHECK_EQ(got.result.width, 200);
    CHECK_EQ(got.result.height, 150);
    // Checked after each case, so that memory not given back shows up at the case that kept it.
    CHECK_EQ(pool.used(), size_t(0));
  }
}

TEST_CASE("the pictures are the renderer's frames: exactly where the colours fit the palette") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const std::vector<uint8_t> file = MovingSquare(40, 24);
  const struct {
    const char* what;
    bool transparent;
    std::optional<uint32_t> background;
    int width;
  } cases[] = {
      {"over the movie's background", false, std::nullopt, 200},
      {"transparent", true, std::nullopt, 200},
      {"over a colour of our own", false, 0x10E0A0u, 200},
      {"at another size, letterboxed", false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    GifSettings settings;
    settings.quality = swf::Quality::Low;  // hard edges: a handful of colours
    settings.transparent = c.transparent;
    settings.background = c.background;
    settings.width = c.width;
    // A width of 0 in the table stands for 170 x 170. The 4:3 stage fills the width and about 127
    // of the rows, which leaves bands above and below.
    if (!c.width) settings.width = 170, settings.height = 170;
    const Conversion got = Convert(file, settings, pool);
    REQUIRE_EQ(got.gif.frames.size(), size_t(40));
    // Frames 1 and 40 show the bar, 2 and 17 do not, and 40 comes after the square's jump back to
    // the left. At 24 frames a second none are merged, so movie frame n is picture n - 1.
    for (int frame : {1, 2, 17, 40}) {
      const std::vector<uint32_t> want = Expected(file, frame, got.result.width, got.result.height, settings.quality,
                                                  c.transparent, c.background);
      const std::vector<uint32_t>& have = got.gif.frames[size_t(frame - 1)];
      // `at` keeps the index of the first pixel that differs; its column is the index modulo the
      // picture's width.
      size_t wrong = 0, at = 0;
      for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != have[i] && wrong++ == 0) at = i;
      if (!CHECK_EQ(wrong, size_t(0)))
        testkit::note(std::string(c.what) + ", frame " + std::to_string(frame) + ": first at pixel " +
                      std::to_string(at));
    }
  }
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("an effect's smooth colours come out within the palette's error, at every quality") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const std::vector<mm::MovieRow>& movies = mm::Movies();
  for (const char* name : {"E.dll", "L.dll"}) {
    const auto row = std::find_if(movies.begin(), movies.end(), [&](const mm::MovieRow& m) { return m.file == name; });
    REQUIRE(row != movies.end());
    const std::vector<uint8_t> file = swf::WriteMovie(row->make());
    for (swf::Quality quality : {swf::Quality::High, swf::Quality::Best}) {
      GifSettings settings;
      settings.width = 200;
      settings.transparent = true;  // as the overlay shows them
      settings.quality = quality;
      // Both ends are included: 30 to 45 gives the 16 pictures required below.
      settings.first = 30;
      settings.last = 45;
      const Conversion got = Convert(file, settings, pool);
      REQUIRE_EQ(got.gif.frames.size(), size_t(16));
      std::vector<uint32_t> palette = got.gif.palette;
      // The first, a middle and the last picture: movie frames 30, 37 and 45.
      for (int k : {0, 7, 15}) {
        const std::vector<uint32_t> want =
            Expected(file, 30 + k, got.result.width, got.result.height, quality, true, std::nullopt);
        const std::vector<uint32_t>& have = got.gif.frames[size_t(k)];
        // Each opaque pixel against the palette's nearest entry to what was drawn: no
        // more than a little further, and about as far on average.
        long cover_wrong = 0, far = 0, opaque = 0;
        double error = 0, nearest_error = 0;
        for (size_t i = 0; i < want.size(); ++i) {
          // Opaque on one side and transparent on the other: there are no two colours to compare,
          // so it is counted apart from the colour error.
          if ((want[i] >> 24) != (have[i] >> 24)) {
            ++cover_wrong;
            continue;
          }
          if (!want[i]) continue;
          // Starts at the largest distance there can be. What is left after the loop is the error
          // that even the best choice from the palette would have.
          int nearest = 255;
          for (uint32_t entry : palette) nearest = std::min(nearest, Distance(entry, want[i]));
          const int d = Distance(have[i], want[i]);
          ++opaque;
          error += d;
          nearest_error += nearest;
          // With the nearest entry 5 away, a pixel 17 off still passes and one 18 off counts as
          // far.
          far += d > nearest + 12;
        }
        const std::string what = std::string(name) + " frame " + std::to_string(30 + k) + " at " +
                                 swf::QualityName(quality) + ": " + std::to_string(opaque) + " opaque, error " +
                                 std::to_string(error / std::max(opaque, 1L)) + " (nearest " +
                                 std::to_string(nearest_error / std::max(opaque, 1L)) + "), far " +
                                 std::to_string(far) + ", cover wrong " + std::to_string(cover_wrong);
        // Noted when the checks pass too, so the measured errors can be read from each run.
        testkit::note(what);
        // Keeps the limits below from being met by a picture that is almost empty.
        CHECK(opaque > 50);
        CHECK(cover_wrong <= long(want.size() / 1000));  // rounding at half cover only
        CHECK(far <= opaque / 100);
        // On average a pixel may be 1.5 levels further off than its nearest palette entry.
        CHECK(error <= nearest_error + 1.5 * double(opaque));
      }
    }
  }
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("the frames from first to last, cut at the longest length") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const std::vector<uint8_t> file = MovingSquare(48, 24);  // 2 s
  const struct {
    // The range is 1-based with both ends in it: 10 to 20 is 11 frames. A first of 0 counts as 1,
    // and a last of 0, or one past the end, means the movie's last frame.
    int first, last;
    // At 24 frames a second 1 s holds 24 frames and 0.5 s holds 12. The movie's own 2 s fit a
    // limit of 2 exactly, so that case is not cut.
    double max_seconds;
    int shown_first, frames;
    bool cut;
  } cases[] = {
      {1, 0, 60, 1, 48, false},      {10, 20, 60, 10, 11, false}, {40, 0, 60, 40, 9, false},
      {40, 500, 60, 40, 9, false},   {0, 0, 60, 1, 48, false},    {48, 48, 60, 48, 1, false},
      {1, 0, 1, 1, 24, true},        {5, 0, 0.5, 5, 12, true},    {1, 0, 2, 1, 48, false},
      {1, 0, 0.01, 1, 1, true},  // never fewer than one frame
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.first) + ".." + std::to_string(c.last) + " within " +
                             std::to_string(c.max_seconds) + " s";
    GifSettings settings;
    settings.quality = swf::Quality::Low;
    settings.first = c.first;
    settings.last = c.last;
    settings.max_seconds = c.max_seconds;
    const Conversion got = Convert(file, settings, pool);
    if (!CHECK_EQ(got.result.frames, c.frames) || !CHECK_EQ(got.result.cut, c.cut)) testkit::note(what);
    // The length is rounded to whole hundredths: 11 frames are 0.4583 s, so 0.46.
    CHECK(std::abs(got.result.seconds - std::round(c.frames / 24.0 * 100) / 100) < 1e-9);
    const std::vector<uint32_t> want = Expected(file, c.shown_first, 200, 150, settings.quality, false, std::nullopt);
    if (!CHECK(!got.gif.frames.empty() && got.gif.frames[0] == want)) testkit::note(what + ": its first frame");
  }

  // Nothing to convert: refused with the frame count, before anything is written.
  const struct {
    int first, last;
    const wchar_t* says;
  } empty[] = {{49, 0, L"48 frames"}, {100, 200, L"48 frames"}, {20, 10, L"after the last"}};
  for (const auto& c : empty) {
    GifSettings settings;
    settings.first = c.first;
    settings.last = c.last;
    gif::MemoryOutput out;
    try {
      ConvertToGif(file.data(), file.size(), settings, out, pool);
      // A string literal is never null, so this check fails whenever it is reached, that is, when
      // no Refusal was thrown.
      CHECK(!"converted");
    } catch (const Refusal& r) {
      CHECK(r.reason().find(c.says) != std::wstring::npos);
      testkit::note(Narrow(r.reason()));
    }
    CHECK(out.bytes.empty());
  }
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("the picture's size: from the stage, a width, a height or a scale; too large refused or shrunk") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const std::vector<uint8_t> file = MovingSquare(2, 24, 800, 600);
  const struct {
    // A single side brings the other along in the stage's 4:3 shape: height 150 gives width 200.
    // Both sides are taken as given, even as a square. A given width overrides the scale, and no
    // side falls below 1: 0.001 of 800 x 600 is still 1 x 1.
    int width, height;
    double scale;
    int want_width, want_height;
  } cases[] = {
      {0, 0, 1, 800, 600},     {400, 0, 1, 400, 300}, {0, 150, 1, 200, 150}, {300, 300, 1, 300, 300},
      {0, 0, 0.25, 200, 150},  {0, 0, 0.001, 1, 1},   {1, 0, 1, 1, 1},       {1000, 0, 7, 1000, 750},
  };
  for (const auto& c : cases) {
    GifSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.scale = c.scale;
    const Conversion got = Convert(file, settings, pool);
    CHECK_EQ(got.result.width, c.want_width);
    CHECK_EQ(got.result.height, c.want_height);
  }

  // Larger than the frames' share of the budget; then shrunk to the largest size that fits.
  GifSettings settings;
  // The height follows as 6000. At four bytes a pixel that is 192 million bytes, far over the 48
  // MB named in the reason.
  settings.width = 8000;
  settings.last = 1;
  gif::MemoryOutput out;
  try {
    ConvertToGif(file.data(), file.size(), settings, out, pool);
    CHECK(!"converted");
  } catch (const Refusal& r) {
    CHECK(r.kind() == Refusal::Kind::TooLarge);
    CHECK(r.reason().find(L"8000 x 6000") != std::wstring::npos);
    CHECK(r.reason().find(L"48 MB") != std::wstring::npos);
    testkit::note(Narrow(r.reason()));
  }
  CHECK(out.bytes.empty());
  settings.shrink_to_fit = true;
  const Conversion shrunk = Convert(file, settings, pool);
  testkit::note("shrunk to " + std::to_string(shrunk.result.width) + " x " + std::to_string(shrunk.result.height));
  CHECK(shrunk.result.width < 8000 && shrunk.result.width > 1000);
  // The height is a whole number, so it may be one off the exact 4:3.
  CHECK(std::abs(shrunk.result.height - shrunk.result.width * 3 / 4) <= 1);
  settings.shrink_to_fit = false;
  // Being refused only 8 pixels wider shows that the shrunk size lies close to the limit, not
  // merely somewhere below it.
  settings.width = shrunk.result.width + 8;  // a little larger no longer fits
  try {
    ConvertToGif(file.data(), file.size(), settings, out, pool);
    CHECK(!"converted");
  } catch (const Refusal&) {
  }

  // Settings out of their range.
  for (auto bad : {+[](GifSettings& s) { s.width = -1; }, +[](GifSettings& s) { s.height = -5; },
                   +[](GifSettings& s) { s.scale = 0; }, +[](GifSettings& s) { s.scale = NAN; },
                   +[](GifSettings& s) { s.max_seconds = 0; }}) {
    // Fresh defaults for each case, so that one bad value alone causes the refusal. The plus
    // before each lambda turns it into a plain function pointer, giving the list a single element
    // type.
    GifSettings s;
    bad(s);
    bool refused = false;
    try {
      // Bad settings are the caller's error and come as std::invalid_argument; a Refusal is not
      // caught here.
      ConvertToGif(file.data(), file.size(), s, out, pool);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    CHECK(refused);
  }
  // `out` was handed to each refused call above, while Convert writes to an output of its own, so
  // this covers all the refusals at once.
  CHECK(out.bytes.empty());
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("a stage too wide for the renderer: refused, or shrunk with its shape kept") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  const std::vector<uint8_t> file = MovingSquare(2, 24, 20000, 100);
  GifSettings settings;
  gif::MemoryOutput out;
  try {
    ConvertToGif(file.data(), file.size(), settings, out, pool);
    CHECK(!"converted");
  } catch (const Refusal& r) {
    CHECK(r.kind() == Refusal::Kind::TooLarge);
    CHECK(r.reason().find(L"16384") != std::wstring::npos);
    testkit::note(Narrow(r.reason()));
  }
  CHECK(out.bytes.empty());
  settings.shrink_to_fit = true;
  const Conversion got = Convert(file, settings, pool);
  // The width is held at the limit and the height follows: 100 * 16384 / 20000 = 81.92, rounded to
  // 82.
  CHECK_EQ(got.result.width, 16384);
  CHECK_EQ(got.result.height, 82);
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("cancel: set before the start, or from another thread while frames are drawn") {
  swf::MemoryPool pool(wren::kPlayerBudget);
  {
    const std::vector<uint8_t> file = MovingSquare(10, 24);
    std::atomic<bool> cancel{true};
    gif::MemoryOutput out;
    bool cancelled = false;
    try {
      ConvertToGif(file.data(), file.size(), {}, out, pool, nullptr, &cancel);
    } catch (const wren::Cancelled&) {
      cancelled = true;
    }
    CHECK(cancelled);
    CHECK(out.bytes.empty());
  }
  // Slow frames: the cancel comes while one is drawn, and ends it within a band of edges.
  const std::vector<uint8_t> file = wren::crafted::SlowFrames(30000, 200);
  // Cancelled once with no frame needed first and once after at least three are done.
  for (int after : {0, 3}) {
    std::atomic<bool> cancel{false}, finished{false};
    wren::GifProgress progress;
    std::chrono::steady_clock::time_point set_at = std::chrono::steady_clock::now();
    std::thread canceller([&] {
      // Waits until the total is known and enough frames are done. `finished` ends the wait if the
      // conversion stops first; without it the join below could wait for ever.
      while ((progress.done < after || progress.total == 0) && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Taken before the flag is set, so the measured time covers the whole delay. The main thread
      // reads it only after the join, so it needs no atomic.
      set_at = std::chrono::steady_clock::now();
      cancel = true;
    });
    gif::MemoryOutput out;
    bool cancelled = false;
    try {
      GifSettings settings;
      settings.width = 275;
      ConvertToGif(file.data(), file.size(), settings, out, pool, &progress, &cancel);
    } catch (const wren::Cancelled&) {
      cancelled = true;
    }
    // Taken before the join, so the canceller's sleep is not counted.
    const auto ended = std::chrono::steady_clock::now();
    finished = true;
    canceller.join();
    CHECK(cancelled);
    // Shows that the conversion really stopped on the way and did not run to its end.
    CHECK(progress.done < progress.total);
    const double ms = std::chrono::duration<double, std::milli>(ended - set_at).count();
    testkit::note("cancelled after " + std::to_string(progress.done.load()) + " frames, " + std::to_string(ms) +
                  " ms after the cancel");
    CHECK(ms < 1000);
  }
  CHECK_EQ(pool.used(), size_t(0));
}

TEST_CASE("hostile movies are refused with a reason before anything is written, the pool given all back") {
  std::vector<uint8_t> cut = MovingSquare(10, 24);
  // Half the bytes: the start of a real movie whose rest is gone.
  cut.resize(cut.size() / 2);
  const std::vector<uint8_t> junk(300, 0x5A);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    size_t pool;
    // With 7 of 8 MB held, the movie has 1 MB left. In the last case nothing is held, but one 1500
    // x 1000 picture at four bytes a pixel already takes 6 million bytes of the 8 MB.
    size_t held;  // of the pool, by another movie
    Refusal::Kind kind;
  } cases[] = {
      {"a million edges", wren::crafted::ManyEdgeShape(1000000), wren::kPlayerBudget, 0, Refusal::Kind::TooLarge},
      {"too complex to draw", wren::crafted::ManyEdgeShape(200000), wren::kPlayerBudget, 0,
       Refusal::Kind::TooComplex},
      {"damaged", cut, wren::kPlayerBudget, 0, Refusal::Kind::Damaged},
      {"not a movie", junk, wren::kPlayerBudget, 0, Refusal::Kind::Damaged},
      {"nothing", {}, wren::kPlayerBudget, 0, Refusal::Kind::Damaged},
      {"a pool held by others", wren::crafted::SlowFrames(20000, 2), 8 * wren::kMegabyte, 7 * wren::kMegabyte,
       Refusal::Kind::TooLarge},
      // Read, but no room left for its frames.
      {"no room for the frames", MovingSquare(2, 24, 1500, 1000), 8 * wren::kMegabyte, 0,
       Refusal::Kind::TooComplex},
  };
  for (const auto& c : cases) {
    // A new pool for each case, so one case cannot change the room the next one has.
    swf::MemoryPool pool(c.pool);
    swf::MemoryHold other(&pool);
    REQUIRE(other.TryResize(c.held));
    gif::MemoryOutput out;
    GifSettings settings;
    try {
      ConvertToGif(c.file.data(), c.file.size(), settings, out, pool);
      if (!CHECK(!"converted")) testkit::note(c.what);
    } catch (const Refusal& r) {
      if (!CHECK(r.kind() == c.kind)) testkit::note(c.what);
      CHECK(!r.reason().empty());
      testkit::note(std::string(c.what) + ": " + Narrow(r.reason()));
    }
    CHECK(out.bytes.empty());
    // The other movie's share goes back first, so that anything still counted as used was left by
    // the refused conversion.
    other.Release();
    if (!CHECK_EQ(pool.used(), size_t(0))) testkit::note(c.what);
  }
}
