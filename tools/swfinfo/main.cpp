// swfinfo: the header of each SWF file, one line per file, and with --tags a count
// of each kind of tag.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "swf/header.h"
#include "swf/reader.h"

namespace {

const char kUsage[] =
    "usage: swfinfo [--tags] FILE...\n"
    "  Prints one line per file:\n"
    "    FILE: SIG vVERSION width=W height=H xmin=X ymin=Y rate=R frames=N\n"
    "  SIG is FWS (uncompressed), CWS (zlib) or ZWS (LZMA). W, H, X and Y are twips\n"
    "  (W = Xmax - Xmin, H = Ymax - Ymin). R is the frame rate in frames per second,\n"
    "  exact, with at least two decimals. N is the frame count.\n"
    "  --tags  also parses each movie and lists, after its line, one line\n"
    "          \"  TAG COUNT\" per kind of top-level tag, in order of first use.\n"
    "  A file that cannot be read gets a line \"swfinfo: FILE: REASON\" on stderr;\n"
    "  the exit status is 1 when any file failed, 0 otherwise.\n";

// Whole files are read only for --tags; larger ones are refused.
constexpr long kMaxFileSize = 512L << 20;

// Lets a unique_ptr close the file on every way out; it is not called for a null pointer.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  // errno is read right after the failed open, before another call can change it.
  if (!f) throw swf::Error(std::string("cannot open the file (") + std::strerror(errno) + ")");
  return f;
}

// Seeks to the end for the size and then back to the start, so it does not matter how much of the
// file was read before.
std::vector<uint8_t> ReadAll(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) throw swf::Error("cannot read the file");
  const long size = std::ftell(f);
  if (size < 0) throw swf::Error("cannot read the file");
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (size > kMaxFileSize) throw swf::Error("file larger than 512 MB");
  std::rewind(f);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  // A short read counts as a failure; a partly filled buffer never reaches the parser.
  if (std::fread(data.data(), 1, data.size(), f) != data.size()) throw swf::Error("cannot read the file");
  return data;
}

const char* Signature(swf::Compression c) {
  switch (c) {
    case swf::Compression::None: return "FWS";
    case swf::Compression::Zlib: return "CWS";
    case swf::Compression::Lzma: return "ZWS";
  }
  return "?";
}

// An 8.8 rate as an exact decimal: 24.00, 30.50, 18.203125.
std::string FormatRate(uint16_t rate) {
  char text[32];
  // Eight decimals are exact, since 1/256 is 0.00390625.
  std::snprintf(text, sizeof text, "%.8f", rate / 256.0);
  // Zeros are cut from the end until the point is third from last, which keeps two decimals. A
  // rate of 7808 is 30.5: "30.50000000" shrinks to "30.50".
  std::string s = text;
  while (s.size() > 3 && s.back() == '0' && s[s.size() - 3] != '.') s.pop_back();
  return s;
}

std::string HeaderLine(const std::string& path, const swf::MovieInfo& info) {
  // Widened to 64 bits before subtracting, so that extreme bounds cannot overflow.
  const int64_t width = int64_t{info.frame.xmax} - info.frame.xmin;
  const int64_t height = int64_t{info.frame.ymax} - info.frame.ymin;
  char text[256];
  std::snprintf(text, sizeof text, " %s v%u width=%" PRId64 " height=%" PRId64 " xmin=%d ymin=%d rate=%s frames=%u",
                Signature(info.compression), unsigned{info.version}, width, height, int{info.frame.xmin},
                int{info.frame.ymin}, FormatRate(info.frame_rate).c_str(), unsigned{info.frame_count});
  // The path is joined outside the fixed buffer, as its length has no limit.
  return path + ":" + text;
}

