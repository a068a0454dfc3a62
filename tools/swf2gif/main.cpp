// swf2gif IN.swf OUT.gif [options]: a movie converted into an animated GIF, drawn
// by the player's renderer under the player's memory budget, so that it converts
// every movie the player plays and refuses the same ones.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "wren/budget.h"
#include "wren/gif_convert.h"

namespace swf2gif {
namespace {

// Turns the command line into a Command, reads the whole movie into memory and lets the player's
// renderer write the GIF through a PartFile, which takes the output's name at Commit. While the
// main thread converts, a ProgressLine thread polls the shared GifProgress counters, and the
// interrupt handler sets a flag that the conversion is given. Failures after parsing arrive as
// exceptions and become one line on standard error. The exit status is 0 for success or help, 2
// for a bad command line and 1 for a failure after that.
const char kUsage[] =
    "usage: swf2gif IN.swf OUT.gif [options]\n"
    "Converts a Flash movie into an animated GIF as the player draws it.\n"
    "  --width PX            the picture's width, its height from the stage's shape\n"
    "  --scale S             the stage's pixel size times S (default 1)\n"
    "  --quality Q           low, medium, high (default) or best\n"
    "  --transparent         leave the stage transparent\n"
    "  --background RRGGBB   draw over this colour (default: the movie's own)\n"
    "  --first N, --last N   the frames to convert, from 1 (default: all)\n"
    "  --max-seconds S       cut a longer movie there (default 60)\n"
    "  --dither none|diffuse spread the palette's error over neighbouring pixels\n"
    "  --help                this text\n";

// What the command line asked for; `error` set when it cannot be understood.
struct Command {
  std::string in, out;
  wren::GifSettings settings;
  bool help = false;
  std::string error;
};

// Digits alone pass, so signs and spaces are refused. At most nine of them keep the number below
// 1,000,000,000, which fits a 32-bit long and an int. `value` keeps its default when the text is
// refused.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  value = int(v);
  return true;
}

bool ParsePositive(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Text left over after the number ("2x") stops `end` short of the terminator, and so does text
  // with no number at all. "inf", "nan" and an overflowing "1e999" fail isfinite.
  if (*end != '\0' || !std::isfinite(v) || !(v > 0)) return false;
  value = v;
  return true;
}

bool ParseColour(std::string text, uint32_t& colour) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    // Each digit moves the earlier ones up four bits: "1A" gives 1, then 1 << 4 | 10 = 26. Six
    // digits fill the low 24 bits, with red on top.
    v = v << 4 | uint32_t(d);
  }
  colour = v;
  return true;
}

