// Animated GIF files from a movie's frames, encoded as they are drawn: one palette
// for the whole animation chosen from a sample of frames (or a frame's own where
// that is smaller or better), each frame after the first cut to what changed with
// unchanged pixels transparent, the disposal each frame needs, LZW with clear
// codes, the looping extension, delays in hundredths of a second. Portable: no
// platform headers.
//
// Pixels are premultiplied 32-bit BGRA as the renderer draws them (each pixel
// 0xAARRGGBB in a uint32_t), rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gif {

// The GIF's limits: a side of at most 65535 pixels, a delay of at most 65535 hundredths.
constexpr int kMaxSide = 65535;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

enum class Dither : uint8_t { None, Diffuse };

struct Options {
  int width = 0, height = 0;  // pixels, 1 .. kMaxSide each
  // Transparent stage: a pixel less than half covered becomes the one transparent
  // entry, the others their own colour at full cover. Else every pixel is drawn over
  // `background` (0xRRGGBB).
  bool transparent = false;
  uint32_t background = 0xFFFFFF;
  Dither dither = Dither::None;
  bool loop = true;  // the looping extension: play for ever
};

// Where the file's bytes go. Write throws (any exception) when it cannot take them.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(const uint8_t* data, size_t size) = 0;
};

// The bytes in memory (tests, small pictures).
class MemoryOutput : public Output {
 public:
  void Write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  std::vector<uint8_t> bytes;
};

// A frame the encoder cannot take (wrong size, bad options).
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The palette of a whole animation, from a sample of its frames as the encoder will
// see them (the same options: transparency and background decide the colours).
class PaletteBuilder {
 public:
  explicit PaletteBuilder(const Options& options);
  ~PaletteBuilder();
  PaletteBuilder(const PaletteBuilder&) = delete;
  PaletteBuilder& operator=(const PaletteBuilder&) = delete;

  // One sampled frame of options.width x options.height pixels.
  void AddFrame(const uint32_t* pixels);
  // At most 255 colours: the encoder adds the transparent entry after them (the empty
  // stage on a transparent stage, and on either stage the pixels a frame leaves as
  // they were). Empty when a transparent stage showed nothing.
  std::vector<Rgb> Build() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What a PaletteBuilder holds while it lives, at most (its colour counts above all).
size_t PaletteBuilderBytes();

// Which frames of a movie to show and for how long: entry i is the delay of frame i
// in hundredths of a second, each frame ending at the hundredth nearest its true end
// ((i + 1) / fps), or 0 for a frame merged into the next shown one because it would
// last less than 2 hundredths (common decoders show shorter delays as 10). The
// delays of the shown frames add up to the movie's length, count / fps, to the
// nearest hundredth (the last shown frame takes what is left). A delay beyond 65535
// is cut to it. EncodeError for a rate not above 0 or a negative count.
std::vector<uint16_t> FrameDelays(double fps, int count);

// What the encoder holds in memory for frames of `width` x `height` pixels, at most
// (EncodeError for a size the encoder refuses), a thread's stack aside.
size_t EncoderBytes(int width, int height);

class Encoder {
 public:
  // Writes the header, the global palette and the looping extension at once. The
  // palette holds at most 255 colours on a transparent stage, 256 on an opaque one
  // (with 256, unchanged pixels are written again instead of left transparent); the
  // encoder adds the transparent entry after them. EncodeError for a bad size,
  // background or palette.
  Encoder(const Options& options, const std::vector<Rgb>& palette, Output& out);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // The next frame, shown for `delay` hundredths (clamped to 2 .. 65535). The frame
  // before it is written once this one shows what it must dispose of; a frame equal
  // to the one before it only lengthens that one's delay. EncodeError after Finish;
  // what Output::Write throws goes through.
  void AddFrame(const uint32_t* pixels, int delay);
  // Writes the last frame and the trailer. A file without a frame gets one
  // transparent (or background) frame. Frames are mapped and coded on a thread of
  // the encoder's own while the caller draws the next one; it ends here (or with the
  // encoder). Output::Write is only ever called on the caller's thread.
  void Finish();

  // Frames and bytes handed to the Output so far: up to two frames behind AddFrame
  // (the pending one and the one being coded) until Finish.
  int frames_written() const;
  uint64_t bytes_written() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gif