// The code a parsed tag was read from.
uint16_t CodeOf(const swf::Tag& tag) {
  // Tag derives from the variant, and the cast hands std::visit that base. For each type only its
  // own `if constexpr` branch is compiled.
  return std::visit(
      [](const auto& t) -> uint16_t {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, swf::ShowFrame>) return swf::kShowFrame;
        if constexpr (std::is_same_v<T, swf::SetBackgroundColor>) return swf::kSetBackgroundColor;
        if constexpr (std::is_same_v<T, swf::FileAttributes>) return swf::kFileAttributes;
        if constexpr (std::is_same_v<T, swf::DefineSprite>) return swf::kDefineSprite;
        // A tag the reader has no type for still carries the code it was read with.
        if constexpr (std::is_same_v<T, swf::UnknownTag>) return t.code;
        // One type stands for several tags here, and its version tells which; a version other than
        // 2, 3 or 4 falls back to the first shape tag.
        if constexpr (std::is_same_v<T, swf::DefineShape>) {
          if (t.version == 4) return swf::kDefineShape4;
          if (t.version == 3) return swf::kDefineShape3;
          return t.version == 2 ? swf::kDefineShape2 : swf::kDefineShape;
        }
        if constexpr (std::is_same_v<T, swf::DefineMorphShape>)
          return t.version == 2 ? swf::kDefineMorphShape2 : swf::kDefineMorphShape;
        if constexpr (std::is_same_v<T, swf::PlaceObject>) {
          if (t.version == 1) return swf::kPlaceObject;
          return t.version == 3 ? swf::kPlaceObject3 : swf::kPlaceObject2;
        }
        if constexpr (std::is_same_v<T, swf::RemoveObject>)
          return t.version == 1 ? swf::kRemoveObject : swf::kRemoveObject2;
      },
      static_cast<const swf::Tag::variant&>(tag));
}

// "  TAG COUNT" lines, in order of each kind's first appearance.
std::string TagLines(const swf::Movie& movie) {
  // A list searched from the front rather than a map, because it keeps the order of first use:
  // tags A, B, A give A 2, then B 1. A sprite counts as one tag, whatever it contains.
  std::vector<std::pair<uint16_t, size_t>> counts;
  for (const swf::Tag& tag : movie.tags) {
    const uint16_t code = CodeOf(tag);
    auto it = counts.begin();
    while (it != counts.end() && it->first != code) ++it;
    if (it == counts.end()) counts.emplace_back(code, 1);
    else ++it->second;
  }
  std::string out;
  for (const auto& [code, count] : counts)
    out += std::string("  ") + swf::TagName(code) + " " + std::to_string(count) + "\n";
  return out;
}

// Prints the report for one file: the header line, then with `tags` the tag lines.
// Throws swf::Error (with the reason) when the file cannot be read; the header line
// is out by then when only the tags are damaged.
void Describe(const std::string& path, bool tags) {
  File f = Open(path);
  std::FILE* raw = f.get();
  // The source borrows the file from `f`, which must stay open as long as the source is used.
  const swf::ByteSource source = [raw](uint8_t* buf, size_t size) { return std::fread(buf, 1, size, raw); };
  const swf::MovieInfo info = swf::ReadHeader(source);
  // Printed before the tags are parsed, so the header line appears even if parsing then throws.
  std::printf("%s\n", HeaderLine(path, info).c_str());
  if (!tags) return;
  const std::vector<uint8_t> data = ReadAll(raw);
  std::fputs(TagLines(swf::ParseMovie(data.data(), data.size())).c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool tags = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Help ends the program at once, before any file is opened, even when files were named earlier
    // on the line.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The switch may stand anywhere and applies to all files. Whatever is not a known option is
    // taken as a path.
    if (a == "--tags") tags = true;
    else paths.push_back(a);
  }
  if (paths.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // An error in one file is reported and remembered, and the loop goes on with the next.
  int status = 0;
  for (const std::string& path : paths) {
    try {
      Describe(path, tags);
    } catch (const std::exception& e) {
      // stdout may be buffered; flushing it first keeps the error after the lines already printed
      // when both streams go to the same place.
      std::fflush(stdout);
      std::fprintf(stderr, "swfinfo: %s: %s\n", path.c_str(), e.what());
      status = 1;
    }
  }
  return status;
}
