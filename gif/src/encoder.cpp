// The encoder: each frame compared with the one before, cut to what changed, its
// pixels mapped to the palette, written one frame behind so that it knows what the
// next frame needs it to dispose of. And the delays of a movie's frames.
#include "gif/encoder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "internal.h"

namespace gif {

using detail::StageColour;

namespace {

void CheckSize(int width, int height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
    throw EncodeError("the picture's width and height must be 1 to 65535 pixels");
  // The encoder keeps 15 bytes a pixel: two frames, what moved in each, what the
  // picture shows and the indices.
  if (size_t(width) > std::numeric_limits<size_t>::max() / 16 / size_t(height))
    throw EncodeError("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is too large for this machine");
}

using detail::Rect;

// The box of the pixels that differ between two frames: equal rows are skipped
// whole, then each differing row is searched from both ends.
Rect ChangedRect(const uint32_t* a, const uint32_t* b, int w, int h) {
  const size_t row = size_t(w) * sizeof(uint32_t);
  int y0 = 0;
  while (y0 < h && std::memcmp(a + size_t(y0) * size_t(w), b + size_t(y0) * size_t(w), row) == 0) ++y0;
  if (y0 == h) return {};
  int y1 = h;
  while (y1 > y0 && std::memcmp(a + size_t(y1 - 1) * size_t(w), b + size_t(y1 - 1) * size_t(w), row) == 0) --y1;
  int x0 = w, x1 = 0;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* pa = a + size_t(y) * size_t(w);
    const uint32_t* pb = b + size_t(y) * size_t(w);
    int l = 0;
    while (l < x0 && pa[l] == pb[l]) ++l;
    if (l == w) continue;  // an equal row between differing ones
    x0 = std::min(x0, l);
    int r = w;
    while (r > x1 && pa[r - 1] == pb[r - 1]) --r;
    x1 = std::max(x1, r);
  }
  return {x0, y0, x1, y1};
}

}  // namespace

std::vector<uint16_t> FrameDelays(double fps, int count) {
  if (!(fps > 0) || !std::isfinite(fps)) throw EncodeError("the frame rate must be above 0");
  if (count < 0) throw EncodeError("the frame count must not be negative");
  std::vector<uint16_t> delays(size_t(count), 0);
  if (count == 0) return delays;
  // Below a millionth of a frame a second every frame lasts the longest delay all the
  // same; above it the ends stay well within a double's whole numbers.
  fps = std::max(fps, 1e-6);
  auto end_of = [fps](int i) { return std::round(100.0 * (double(i) + 1) / fps); };
  auto delay = [](double d) { return uint16_t(std::min(d, 65535.0)); };
  double shown_end = 0;  // where the last shown frame ends
  int last_shown = -1;
  for (int i = 0; i < count; ++i) {
    const double end = end_of(i);
    if (end - shown_end < 2) continue;  // merged into the next shown frame
    delays[size_t(i)] = delay(end - shown_end);
    shown_end = end;
    last_shown = i;
  }
  const double total = end_of(count - 1);
  if (last_shown < 0) {
    delays[size_t(count - 1)] = delay(std::max(total, 2.0));
  } else if (total > shown_end) {
    // Frames at the end too short to be shown: the last shown frame takes their time.
    delays[size_t(last_shown)] = delay(delays[size_t(last_shown)] + (total - shown_end));
  }
  return delays;
}

namespace {

// The most bytes one frame takes in the file: its LZW data at most 12 bits a pixel
// (and the clear codes), the sub-blocks' lengths, its blocks and table.
size_t CodedBytes(size_t pixels) {
  const size_t data = pixels / 2 * 3 + pixels / 1024 + 16;
  return data + data / 255 + 1024;
}

}  // namespace

size_t EncoderBytes(int width, int height) {
  CheckSize(width, height);
  const size_t pixels = size_t(width) * size_t(height);
  auto add = [](size_t a, size_t b) { return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b; };
  auto mul = [](size_t a, size_t b) { return b != 0 && a > std::numeric_limits<size_t>::max() / b ? std::numeric_limits<size_t>::max() : a * b; };
  // Two frames (the one being written and the newest) and what moved in each.
  size_t bytes = mul(pixels, 2 * (sizeof(uint32_t) + 1));
  // The writer: what the picture shows, the indices, the map, the coder.
  bytes = add(bytes, mul(pixels, sizeof(uint32_t) + 1));
  bytes = add(bytes, detail::FrameWriter::Bytes(0, size_t(width)));
  // The file's bytes on their way: the sink, and one frame's coded bytes.
  bytes = add(bytes, 2 * detail::ByteSink::kSize);
  bytes = add(bytes, CodedBytes(pixels));
  bytes = add(bytes, sizeof(Encoder) + 8192);  // the encoder itself, its palette, its thread
  return bytes;
}

// The frame written while the caller draws the next one: a worker thread of its own
// maps the frame and codes it into memory, the caller's thread hands those bytes to
// the Output when it comes back, so Output sees only the caller's thread. Without a
// thread (one processor, or none to be had) the same work is done at once.
struct Encoder::Impl {
  Options options;
  StageColour stage;
  detail::ByteSink sink;
  std::vector<Rgb> palette;
  int transparent_index = -1;  // -1: an opaque stage whose palette has no room for it
  int table_bits = 1;
  std::unique_ptr<detail::FrameWriter> writer;

