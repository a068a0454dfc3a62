// What users see: a few frames of every movie the build delivers, drawn by the
// renderer, against the goldens in goldens/. A change to the renderer or to a movie
// that moves any pixel of them fails here until the goldens are renewed on purpose
// (`make goldens`). For each failing frame, reduced pictures of the frame as drawn
// now, as expected and of where they differ are written into GOLDEN_FAILURES.
#include "golden.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

// The build passes these three folders in as macros: the pinned goldens, the movies to check, and
// the place for pictures of failing frames.
const fs::path kGoldens = GOLDEN_DIR;
const fs::path kMovies = GOLDEN_MOVIES;
const fs::path kFailures = GOLDEN_FAILURES;

// Parsed on the first call and kept in a function-local static, so both test cases work on the
// same list whichever of them runs first.
const golden::File& Goldens() {
  static const golden::File file = [] {
    golden::File f;
    std::string error;
    if (!golden::ReadFile((kGoldens / "frames.txt").string(), f, &error))
      testkit::fail(__FILE__, __LINE__, error + " (make goldens writes it)");
    return f;
  }();
  return file;
}

// Pictures of one failing frame; returns where they are, for the message.
std::string WritePictures(const golden::Frame& frame, const pngio::RgbaImage& got, const pngio::RgbaImage* want) {
  // The pixel test removes this folder when it starts, so the first failing frame has to create it
  // again; later calls find it there and change nothing.
  fs::create_directories(kFailures);
  std::string stem = (kFailures / golden::PictureName(frame.movie, frame.frame)).string();
  // Drops the four characters of ".png", so "A-031.png" becomes "A-031" and the files below are
  // named "A-031.actual.png" and so on.
  stem.resize(stem.size() - 4);
  pngio::WritePng(stem + ".actual.png", got);
  // Without a reference there is nothing to compare with, so only the drawn picture is written and
  // the message names the one that is missing.
  if (!want)
    return stem + ".actual.png (no expected picture: " + golden::PictureName(frame.movie, frame.frame) +
           " is missing from " + kGoldens.string() + ")";
  pngio::WritePng(stem + ".expected.png", *want);
  pngio::WritePng(stem + ".diff.png", golden::DiffPicture(got, *want));
  return stem + ".{actual,expected,diff}.png";
}

// The movie as the build delivers it; null (and a failure) when it cannot be read.
std::unique_ptr<golden::Movie> Load(const std::string& file) {
  // Turning the exception into null lets the callers go on to the next movie or frame, so one bad
  // file does not hide the results of the others.
  try {
    return std::make_unique<golden::Movie>(kMovies.string(), file);
  } catch (const std::exception& e) {
    testkit::fail(__FILE__, __LINE__, file + ": " + e.what());
    return nullptr;
  }
}

// Frames 3 and 9 give "(3 9)"; a movie without goldens gives "()".
std::string List(const std::vector<int>& frames) {
  std::string text;
  for (int f : frames) text += (text.empty() ? "" : " ") + std::to_string(f);
  return "(" + text + ")";
}

}  // namespace

TEST_CASE("the goldens hold the frames renewal picks of every movie the maker writes, and no other") {
  std::map<std::string, std::vector<int>> frames;
  // Keeps the order of frames.txt. The lists are compared as vectors below, so a reordered or
  // repeated frame counts as a difference too.
  for (const golden::Frame& f : Goldens().frames) frames[f.movie].push_back(f.frame);
  std::set<std::string> movies;
  for (const mm::MovieRow& row : mm::Movies()) {
    movies.insert(row.file);
    std::unique_ptr<golden::Movie> movie = Load(row.file);
    // A movie that did not load has been reported by Load already. For a movie without goldens,
    // operator[] adds an empty list, which differs from the frames picked; the loop further down
    // passes over that entry because its name is in `movies`.
    if (movie && frames[row.file] != movie->GoldenFrames())
      testkit::fail(__FILE__, __LINE__,
                    std::string(row.file) + " has golden frames " + List(frames[row.file]) + ", renewal picks " +
                        List(movie->GoldenFrames()) + " (a new or changed movie): renew with `make goldens`");
  }
  // The other direction: goldens left behind by a movie that was renamed or dropped from the
  // table.
  for (const auto& [movie, list] : frames)
    if (!movies.count(movie)) testkit::fail(__FILE__, __LINE__, movie + " has goldens but the maker has no such movie");
}

