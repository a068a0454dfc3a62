#include "wren/gif_convert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "wren/budget.h"

namespace wren {
namespace {

// The largest canvas side the renderer draws (a GIF could be 65535).
constexpr int kMaxPictureSide = 16384;
// How many frames the palette is chosen from, spread evenly over those shown (24:
// fewer miss the gradients of a movie such as A; more cost drawing time).
constexpr int kPaletteSamples = 24;
// The frame rates the player plays at (as its clock takes them).
constexpr double kMinFps = 1, kMaxFps = 120;
struct PictureSize {
  int width = 0, height = 0;
};

uint64_t PixelCount(PictureSize s) { return uint64_t(s.width) * uint64_t(s.height); }

// What the conversion holds itself at `s`: the canvas, and the palette's builder or
// the encoder (the builder is gone before the encoder is made). Only for sizes within the sides the renderer
// draws and the pixels the frames' share could hold at all.
uint64_t HeldBytes(PictureSize s) {
  return PixelCount(s) * sizeof(uint32_t) + std::max(gif::EncoderBytes(s.width, s.height), gif::PaletteBuilderBytes());
}

// What converting at `s` takes of the frames' share of the budget: what it holds and
// the rasterizer's rows, which the player holds while it draws.
uint64_t ConversionBytes(PictureSize s) { return HeldBytes(s) + swf::RasterBytes(s.width, s.height); }

bool Fits(PictureSize s) {
  if (s.width > kMaxPictureSide || s.height > kMaxPictureSide) return false;
  // Four bytes a pixel for the canvas alone: beyond that no size fits (and the
  // sums below stay far from overflowing a 32-bit size_t).
  if (PixelCount(s) > kFramesLimit / sizeof(uint32_t)) return false;
  return ConversionBytes(s) <= kFramesLimit;
}

std::wstring SizeText(PictureSize s) { return std::to_wstring(s.width) + L" x " + std::to_wstring(s.height); }

std::wstring SizeText(double w, double h) {
  return std::to_wstring(std::llround(std::min(w, 1e15))) + L" x " + std::to_wstring(std::llround(std::min(h, 1e15)));
}

int RoundSide(double v) { return int(std::max(1.0, std::round(v))); }

// The picture's size for `settings` and a stage of `stage_w` x `stage_h` pixels.
PictureSize SizeFor(const GifSettings& settings, double stage_w, double stage_h) {
  if (settings.width < 0 || settings.height < 0)
    throw std::invalid_argument("the picture's width and height cannot be negative");
  double w, h;
  if (settings.width == 0 && settings.height == 0) {
    if (!(settings.scale > 0) || !std::isfinite(settings.scale))
      throw std::invalid_argument("the picture's scale must be a positive number");
    w = stage_w * settings.scale;
    h = stage_h * settings.scale;
  } else if (settings.height == 0) {
    w = settings.width;
    h = settings.width * stage_h / stage_w;
  } else if (settings.width == 0) {
    h = settings.height;
    w = settings.height * stage_w / stage_h;
  } else {
    w = settings.width;
    h = settings.height;
  }
  const bool too_wide = w > kMaxPictureSide + 0.5 || h > kMaxPictureSide + 0.5;
  if (!too_wide) {
    const PictureSize size{RoundSide(w), RoundSide(h)};
    if (Fits(size)) return size;
    if (!settings.shrink_to_fit)
      throw Refusal(Refusal::Kind::TooLarge,
                    L"a picture of " + SizeText(size) + L" pixels is too large to convert: its frames take " +
                        Megabytes(size_t(std::min<uint64_t>(ConversionBytes(size), SIZE_MAX))) +
                        L", more than the " + Megabytes(kFramesLimit) + L" the player gives a movie's frames");
  } else if (!settings.shrink_to_fit) {
    throw Refusal(Refusal::Kind::TooLarge, L"a picture of " + SizeText(w, h) +
                                               L" pixels is too large to convert: its sides can be at most " +
                                               std::to_wstring(kMaxPictureSide) + L" pixels");
  }
  // The largest size of the same shape that fits: a search over the factor, whose
  // sizes grow with it.
  auto at = [&](double f) { return PictureSize{RoundSide(w * f), RoundSide(h * f)}; };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (Fits(at(mid)) ? lo : hi) = mid;
  }
  return at(lo);  // at(0) is 1 x 1, which fits
}

void ThrowIfCancelled(const std::atomic<bool>* cancel) {
  if (cancel && cancel->load()) throw Cancelled();
}

}  // namespace