  size_t pixel_count;
  std::vector<uint32_t> frames[2];  // the newest frame and the one being written
  std::vector<uint8_t> moved[2];    // for each, 1 where it differs from the frame before it
  int newest = 0;

  bool have_pending = false, finished = false, failed = false;
  detail::FrameJob pending;  // the newest frame, written once the next one is known
  int written = 0;

  // The worker and the one job it may have.
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake, done;
  bool job_ready = false, stopping = false;
  detail::FrameJob job;
  MemoryOutput coded;  // the job's bytes
  std::exception_ptr failure;

  Impl(const Options& o, std::vector<Rgb> colours, Output& out)
      : options(o), stage(o), sink(out), palette(std::move(colours)), pixel_count(size_t(o.width) * size_t(o.height)) {}

  ~Impl() { Stop(); }

  // Ends the worker once it has done its job.
  void Stop() {
    if (!worker.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    worker.join();
  }

  int width() const { return options.width; }
  int height() const { return options.height; }

  void WriteHeader();
  void Run(const detail::FrameJob& j) {
    detail::ByteSink to(coded);
    writer->Write(j, to);
    to.Flush();
  }
  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return job_ready || stopping; });
      if (!job_ready) return;
      lock.unlock();
      try {
        Run(job);
      } catch (...) {
        lock.lock();
        failure = std::current_exception();
        job_ready = false;
        done.notify_all();
        continue;
      }
      lock.lock();
      job_ready = false;
      done.notify_all();
    }
  }
  // Waits for the frame being written and hands its bytes to the output.
  void Collect() {
    if (worker.joinable()) {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [this] { return !job_ready; });
      if (failure) {
        failed = true;
        std::rethrow_exception(std::exchange(failure, nullptr));
      }
    }
    if (!coded.bytes.empty()) {
      try {
        sink.Put(coded.bytes.data(), coded.bytes.size());
      } catch (...) {
        failed = true;  // the file is broken off: no more frames
        throw;
      }
      coded.bytes.clear();
      ++written;
    }
  }
  // Writes the pending frame, on the worker when there is one.
  void Submit(const detail::FrameJob& j, bool wait) {
    Collect();
    if (!worker.joinable() && !wait && std::thread::hardware_concurrency() > 1) {
      try {
        worker = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        // No thread to be had: written at once.
      }
    }
    if (worker.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        job = j;
        job_ready = true;
      }
      wake.notify_all();
      if (wait) Collect();
    } else {
      Run(j);
      Collect();
    }
  }
};

void Encoder::Impl::WriteHeader() {
  static const uint8_t kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
  sink.Put(kSignature, sizeof kSignature);
  sink.Put16(unsigned(width()));
  sink.Put16(unsigned(height()));
  sink.Put(uint8_t(0x80 | (7 << 4) | (table_bits - 1)));  // global table, 8-bit colour resolution
  sink.Put(uint8_t(transparent_index >= 0 ? transparent_index : 0));  // background index
  sink.Put(0);                                                        // square pixels
  const size_t entries = size_t(1) << table_bits;
  for (size_t i = 0; i < entries; ++i) {
    Rgb c = i < palette.size() ? palette[i] : Rgb{};
    sink.Put(c.r);
    sink.Put(c.g);
    sink.Put(c.b);
  }
  if (options.loop) {
    static const uint8_t kLoop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    sink.Put(kLoop, sizeof kLoop);  // loop count 0: for ever
  }
}

Encoder::Encoder(const Options& options, const std::vector<Rgb>& palette, Output& out) {
  CheckSize(options.width, options.height);
  if (options.background > 0xFFFFFFu) throw EncodeError("the background colour must be 0xRRGGBB");
  if (options.dither != Dither::None && options.dither != Dither::Diffuse) throw EncodeError("unknown dithering");
  std::vector<Rgb> colours = palette;
  const size_t room = options.transparent ? 255 : 256;
  if (colours.size() > room)
    throw EncodeError("a palette of " + std::to_string(colours.size()) + " colours; at most " + std::to_string(room) +
                      (options.transparent ? " on a transparent stage" : ""));
  if (colours.empty()) {
    uint32_t bg = options.transparent ? 0 : options.background;
    colours.push_back(Rgb{uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg)});
  }
  const size_t colour_count = colours.size();
  impl_ = std::make_unique<Impl>(options, std::move(colours), out);
  Impl& m = *impl_;
  // The transparent entry follows the colours: the empty stage on a transparent
  // stage, pixels that stay as they are on either.
  if (colour_count < 256) {
    m.transparent_index = int(colour_count);
    m.palette.push_back(Rgb{});
  }
  m.table_bits = detail::TableBits(m.palette.size());
  m.writer = std::make_unique<detail::FrameWriter>(options, m.palette, m.transparent_index, m.table_bits);
  for (int i = 0; i < 2; ++i) {
    m.frames[i].assign(m.pixel_count, 0);
    m.moved[i].assign(m.pixel_count, 0);
  }
  m.coded.bytes.reserve(CodedBytes(m.pixel_count));  // never grown beyond
  m.WriteHeader();
}

