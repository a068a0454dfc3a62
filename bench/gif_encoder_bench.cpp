// The GIF encoder on the effect movies: every frame drawn by our renderer (changes
// only, as the converter draws them), a palette from 16 frames spread over the
// movie, then each frame handed to the encoder. Prints the time of the palette and
// of the encoder alone (drawing not counted), the file's size, and its pooled PSNR:
// the file read back with giflib, each frame as drawn against what the picture
// shows at the middle of that frame's time, over all channels of all frames.
//
//   gif_encoder_bench [--dither] [--transparent] [--out DIR] [MOVIE...]
//   (default: A C E K of the build's movies, at 800 x 600 and 400 x 300)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/encoder.h"
#include "gif_decode.h"
#include "swf/reader.h"
#include "swf/render.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Movie {
  std::shared_ptr<swf::Movie> movie;
  int frames = 0;
  double fps = 24;
};

Movie Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read it");
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Movie m;
  m.movie = std::make_shared<swf::Movie>(swf::ParseMovie(data.data(), data.size()));
  swf::MoviePlayer player(m.movie);
  m.frames = player.frame_count();
  m.fps = m.movie->info.fps();
  return m;
}

struct Run {
  double palette_s = 0, encode_s = 0, draw_s = 0;
  size_t bytes = 0;
  int written = 0;
  double psnr = 0;
};

// What a premultiplied pixel shows over an opaque background, as 0xRRGGBB.
uint32_t Shown(uint32_t p, uint32_t bg) {
  uint32_t rest = 255 - (p >> 24), out = 0;
  for (int s = 0; s < 24; s += 8) out |= std::min<uint32_t>(255, ((p >> s) & 255) + (((bg >> s) & 255) * rest + 127) / 255) << s;
  return out;
}

Run Encode(const Movie& m, int width, int height, bool transparent, gif::Dither dither, const std::string& out_path) {
  Run run;
  const swf::View view = [&] {
    swf::View v = swf::FitView(m.movie->info.frame, width, height);
    v.quality = swf::Quality::High;
    return v;
  }();
  gif::Options o;
  o.width = width;
  o.height = height;
  o.transparent = transparent;
  o.dither = dither;
  swf::MoviePlayer player(m.movie);
  const swf::Rgba bg = player.background();
  o.background = (uint32_t(bg.r) << 16) | (uint32_t(bg.g) << 8) | bg.b;
  swf::Canvas canvas(width, height);
  const std::vector<uint16_t> delays = gif::FrameDelays(m.fps, m.frames);

  // The palette from 16 frames spread over the movie.
  gif::PaletteBuilder builder(o);
  const int samples = std::min(16, m.frames);
  double sampling = 0;
  for (int s = 0; s < samples; ++s) {
    player.Seek(int((int64_t(s) * m.frames) / samples));
    auto t0 = Clock::now();
    player.Render(canvas, view, transparent);
    auto t1 = Clock::now();
    builder.AddFrame(canvas.pixels.data());
    auto t2 = Clock::now();
    run.draw_s += Seconds(t0, t1);
    sampling += Seconds(t1, t2);
  }
  auto t0 = Clock::now();
  const std::vector<gif::Rgb> palette = builder.Build();
  run.palette_s = sampling + Seconds(t0, Clock::now());

  gif::MemoryOutput out;
  gif::Encoder encoder(o, palette, out);
  player.Rewind();
  std::vector<swf::PixelRect> changed;
  for (int f = 0; f < m.frames; ++f) {
    if (f > 0) player.NextFrame();
    if (delays[size_t(f)] == 0) continue;
    auto a = Clock::now();
    player.RenderChanges(canvas, view, transparent, changed);
    auto b = Clock::now();
    encoder.AddFrame(canvas.pixels.data(), delays[size_t(f)]);
    auto c = Clock::now();
    run.draw_s += Seconds(a, b);
    run.encode_s += Seconds(b, c);
  }
  auto a = Clock::now();
  encoder.Finish();
  run.encode_s += Seconds(a, Clock::now());
  run.bytes = out.bytes.size();
  run.written = encoder.frames_written();
  if (!out_path.empty()) {
    std::ofstream file(out_path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.bytes.size()));
  }

  // Each decoded frame against the movie's frames that fall in its time.
  giftest::Gif gif;
  std::string error;
  double squared = 0;
  size_t channels = 0;
  long start = 0;  // hundredths
  int next = 0;    // the movie's next frame to compare
  swf::MoviePlayer reference(m.movie);
  swf::Canvas drawn(width, height);
  bool ok = giftest::Decode(out.bytes, gif, error, [&](size_t, const giftest::FrameInfo& info, const std::vector<uint32_t>& shown) {
    const long end = start + info.delay;
    for (; next < m.frames && (next + 0.5) * 100.0 / m.fps < double(end); ++next) {
      reference.Seek(next);
      reference.Render(drawn, view, transparent);
      for (size_t i = 0; i < shown.size(); ++i) {
        uint32_t want = Shown(drawn.pixels[i], o.background), got = Shown(shown[i], o.background);
        for (int s = 0; s < 24; s += 8) {
          int d = int((want >> s) & 255) - int((got >> s) & 255);
          squared += double(d * d);
        }
        channels += 3;
      }
    }
    start = end;
  });
  if (!ok) std::fprintf(stderr, "gif_encoder_bench: giflib: %s\n", error.c_str());
  run.psnr = squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(channels) / squared);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  bool transparent = false;
  gif::Dither dither = gif::Dither::None;
  std::string out_dir;
  std::vector<std::string> movies;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dither") dither = gif::Dither::Diffuse;
    else if (a == "--transparent") transparent = true;
    else if (a == "--out" && i + 1 < argc) out_dir = argv[++i];
    else movies.push_back(a);
  }
  if (movies.empty())
    for (const char* name : {"A", "C", "E", "K"}) movies.push_back(std::string(TESSALY_DATA_DIR) + "/" + name + ".dll");
  std::printf("%-8s %-8s %6s %5s %9s %9s %9s %10s %8s\n", "movie", "size", "frames", "gifs", "draw s", "palette s",
              "encode s", "bytes", "PSNR dB");
  for (const std::string& path : movies) {
    Movie m;
    try {
      m = Load(path);
    } catch (const std::exception& e) {
      std::printf("%s: skipped, %s\n", path.c_str(), e.what());
      continue;
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (auto [w, h] : {std::pair{800, 600}, {400, 300}}) {
      std::string out;
      if (!out_dir.empty()) out = out_dir + "/" + name + "-" + std::to_string(w) + ".gif";
      Run r = Encode(m, w, h, transparent, dither, out);
      std::printf("%-8s %-8s %6d %5d %9.3f %9.3f %9.3f %10zu %8.2f\n", name.c_str(),
                  (std::to_string(w) + "x" + std::to_string(h)).c_str(), m.frames, r.written, r.draw_s, r.palette_s,
                  r.encode_s, r.bytes, r.psnr);
    }
  }
  return 0;
}
