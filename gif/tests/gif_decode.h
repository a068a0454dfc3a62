// The encoder's files read back by an independent decoder (giflib) and drawn as a
// viewer draws them: each frame over what the frames before it left, the disposal
// applied after it, the stage empty (alpha 0) at the start. Used by the tests and by
// the benchmark's comparison with the frames as drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace giftest {

struct FrameInfo {
  int x = 0, y = 0, width = 0, height = 0;
  int disposal = 0;      // 0 .. 3 as in the graphic control extension
  int delay = 0;         // hundredths
  int transparent = -1;  // the transparent index, -1 for none
  bool local_table = false;
  int table_size = 0;  // the entries of the table the frame uses
};

struct Gif {
  int width = 0, height = 0;
  bool loops = false;
  int loop_count = -1;  // from the NETSCAPE2.0 extension, -1 when there is none
  int global_table_size = 0;
  std::vector<FrameInfo> frames;
};

// What the stage shows after each frame: 0xAARRGGBB, alpha 0 (empty) or 255.
using FrameFn = std::function<void(size_t index, const FrameInfo& info, const std::vector<uint32_t>& stage)>;

// Decodes `bytes`; false with `error` set when giflib refuses them.
bool Decode(const std::vector<uint8_t>& bytes, Gif& gif, std::string& error, const FrameFn& each = nullptr);

// Every stage as shown, for small pictures.
bool DecodeAll(const std::vector<uint8_t>& bytes, Gif& gif, std::vector<std::vector<uint32_t>>& stages,
               std::string& error);

}  // namespace giftest