Encoder::~Encoder() = default;

void Encoder::AddFrame(const uint32_t* pixels, int delay) {
  Impl& m = *impl_;
  if (m.finished) throw EncodeError("a frame after the last");
  if (m.failed) throw EncodeError("the encoder failed before");
  delay = std::clamp(delay, 2, 65535);
  const int w = m.width(), h = m.height();
  if (!m.have_pending) {
    std::memcpy(m.frames[m.newest].data(), pixels, m.pixel_count * sizeof(uint32_t));
    m.have_pending = true;
    m.pending = detail::FrameJob{};
    m.pending.pixels = m.frames[m.newest].data();
    m.pending.moved = m.moved[m.newest].data();
    m.pending.first = true;
    m.pending.rect = {0, 0, w, h};
    m.pending.delay = delay;
    return;
  }
  const uint32_t* before = m.frames[m.newest].data();
  const Rect changed = ChangedRect(before, pixels, w, h);
  if (changed.empty() && m.pending.delay + delay <= 65535) {
    m.pending.delay += delay;  // nothing to show: the frame before lasts longer
    return;
  }
  // What the pending frame must clear: pixels it covers that this frame leaves empty.
  Rect dispose;
  if (m.stage.transparent()) {
    for (int y = changed.y0; y < changed.y1; ++y) {
      const size_t row = size_t(y) * size_t(w);
      int x0 = w, x1 = -1;
      for (int x = changed.x0; x < changed.x1; ++x)
        if (!m.stage.Empty(before[row + size_t(x)]) && m.stage.Empty(pixels[row + size_t(x)])) x0 = std::min(x0, x), x1 = x;
      if (x1 >= 0) dispose = dispose.Union(Rect{x0, y, x1 + 1, y + 1});
    }
  }
  m.pending.dispose = dispose;
  const Rect written = m.pending.rect.Union(dispose);  // a frame that clears is not cut
  m.Submit(m.pending, false);

  // The new frame goes into the other buffer, with which of its pixels moved.
  const int other = 1 - m.newest;
  uint8_t* moved = m.moved[other].data();
  for (int y = changed.y0; y < changed.y1; ++y) {
    const size_t row = size_t(y) * size_t(w);
    for (int x = changed.x0; x < changed.x1; ++x) moved[row + size_t(x)] = before[row + size_t(x)] != pixels[row + size_t(x)];
  }
  std::memcpy(m.frames[other].data(), pixels, m.pixel_count * sizeof(uint32_t));
  m.newest = other;
  detail::FrameJob next;
  next.pixels = m.frames[other].data();
  next.moved = moved;
  next.moved_rect = changed;
  next.cleared = dispose.empty() ? Rect{} : written;
  next.delay = delay;
  // What the new frame must write: what changed and what it shows in the cleared area.
  Rect need = changed;
  for (int y = next.cleared.y0; y < next.cleared.y1; ++y) {
    const size_t row = size_t(y) * size_t(w);
    int x0 = w, x1 = -1;
    for (int x = next.cleared.x0; x < next.cleared.x1; ++x)
      if (!m.stage.Empty(pixels[row + size_t(x)])) x0 = std::min(x0, x), x1 = x;
    if (x1 >= 0) need = need.Union(Rect{x0, y, x1 + 1, y + 1});
  }
  next.rect = need.empty() ? Rect{0, 0, 1, 1} : need;
  m.pending = next;
}

void Encoder::Finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  if (m.failed) throw EncodeError("the encoder failed before");
  if (!m.have_pending) {
    m.have_pending = true;
    m.pending = detail::FrameJob{};
    m.pending.pixels = m.frames[m.newest].data();
    m.pending.moved = m.moved[m.newest].data();
    m.pending.first = true;
    m.pending.rect = {0, 0, m.width(), m.height()};
    m.pending.delay = 2;
  }
  // On a transparent stage the last frame clears what it shows, so that a decoder
  // that does not empty the picture when the loop starts again shows no trails.
  if (m.stage.transparent() && m.options.loop) {
    const uint32_t* last = m.pending.pixels;
    for (int y = 0; y < m.height(); ++y) {
      const size_t row = size_t(y) * size_t(m.width());
      int x0 = m.width(), x1 = -1;
      for (int x = 0; x < m.width(); ++x)
        if (!m.stage.Empty(last[row + size_t(x)])) x0 = std::min(x0, x), x1 = x;
      if (x1 >= 0) m.pending.dispose = m.pending.dispose.Union(Rect{x0, y, x1 + 1, y + 1});
    }
  }
  try {
    m.Submit(m.pending, true);
    m.Stop();
    m.sink.Put(0x3B);
    m.sink.Flush();
  } catch (...) {
    m.failed = true;
    throw;
  }
  m.finished = true;
}

int Encoder::frames_written() const { return impl_->written; }
uint64_t Encoder::bytes_written() const { return impl_->sink.written(); }

}  // namespace gif
