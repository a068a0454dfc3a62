// moviemaker_goldens MOVIE_DIR GOLDEN_DIR: renders the golden frames of every movie
// of the maker's table from the files in MOVIE_DIR and writes frames.txt and the
// reference pictures into GOLDEN_DIR. Pictures of frames whose pixels did not change
// are left as they are, so a renewal touches only what changed. Run it through
// `make goldens`, which builds it in the configuration the golden test runs in.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "effects.h"
#include "golden.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: moviemaker_goldens MOVIE_DIR GOLDEN_DIR\n");
    return 2;
  }
  const fs::path movies = argv[1], dir = argv[2];
  try {
    golden::File old;
    std::map<std::string, std::string> old_lines;  // picture name -> line
    if (golden::ReadFile((dir / "frames.txt").string(), old, nullptr))
      for (const golden::Frame& f : old.frames) old_lines[golden::PictureName(f.movie, f.frame)] = f.Line();

    fs::create_directories(dir);
    golden::File file;
    file.configuration = golden::Configuration();
    std::set<std::string> pictures;
    int changed = 0;
    for (const mm::MovieRow& row : mm::Movies()) {
      golden::Movie movie(movies.string(), row.file);
      for (int frame : movie.GoldenFrames()) {
        swf::Canvas canvas = movie.Render(frame);
        golden::Frame f{row.file, frame, movie.setting(), golden::Digest(canvas)};
        file.frames.push_back(f);
        std::string name = golden::PictureName(row.file, frame);
        pictures.insert(name);
        pngio::RgbaImage reduced = golden::Reduce(canvas, movie.setting().reduce), kept;
        auto old_line = old_lines.find(name);
        if (old_line != old_lines.end() && old_line->second == f.Line() &&
            pngio::ReadPng((dir / name).string(), kept) && golden::Compare(reduced, kept).differing == 0)
          continue;
        if (!pngio::WritePng((dir / name).string(), reduced))
          throw std::runtime_error("cannot write " + (dir / name).string());
        std::printf("renewed %s\n", f.Line().c_str());
        ++changed;
      }
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".png" && !pictures.count(name)) {
        fs::remove(entry.path());
        std::printf("removed %s\n", name.c_str());
        ++changed;
      }
    }
    if (!golden::WriteFile((dir / "frames.txt").string(), file))
      throw std::runtime_error("cannot write " + (dir / "frames.txt").string());
    std::printf("moviemaker_goldens: %zu frames of %zu movies, %d changed (%s build)\n", file.frames.size(),
                mm::Movies().size(), changed, file.configuration.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "moviemaker_goldens: %s\n", e.what());
    return 1;
  }
  return 0;
}
