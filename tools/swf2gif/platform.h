// What swf2gif needs of the system, in UTF-8 throughout: the whole input file, an
// output that appears under its name only once it is complete, the terminal, and
// Ctrl+C. platform.cpp implements it for POSIX and for Windows (wide paths there),
// and holds the program's entry point, which hands the arguments to Swf2Gif.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/encoder.h"

namespace swf2gif {

// The program itself (main.cpp): the arguments after the program's name, in UTF-8.
int Swf2Gif(const std::vector<std::string>& args);

// A file operation that failed, with the system's reason in words.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole of the file at `path`. Throws FileError, also when it holds more than
// `max_bytes`.
std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t max_bytes);

// The bytes of a file written beside `path` under a name of its own
// ("PATH.part-..."), which Commit renames to `path` (replacing what was there).
// Until then `path` is untouched; a file not committed is removed.
class PartFile : public gif::Output {
 public:
  explicit PartFile(const std::string& path);  // throws FileError
  ~PartFile() override;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void Write(const uint8_t* data, size_t size) override;  // throws FileError
  void Commit();                                          // throws FileError

 private:
  void Flush();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<uint8_t> buffer_;
  std::string path_;
};

bool StderrIsTerminal();

// Writes UTF-8 text to standard output or error (on a Windows console in its own
// characters).
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

// Sets `flag` on Ctrl+C (and, on POSIX, SIGTERM and SIGHUP) instead of ending the
// process, so that the conversion stops and removes what it wrote.
void CancelOnInterrupt(std::atomic<bool>& flag);

}  // namespace swf2gif