TEST_CASE("every golden frame is drawn with the same pixels as when it was renewed") {
  // An empty list would skip the loop below and pass without comparing anything.
  REQUIRE(!Goldens().frames.empty());
  std::error_code ignored;
  fs::remove_all(kFailures, ignored);  // only this run's failures stay
  const std::string configuration = golden::Configuration();
  std::map<std::string, std::unique_ptr<golden::Movie>> movies;
  int failures = 0;
  for (const golden::Frame& want : Goldens().frames) {
    // A reference to the map's slot, so a loaded movie is kept there and parsed once for all its
    // frames. After a failed load the slot stays null, and each further frame of that movie tries
    // again and counts as a failure.
    auto& movie = movies[want.movie];
    if (!movie && !(movie = Load(want.movie))) {
      ++failures;
      continue;
    }
    const std::string where = want.movie + " frame " + std::to_string(want.frame);
    // A movie that became shorter has no such frame to draw, so this is reported before Render and
    // without pictures.
    if (want.frame > movie->frame_count()) {
      testkit::fail(
          __FILE__, __LINE__,
          where + ": the movie now has " + std::to_string(movie->frame_count()) + " frames; renew with `make goldens`");
      ++failures;
      continue;
    }
    swf::Canvas canvas = movie->Render(want.frame);
    // Takes the setting from the movie as loaded now, not from frames.txt, so that the line
    // describes this run's drawing alone.
    golden::Frame got{want.movie, want.frame, movie->setting(), golden::Digest(canvas)};
    pngio::RgbaImage reduced = golden::Reduce(canvas, movie->setting().reduce), reference;
    bool have_reference = pngio::ReadPng((kGoldens / golden::PictureName(want.movie, want.frame)).string(), reference);
    golden::Comparison picture = golden::Compare(reduced, reference);
    // The digest covers the full canvas and the picture only its reduced form; both must agree.
    // `have_reference` is tested as well, because without a picture `reference` holds nothing to
    // judge by.
    if (got.Line() == want.Line() && have_reference && picture.differing == 0) continue;
    ++failures;
    std::string message = where;
    // With equal lines only the reference picture can be at fault. Otherwise the pixels moved, and
    // the branches tell how much of that the reduced picture shows: at a reduction of 4, one pixel
    // changing by 1 shifts the mean of its 16 by 1/16, which rounding can swallow.
    if (got.Line() == want.Line())
      message += ": the pixels match the golden digest, but the reference picture " +
                 golden::PictureName(want.movie, want.frame) + (have_reference ? " differs" : " is missing") +
                 " (goldens edited by hand?)";
    else if (have_reference && picture.differing == 0)
      message +=
          " is drawn differently from its golden (the reduced pictures agree: the change is finer than they show)";
    else if (have_reference)
      message += " is drawn differently from its golden (" + std::to_string(picture.differing) + " of " +
                 std::to_string(reference.width * reference.height) +
                 " pixels of the reduced picture differ, by up to " + std::to_string(picture.worst) + ")";
    else
      message += " is drawn differently from its golden";
    message += "; pictures: " + WritePictures(want, reduced, have_reference ? &reference : nullptr) +
               "\n      golden: " + want.Line() + "\n      now:    " + got.Line();
    // Goldens rendered by another kind of build are a possible cause besides a changed movie or
    // renderer, so both builds are named, but only when they differ.
    if (Goldens().configuration != configuration)
      message += "\n      (the goldens were rendered by a " + Goldens().configuration + " build, this is " +
                 configuration + ")";
    testkit::fail(__FILE__, __LINE__, message);
  }
  // The advice on renewing is given once, after the messages of the single frames.
  if (failures)
    testkit::note(std::to_string(failures) + " of " + std::to_string(Goldens().frames.size()) +
                  " frames differ. If the change is intended, renew with `make goldens`, look at the pictures "
                  "and commit the renewal as a change of its own (README.md, Testing).");
}
