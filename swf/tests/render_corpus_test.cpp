// Third-party rendering cases: each movie's last frame against its reference image,
// with the tolerance its test.toml gives. Every channel value (R, G, B and A each)
// further than the tolerance from the reference counts once against the case's
// max_outliers, as the suite that published the tolerances counts them. A case that
// suite marks known_failure is reported, not held to its budget, but must not get
// worse than the figure kKnownFailures holds for it. Set TESSALY_RENDER_OUT to a
// folder to keep our renders and difference images there.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "pngio/png_io.h"
#include "swf/reader.h"
#include "swf/render.h"
#include "testkit.h"

namespace {

// Walks the corpus folder in name order and, for each case, reads its settings, draws one frame at
// the size of the reference image and counts the pixels that stray from it. The settings steer
// both ends: the frame to seek to and the drawing quality first, then the limits the comparison is
// judged by. A case marked as a known failure is reported and counted, but too many outliers there
// do not fail the test.
const std::string kCorpus = std::string(TESSALY_SHARED_DIR) + "/corpus/swf-render";

// These defaults stand for keys the settings leave out, or when test.toml cannot be opened: one
// frame, and an exact match.
struct CaseSettings {
  int frames = 1;
  int tolerance = 0;
  // Counts pixels, not channels.
  long max_outliers = 0;
  bool known_failure = false;
  swf::Quality quality = swf::Quality::High;
};

// The few keys of test.toml that matter here, read line by line.
CaseSettings ReadSettings(const std::string& path) {
  CaseSettings s;
  std::ifstream in(path);
  std::string line;
  // Looks in the current `line` and gives what follows the '=', less leading blanks. Trailing text
  // stays, which atoi ignores: "tolerance = 3 # x" gives "3 # x", read as 3.
  auto value = [&](const std::string& key) -> std::string {
    size_t k = line.find(key);
    if (k == std::string::npos) return "";
    size_t eq = line.find('=', k + key.size());
    if (eq == std::string::npos) return "";
    std::string v = line.substr(eq + 1);
    v.erase(0, v.find_first_not_of(" \t"));
    return v;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // These keys must start the line, while quality below is found anywhere in it.
    if (line.rfind("num_frames", 0) == 0) s.frames = std::atoi(value("num_frames").c_str());
    if (line.rfind("tolerance", 0) == 0) s.tolerance = std::atoi(value("tolerance").c_str());
    if (line.rfind("max_outliers", 0) == 0) s.max_outliers = std::atol(value("max_outliers").c_str());
    if (line.rfind("known_failure", 0) == 0) s.known_failure = value("known_failure").rfind("true", 0) == 0;
    if (size_t q = line.find("quality = \""); q != std::string::npos) {
      // 11 is the length of `quality = "`, so `start` is the first letter of the name. A name
      // ParseQuality refuses falls back to High.
      size_t start = q + 11, end = line.find('"', start);
      if (end != std::string::npos && !swf::ParseQuality(line.substr(start, end - start), s.quality))
        s.quality = swf::Quality::High;
    }
  }
  return s;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What we draw of the cases the suite marks known_failure, at most: channel values
// past the tolerance. A change that draws one of them worse fails; one that draws it
// better lowers its figure here.
const struct {
  const char* name;
  long most;
} kKnownFailures[] = {
    {"simple_shapes__strokes__scale", 3093},
};

struct Comparison {
  long outliers = 0;  // channel values further than the tolerance
  int worst = 0;
};

Comparison Compare(const pngio::RgbaImage& got, const pngio::RgbaImage& want, int tolerance, pngio::RgbaImage* diff) {
  Comparison c;
  if (diff) *diff = want;
  for (size_t i = 0; i + 3 < want.pixels.size(); i += 4) {
    int d = 0;
    for (int k = 0; k < 4; ++k) {
      const int dk = std::abs(int(got.pixels[i + k]) - int(want.pixels[i + k]));
      d = std::max(d, dk);
      if (dk > tolerance) ++c.outliers;
    }
    c.worst = std::max(c.worst, d);
    if (diff) {
      uint8_t* p = &diff->pixels[i];
      bool bad = d > tolerance;
      p[0] = bad ? 255 : uint8_t(p[0] / 4);
      p[1] = bad ? 0 : uint8_t(p[1] / 4);
      p[2] = bad ? 255 : uint8_t(p[2] / 4);
      p[3] = 255;
    }
  }
  return c;
}

}  // namespace

TEST_CASE("third-party rendering cases match their reference images") {
  DIR* d = opendir(kCorpus.c_str());
  if (!d) SKIP("no third-party corpus at " + kCorpus);
  std::vector<std::string> cases;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') cases.push_back(e->d_name);
  closedir(d);
  std::sort(cases.begin(), cases.end());
  const char* out_dir = std::getenv("TESSALY_RENDER_OUT");

  int passed = 0, known = 0;
  for (const std::string& name : cases) {
    std::string dir = kCorpus + "/" + name;
    CaseSettings s = ReadSettings(dir + "/test.toml");
    pngio::RgbaImage want;
    std::string error;
    if (!pngio::ReadPng(dir + "/output.expected.png", want, &error)) {
      CHECK_EQ(error, std::string());
      continue;
    }
    std::vector<uint8_t> data = ReadFile(dir + "/test.swf");
    auto movie = std::make_shared<swf::Movie>(swf::ParseMovie(data.data(), data.size()));
    swf::MoviePlayer player(movie);
    player.Seek(s.frames - 1);
    swf::Canvas canvas(want.width, want.height);
    swf::View view;
    view.offset_x = -movie->info.frame.xmin / 20.0;
    view.offset_y = -movie->info.frame.ymin / 20.0;
    view.quality = s.quality;
    player.Render(canvas, view, false);
    pngio::RgbaImage got = pngio::ToRgba(canvas);
    pngio::RgbaImage diff;
    Comparison c = Compare(got, want, s.tolerance, out_dir ? &diff : nullptr);
    if (out_dir) {
      pngio::WritePng(std::string(out_dir) + "/" + name + ".png", got);
      pngio::WritePng(std::string(out_dir) + "/" + name + ".diff.png", diff);
    }
    bool ok = c.outliers <= s.max_outliers;
    long held = -1;  // the figure held for a known failure
    for (const auto& k : kKnownFailures)
      if (name == k.name) held = k.most;
    std::ostringstream msg;
    msg << (ok ? "pass " : s.known_failure ? "FAIL (marked known_failure) " : "FAIL ") << name << ": "
        << c.outliers << " channel values off (at most " << s.max_outliers << "), worst difference " << c.worst
        << " (tolerance " << s.tolerance << ", quality " << swf::QualityName(s.quality) << ")";
    if (s.known_failure) msg << "; held at " << held;
    testkit::note(msg.str());
    if (ok) ++passed;
    if (!ok && s.known_failure) ++known;
    if (s.known_failure) {
      CHECK(held >= 0);  // a known failure without a figure held for it
      CHECK(c.outliers <= held);
    } else {
      CHECK(ok);
    }
  }
  testkit::note(std::to_string(passed) + " of " + std::to_string(cases.size()) + " cases pass; " +
                std::to_string(known) + " marked known_failure fail");
}
