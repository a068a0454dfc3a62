// Errors of the SWF library: one exception type that carries a clear message and,
// where a tag is at fault, that tag's code and byte offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace swf {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
  Error(const std::string& what, int tag_code, uint64_t offset)
      : std::runtime_error(what), tag_code_(tag_code), offset_(offset) {}
  int tag_code() const { return tag_code_; }  // -1 when no tag is at fault
  uint64_t offset() const { return offset_; }  // in the uncompressed stream

 private:
  int tag_code_ = -1;
  uint64_t offset_ = 0;
};

}  // namespace swf
