// Golden frames: a few frames of every movie the maker writes, as the renderer in
// swf/ draws them, pinned by a digest of their pixels and a reduced reference
// picture. The golden test compares against them; moviemaker_goldens renews them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pngio/png_io.h"
#include "swf/render.h"

namespace golden {

// How one movie is drawn for its goldens.
struct Setting {
  int width = 0, height = 0;
  bool transparent = true;
  int reduce = 4;  // the reference picture is the canvas reduced this many times across
};

// One golden frame: a line of frames.txt.
struct Frame {
  std::string movie;  // file name, "A.dll"
  int frame = 0;      // 1 is the first frame, as swfrender counts
  Setting setting;
  std::string digest;  // 16 hex digits

  // The line in frames.txt; two frames agree when their lines are equal.
  std::string Line() const;
};

// One movie as the renderer sees it, read from the file the maker wrote.
class Movie {
 public:
  // `file` in `dir`, as the maker's table names it ("A.dll", "banner.swf"). Throws
  // std::runtime_error when the file cannot be read, swf::Error when it does not parse.
  Movie(const std::string& dir, const std::string& file);
  int frame_count() const;
  // Effect movies at half their stage size (400 x 300) over a transparent stage, as
  // the overlay draws them, with 100 x 75 reference pictures; the banner at full size
  // (468 x 60) over its background colour, as the About window shows it, with
  // 234 x 30 ones. Small enough to keep the reference pictures a few KB each.
  const Setting& setting() const { return setting_; }
  // Frame `frame` (from 1) drawn at setting(), fitted as the overlay fits it.
  swf::Canvas Render(int frame) const;
  // The frames renewal picks: five spread over the movie, at 10%, 30% .. 90%.
  std::vector<int> GoldenFrames() const;

 private:
  std::shared_ptr<const swf::Movie> movie_;
  Setting setting_;
};

// FNV-1a (64-bit) over the size and the premultiplied pixels, little-endian: 16 hex digits.
std::string Digest(const swf::Canvas& canvas);
// The reference picture: the canvas reduced `factor` times across (each pixel the
// rounded mean of factor x factor, premultiplied), as straight RGBA.
pngio::RgbaImage Reduce(const swf::Canvas& canvas, int factor);

struct Comparison {
  long differing = 0;  // pixels that differ in any channel
  int worst = 0;       // largest channel difference
  bool same_size = true;
};
Comparison Compare(const pngio::RgbaImage& got, const pngio::RgbaImage& want);
// The expected picture over white at half contrast, the differing pixels in magenta.
pngio::RgbaImage DiffPicture(const pngio::RgbaImage& got, const pngio::RgbaImage& want);

// frames.txt in the golden folder.
struct File {
  std::string configuration;  // the build that rendered them, from the header
  std::vector<Frame> frames;
};
// False (and `error` set) when the file cannot be read or a line does not read.
bool ReadFile(const std::string& path, File& file, std::string* error);
bool WriteFile(const std::string& path, const File& file);

// The reference picture of one golden frame in the golden folder: "A-031.png".
std::string PictureName(const std::string& movie, int frame);

// The build this code is compiled in, e.g. "RelWithDebInfo, ASan/UBSan".
std::string Configuration();

}  // namespace golden