// Reads the arguments from left to right and stops at the first error. Help returns at once,
// without the checks on files and combinations at the end.
Command Parse(const std::vector<std::string>& args) {
  Command c;
  std::vector<std::string> files;
  // Whether an option was given, which the settings cannot tell because they hold defaults.
  bool width = false, scale = false, first = false, last = false;
  for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      c.help = true;
      return c;
    }
    // A word without two leading dashes is a file name, even one such as "-x".
    if (a.size() < 2 || a.compare(0, 2, "--") != 0 || a == "--") {
      if (a != "--") files.push_back(a);
      continue;
    }
    if (a == "--transparent") {
      c.settings.transparent = true;
      continue;
    }
    static const char* const kWithValue[] = {"--width", "--scale",  "--quality",     "--background",
                                             "--first", "--last",   "--max-seconds", "--dither"};
    // Checked before the value is fetched, so an unknown option in last place is reported as
    // unknown and not as lacking a value.
    bool known = false;
    for (const char* name : kWithValue) known = known || a == name;
    if (!known) {
      c.error = "unknown option " + a;
      break;
    }
    if (i + 1 >= args.size()) {
      c.error = a + " needs a value";
      break;
    }
    // The next word is the value whatever it looks like: in "--width --scale", ParseInt gets
    // "--scale" and refuses it.
    const std::string& v = args[++i];
    if (a == "--width") {
      width = true;
      if (!ParseInt(v, 1, gif::kMaxSide, c.settings.width))
        c.error = "--width takes a width of 1 to " + std::to_string(gif::kMaxSide) + " pixels, not " + v;
    } else if (a == "--scale") {
      scale = true;
      if (!ParsePositive(v, c.settings.scale)) c.error = "--scale takes a positive number, not " + v;
    } else if (a == "--quality") {
      if (!swf::ParseQuality(v, c.settings.quality))
        c.error = "--quality takes low, medium, high or best, not " + v;
    } else if (a == "--background") {
      uint32_t colour;
      if (ParseColour(v, colour))
        c.settings.background = colour;
      else
        c.error = "--background takes a colour as RRGGBB in hexadecimal, not " + v;
    } else if (a == "--first") {
      first = true;
      if (!ParseInt(v, 1, 999999999, c.settings.first)) c.error = "--first takes a frame number from 1, not " + v;
    } else if (a == "--last") {
      last = true;
      if (!ParseInt(v, 1, 999999999, c.settings.last)) c.error = "--last takes a frame number from 1, not " + v;
    } else if (a == "--max-seconds") {
      if (!ParsePositive(v, c.settings.max_seconds))
        c.error = "--max-seconds takes a positive number of seconds, not " + v;
    } else if (a == "--dither") {
      if (v == "none")
        c.settings.dither = gif::Dither::None;
      else if (v == "diffuse")
        c.settings.dither = gif::Dither::Diffuse;
      else
        c.error = "--dither takes none or diffuse, not " + v;
    }
  }
  if (!c.error.empty()) return c;
  // These checks wait until all arguments are read, since options may come in any order. The frame
  // numbers are compared only when both were given, so a lone --first is not measured against the
  // default of --last.
  if (width && scale)
    c.error = "--width and --scale cannot be used together";
  else if (c.settings.transparent && c.settings.background)
    c.error = "--transparent and --background cannot be used together";
  else if (first && last && c.settings.first > c.settings.last)
    c.error = "--first " + std::to_string(c.settings.first) + " comes after --last " + std::to_string(c.settings.last);
  else if (files.size() != 2)
    c.error = files.size() < 2 ? "IN.swf and OUT.gif are needed" : "too many files: " + files[2];
  else {
    c.in = files[0];
    c.out = files[1];
  }
  return c;
}

// UTF-8 of the player's reasons (wide strings).
std::string Utf8(const std::wstring& wide) {
  std::string s;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = uint32_t(wide[i]);
    // Where wchar_t has 16 bits, two surrogates make one character: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. The extra ++i steps over the second half.
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
      const uint32_t low = uint32_t(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the |. U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      s += char(0xC0 | c >> 6);
      s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += char(0xE0 | c >> 12);
      s += char(0x80 | (c >> 6 & 0x3F));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xF0 | c >> 18);
      s += char(0x80 | (c >> 12 & 0x3F));
      s += char(0x80 | (c >> 6 & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// Rounds to the nearest second: 89.6 gives "1:30". Minutes run on past the hour, so 3700 gives
// "61:40".
std::string Clock(double seconds) {
  const long s = long(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// The line on the terminal that shows how far the conversion is, rewritten in place
// a few times a second until Stop.
class ProgressLine {
 public:
  // Keeps a reference to `progress`, which must therefore outlive this object.
  explicit ProgressLine(const wren::GifProgress& progress)
      : progress_(progress), start_(std::chrono::steady_clock::now()), thread_([this] { Run(); }) {}
  ~ProgressLine() { Stop(); }

  // Can be called again, as the destructor does: a second call finds stop_ set and returns. The
  // flag changes under the lock so that Run cannot miss the wake-up between testing it and going
  // to sleep. The lock is let go before join, because Run needs it to finish.
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) return;
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // The thread has ended, so shown_ and width_ can be read without the lock. Blanks wipe the
    // line and leave the cursor at its start for the next message.
    if (shown_) WriteErr("\r" + std::string(width_, ' ') + "\r");
  }

 private:
  void Run() {
    // wait_for gives up the lock while it sleeps and returns stop_: false after 200 ms draws the
    // line, true ends the loop. A conversion that ends sooner shows no line.
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, std::chrono::milliseconds(200), [this] { return stop_; })) Show();
  }

  void Show() {
    // Copied once, so that the count and the estimate in one line agree.
    const int total = progress_.total, done = progress_.done;
    if (total <= 0) return;
    std::string line = "swf2gif: frame " + std::to_string(done) + " of " + std::to_string(total);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The average time per finished frame times the frames left: 10 s for 20 of 60 frames gives
    // 0.5 x 40, "0:20 left". Nothing is estimated before the first frame, which also avoids
    // dividing by zero.
    if (done > 0) line += ", " + Clock(elapsed / done * (total - done)) + " left";
    // Padding to the previous length covers what a longer line left behind, so width_ never
    // shrinks.
    if (line.size() < width_) line += std::string(width_ - line.size(), ' ');
    width_ = line.size();
    WriteErr("\r" + line);
    shown_ = true;
  }

  const wren::GifProgress& progress_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;
  size_t width_ = 0;
  std::thread thread_;  // last: it starts once the rest is ready
};

// Lives as long as the process, because the handler keeps a pointer to it after Swf2Gif returns.
std::atomic<bool> interrupted{false};

int Fail(const std::string& line) {
  WriteErr("swf2gif: " + line + "\n");
  return 1;
}

}  // namespace

