/*
 * Parses a GIF held in memory with giflib and composes its frames into full pictures. Decode lets
 * giflib pull the whole input through Read, then walks the saved images in order, because each is
 * drawn on the stage its predecessors left. The callback runs between a frame's drawing and its
 * disposal, and DecodeAll uses it to copy each stage.
 */
#include "gif_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace giftest {

namespace {

// The vector is borrowed and must outlive the decoding. `at` never passes its size, so the
// subtraction in Read cannot wrap.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// Asked for 10 bytes with 4 left, it copies 4 and returns 4, then 0 from there on.
int Read(GifFileType* file, GifByteType* into, int size) {
  auto* r = static_cast<Reader*>(file->UserData);
  size_t n = std::min(size_t(size), r->bytes->size() - r->at);
  std::memcpy(into, r->bytes->data() + r->at, n);
  r->at += n;
  return int(n);
}

// The name and the count sit in consecutive blocks, hence the stop one short of the last. The
// count is little-endian: bytes 1, 0x2C, 0x01 give 300.
bool IsLoop(const ExtensionBlock* blocks, int count, int& loop_count) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock& b = blocks[i];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
      const ExtensionBlock& d = blocks[i + 1];
      if (d.ByteCount >= 3 && d.Bytes[0] == 1) {
        loop_count = d.Bytes[1] | (d.Bytes[2] << 8);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool Decode(const std::vector<uint8_t>& bytes, Gif& gif, std::string& error, const FrameFn& each) {
  Reader reader{&bytes};
  int code = 0;
  GifFileType* file = DGifOpen(&reader, Read, &code);
  if (!file) {
    error = std::string("DGifOpen: ") + GifErrorString(code);
    return false;
  }
  struct Closer {
    GifFileType* f;
    ~Closer() { DGifCloseFile(f, nullptr); }
  } closer{file};
  if (DGifSlurp(file) != GIF_OK) {
    error = std::string("DGifSlurp: ") + GifErrorString(file->Error);
    return false;
  }
  gif = Gif{};
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  gif.global_table_size = file->SColorMap ? file->SColorMap->ColorCount : 0;
  if (file->ImageCount > 0)
    gif.loops = IsLoop(file->SavedImages[0].ExtensionBlocks, file->SavedImages[0].ExtensionBlockCount, gif.loop_count);
  // giflib stores extensions that follow the last image with the file rather than with an image.
  if (!gif.loops) gif.loops = IsLoop(file->ExtensionBlocks, file->ExtensionBlockCount, gif.loop_count);

  const size_t w = size_t(gif.width), h = size_t(gif.height);
  std::vector<uint32_t> stage(w * h, 0), before;
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    FrameInfo info;
    info.x = d.Left;
    info.y = d.Top;
    info.width = d.Width;
    info.height = d.Height;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    if (DGifSavedExtensionToGCB(file, i, &gcb) == GIF_OK) {
      info.disposal = gcb.DisposalMode;
      info.delay = gcb.DelayTime;
      info.transparent = gcb.TransparentColor;
    }
    const ColorMapObject* table = d.ColorMap ? d.ColorMap : file->SColorMap;
    info.local_table = d.ColorMap != nullptr;
    if (!table) {
      error = "frame " + std::to_string(i) + " has no colour table";
      return false;
    }
    info.table_size = table->ColorCount;
    // Keeps the stage writes below in bounds: on a stage 10 wide, a frame at left 6 may be 4 wide
    // but not 5.
    if (d.Left < 0 || d.Top < 0 || size_t(d.Left) + size_t(d.Width) > w || size_t(d.Top) + size_t(d.Height) > h) {
      error = "frame " + std::to_string(i) + " lies outside the picture";
      return false;
    }
    // Must be saved before drawing, since this frame's disposal puts it back.
    if (info.disposal == DISPOSE_PREVIOUS) before = stage;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        int index = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
        // Comes before the range check, so a transparent index may lie beyond the table.
        if (index == info.transparent) continue;
        if (index >= table->ColorCount) {
          error = "frame " + std::to_string(i) + " uses an index beyond its table";
          return false;
        }
        const GifColorType& c = table->Colors[index];
        stage[(size_t(d.Top) + size_t(y)) * w + size_t(d.Left) + size_t(x)] =
            0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
      }
    gif.frames.push_back(info);
    if (each) each(size_t(i), info, stage);
    if (info.disposal == DISPOSE_BACKGROUND) {
      for (int y = 0; y < d.Height; ++y)
        std::fill_n(stage.begin() + std::ptrdiff_t((size_t(d.Top) + size_t(y)) * w + size_t(d.Left)), d.Width, 0u);
    } else if (info.disposal == DISPOSE_PREVIOUS) {
      stage.swap(before);
    }
  }
  return true;
}

bool DecodeAll(const std::vector<uint8_t>& bytes, Gif& gif, std::vector<std::vector<uint32_t>>& stages,
               std::string& error) {
  // After a failure this holds the stages of the frames completed before it.
  stages.clear();
  return Decode(bytes, gif, error, [&](size_t, const FrameInfo&, const std::vector<uint32_t>& s) { stages.push_back(s); });
}

}  // namespace giftest