GifResult ConvertToGif(const uint8_t* data, size_t size, const GifSettings& settings, gif::Output& out,
                       swf::MemoryPool& pool, GifProgress* progress, const std::atomic<bool>* cancel) {
  if (!(settings.max_seconds > 0)) throw std::invalid_argument("the longest length must be a positive number of seconds");
  ThrowIfCancelled(cancel);
  const std::shared_ptr<const swf::Movie> movie = ReadPlayableMovie(data, size, pool);
  const swf::Rect& stage = movie->info.frame;

  GifResult result;
  const PictureSize picture = SizeFor(settings, stage.width() / 20.0, stage.height() / 20.0);
  result.width = picture.width;
  result.height = picture.height;

  // What the frames hold comes from the pool before anything is drawn or written.
  swf::MemoryHold frames_held(&pool, kGiveBackWaitMs, cancel);
  try {
    frames_held.Resize(size_t(HeldBytes(picture)), swf::LimitError::Kind::Drawing, "the movie's frames");
  } catch (const swf::LimitError& e) {
    ThrowIfCancelled(cancel);
    throw RefusalOf(e);
  }

  try {
    swf::MoviePlayer player(movie, DrawControlFor(*movie, pool, cancel));

    // The frames shown, 0-based: [begin, begin + count).
    const int frame_count = player.frame_count();
    const int first = std::max(settings.first, 1);
    const int last = settings.last <= 0 ? frame_count : std::min(settings.last, frame_count);
    if (first > frame_count)
      throw Refusal(Refusal::Kind::NoStage, L"the movie has " + std::to_wstring(frame_count) +
                                                (frame_count == 1 ? L" frame" : L" frames") + L", none from frame " +
                                                std::to_wstring(first) + L" on");
    if (first > last)
      throw Refusal(Refusal::Kind::NoStage, L"the first frame to convert, " + std::to_wstring(first) +
                                                L", comes after the last, " + std::to_wstring(last));
    const int begin = first - 1;
    int count = last - first + 1;
    const double fps = std::clamp(movie->info.fps(), kMinFps, kMaxFps);
    const double most = std::floor(settings.max_seconds * fps + 1e-9);
    if (most < count) {
      count = std::max(1, int(most));
      result.cut = true;
    }
    const std::vector<uint16_t> delays = gif::FrameDelays(fps, count);
    std::vector<int> shown;  // the frames with a delay, relative to `begin`
    for (int i = 0; i < count; ++i)
      if (delays[size_t(i)] != 0) shown.push_back(i);
    if (progress) {
      progress->done = 0;
      progress->total = int(shown.size());
    }

    gif::Options options;
    options.width = picture.width;
    options.height = picture.height;
    options.dither = settings.dither;
    // A transparent stage and an explicit background are drawn transparent, the
    // encoder composites the latter; the movie's own background is drawn by the
    // renderer itself.
    const bool draw_transparent = settings.transparent || settings.background.has_value();
    options.transparent = settings.transparent;
    const swf::Rgba own = player.background();
    options.background = settings.background ? (*settings.background & 0xFFFFFF)
                                             : (uint32_t(own.r) << 16 | uint32_t(own.g) << 8 | own.b);

    swf::View view = swf::FitView(stage, picture.width, picture.height);
    view.quality = settings.quality;
    swf::Canvas canvas(picture.width, picture.height);

    // The palette, from frames spread evenly over those shown.
    std::vector<gif::Rgb> colours;
    {
      gif::PaletteBuilder palette(options);
      const size_t samples = std::min(shown.size(), size_t(kPaletteSamples));
      player.Seek(begin);
      int at = 0;
      for (size_t k = 0; k < samples; ++k) {
        const int frame = shown[samples == 1 ? 0 : k * (shown.size() - 1) / (samples - 1)];
        for (; at < frame; ++at) player.NextFrame();
        ThrowIfCancelled(cancel);
        if (!player.Render(canvas, view, draw_transparent)) throw Cancelled();
        palette.AddFrame(canvas.pixels.data());
      }
      colours = palette.Build();
    }

    gif::Encoder encoder(options, colours, out);
    player.Seek(begin);
    std::vector<swf::PixelRect> changed;
    int hundredths = 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0) player.NextFrame();
      const int delay = delays[size_t(i)];
      if (delay == 0) continue;  // merged into the next shown frame
      ThrowIfCancelled(cancel);
      if (!player.RenderChanges(canvas, view, draw_transparent, changed)) throw Cancelled();
      encoder.AddFrame(canvas.pixels.data(), delay);
      hundredths += delay;
      if (progress) ++progress->done;
    }
    ThrowIfCancelled(cancel);
    encoder.Finish();
    result.frames = encoder.frames_written();
    result.bytes = encoder.bytes_written();
    result.seconds = hundredths / 100.0;
    return result;
  } catch (const swf::LimitError& e) {
    ThrowIfCancelled(cancel);
    throw RefusalOf(e);
  }
}

}  // namespace wren