int Swf2Gif(const std::vector<std::string>& args) {
  const Command c = Parse(args);
  if (c.help) {
    WriteOut(kUsage);
    return 0;
  }
  if (!c.error.empty()) {
    WriteErr("swf2gif: " + c.error + " (swf2gif --help lists the options)\n");
    return 2;
  }
  // Installed before the output is created, so that an interrupt unwinds through PartFile's
  // destructor, which removes the partial file.
  CancelOnInterrupt(interrupted);
  try {
    std::vector<uint8_t> movie;
    // FileError is caught close to each use to tell reading from writing; further out it would be
    // reported as a movie that cannot be converted.
    try {
      movie = ReadWholeFile(c.in, wren::kMaxFileBytes);
    } catch (const FileError& e) {
      return Fail("cannot read " + Quoted(c.in) + ": " + e.what());
    }
    wren::GifProgress progress;
    wren::GifResult result;
    try {
      // Opened before the conversion, so an output that cannot be created fails before the long
      // work.
      PartFile out(c.out);
      {
        // This scope ends the progress line before Commit. When the conversion throws, unwinding
        // also erases it before a handler prints its message.
        std::unique_ptr<ProgressLine> line;
        if (StderrIsTerminal()) line = std::make_unique<ProgressLine>(progress);
        result = wren::ConvertToGif(movie.data(), movie.size(), c.settings, out, wren::PlayerMemory(), &progress,
                                    &interrupted);
      }
      // Reached only when the conversion returned normally; otherwise the destructor deletes the
      // partial file and the old output stays.
      out.Commit();
    } catch (const FileError& e) {
      return Fail("cannot write " + Quoted(c.out) + ": " + e.what());
    }
    std::string summary = std::to_string(result.frames) + (result.frames == 1 ? " frame, " : " frames, ") + std::to_string(result.width) + " x " +
                          std::to_string(result.height) + ", " + std::to_string(result.bytes) + " bytes, " +
                          Seconds(result.seconds);
    if (result.cut) {
      char at[32];
      std::snprintf(at, sizeof at, "%g", c.settings.max_seconds);
      summary += std::string(", cut at ") + at + " s";
    }
    // The summary goes to standard output and progress to standard error, so a redirected output
    // holds the summary alone.
    WriteOut(summary + "\n");
    return 0;
  } catch (const wren::Refusal& r) {
    return Fail("cannot convert the movie " + Quoted(c.in) + ": " + Utf8(r.reason()));
  } catch (const wren::Cancelled&) {
    return Fail("interrupted; " + Quoted(c.out) + " was not written");
  } catch (const std::bad_alloc&) {
    // Must come before std::exception, its base class, which would otherwise catch it.
    return Fail("out of memory converting " + Quoted(c.in));
  } catch (const std::exception& e) {
    return Fail("cannot convert the movie " + Quoted(c.in) + ": " + e.what());
  }
}

}  // namespace swf2gif
