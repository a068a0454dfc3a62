// The movie control's saved state: a versioned, bounded binary format of our own.
// It comes back from workbooks of any origin, so the reader takes it as untrusted:
// every size is checked against its limit and against what is there before anything
// is allocated, and whatever does not hold together is a StateError, never a crash.
//
// Layout, little-endian:
//   header (16 bytes): "RXMC", u16 format version (1), u16 0, u32 body length,
//                      u32 CRC-32 of the body
//   body: records, each a u16 tag, a u32 length and that many bytes:
//     1 movie path   UTF-16LE code units (at most kMaxPathUnits)
//     2 flags        u8: 1 playing, 2 loop, 4 embed movie (other bits 0)
//     3 quality      u8 (Quality)
//     4 scale mode   u8 (ScaleMode)
//     5 background   u32 (an OLE colour or kMovieBackground)
//     6 frame        u32 (at most kMaxFrame)
//     7 extent       i32 x, i32 y (HIMETRIC, 1 .. kMaxExtent)
//     8 movie bytes  the movie file (at most kMaxMovieBytes; only with embed movie)
//   Each record at most once; records of other tags are skipped, so that a later
//   revision can add some that this one reads past. A missing record leaves its
//   setting at the default. The reader reads exactly the header and the body, never
//   past them: a state may sit inside a longer stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "moviecontrol/settings.h"

namespace moviecontrol {

class StateError : public std::runtime_error {
 public:
  explicit StateError(const std::string& what) : std::runtime_error(what) {}
};

struct SavedState {
  Settings settings;
  std::vector<uint8_t> movie_bytes;  // empty unless the movie is embedded
  bool operator==(const SavedState& o) const { return settings == o.settings && movie_bytes == o.movie_bytes; }
};

constexpr uint16_t kStateVersion = 1;
constexpr size_t kStateHeaderBytes = 16;
// The largest body a reader accepts: an embedded movie and room for the rest.
constexpr size_t kMaxStateBodyBytes = kMaxMovieBytes + (size_t(1) << 20);

// The state's bytes. Throws StateError when `state` breaks a limit (what it writes,
// the reader reads back equal).
std::vector<uint8_t> EncodeState(const SavedState& state);
// The same for settings and a movie held elsewhere (null or empty: none), which is
// copied only into the result.
std::vector<uint8_t> EncodeState(const Settings& settings, const std::vector<uint8_t>* movie_bytes);
// How many bytes EncodeState writes.
size_t EncodedStateSize(const SavedState& state);
size_t EncodedStateSize(const Settings& settings, size_t movie_bytes);

// Reads up to `size` bytes into `buffer`; returns how many, 0 at the end. Its
// faults (a stream's read error) are its own to throw.
using StateSource = std::function<size_t(uint8_t* buffer, size_t size)>;

// Reads one state from `source`, asking it for no more than the header and the body
// the header announces. Throws StateError.
SavedState DecodeState(const StateSource& source);
// The same from memory: `size` must hold exactly one state.
SavedState DecodeState(const uint8_t* data, size_t size);

}  // namespace moviecontrol
