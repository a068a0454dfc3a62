#include <algorithm>
#include <cstring>
#include <string>

#include "header/bit_reader.h"
#include "header/stream.h"
#include "parse/shape_reader.h"
#include "swf/header.h"
#include "swf/reader.h"

namespace swf {
namespace {

// Sprites may not hold sprites; a file that nests them anyway is refused past this.
constexpr int kMaxSpriteNesting = 8;

// FILTERLIST, kept as its raw bytes; each filter's size follows from its id.
std::vector<uint8_t> ReadFilterListBytes(BitReader& r) {
  size_t start = r.pos();
  uint8_t count = r.U8();
  for (int i = 0; i < count; ++i) {
    uint8_t id = r.U8();
    switch (id) {
      case 0:
        r.Skip(23);
        break;  // drop shadow
      case 1:
        r.Skip(9);
        break;  // blur
      case 2:
        r.Skip(15);
        break;  // glow
      case 3:
        r.Skip(27);
        break;   // bevel
      case 4:    // gradient glow
      case 7: {  // gradient bevel
        uint8_t colors = r.U8();
        r.Skip(size_t(colors) * 5 + 19);
        break;
      }
      case 5: {  // convolution
        uint8_t w = r.U8(), h = r.U8();
        r.Skip(8 + size_t(w) * h * 4 + 5);
        break;
      }
      case 6:
        r.Skip(80);
        break;  // colour matrix
      default:
        throw Error("unknown filter id " + std::to_string(id));
    }
  }
  size_t end = r.pos();
  r.Seek(start);
  return r.Bytes(end - start);
}

PlaceObject ReadPlaceObject1(BitReader& r) {
  PlaceObject p;
  p.version = 1;
  p.character_id = r.U16();
  p.depth = r.U16();
  p.matrix = r.ReadMatrix();
  if (!r.at_end()) p.color_transform = r.ReadColorTransform(false);
  return p;
}

PlaceObject ReadPlaceObject23(BitReader& r, int version) {
  PlaceObject p;
  p.version = uint8_t(version);
  uint8_t flags = r.U8();
  uint8_t flags3 = version >= 3 ? r.U8() : 0;
  p.move = flags & 0x01;
  p.depth = r.U16();
  bool has_class = flags3 & 0x08;
  p.has_image = flags3 & 0x10;
  if (has_class || (p.has_image && (flags & 0x02))) p.class_name = r.String();
  if (flags & 0x02) p.character_id = r.U16();
  if (flags & 0x04) p.matrix = r.ReadMatrix();
  if (flags & 0x08) p.color_transform = r.ReadColorTransform(true);
  if (flags & 0x10) p.ratio = r.U16();
  if (flags & 0x20) p.name = r.String();
  if (flags & 0x40) p.clip_depth = r.U16();
  if (flags3 & 0x01) {
    p.has_filters = true;
    p.filter_bytes = ReadFilterListBytes(r);
  }
  if (flags3 & 0x02) p.blend_mode = r.U8();
  if (flags3 & 0x04) p.cache_as_bitmap = r.U8();
  if (flags3 & 0x20) p.visible = r.U8();
  if (flags3 & 0x40) p.background_color = r.ReadRgba();
  if (flags & 0x80) {
    p.has_clip_actions = true;
    p.clip_actions_bytes = r.Rest();
  }
  return p;
}

std::vector<Tag> ReadTags(BitReader& r, size_t base_offset, int nesting, ParseBudget& budget,
                          const ParseOptions& options);

// The tags the player reads; every other one is an UnknownTag.
bool IsKnown(uint16_t code) {
  switch (code) {
    case kShowFrame:
    case kSetBackgroundColor:
    case kFileAttributes:
    case kDefineShape:
    case kDefineShape2:
    case kDefineShape3:
    case kDefineShape4:
    case kDefineMorphShape:
    case kDefineMorphShape2:
    case kPlaceObject:
    case kPlaceObject2:
    case kPlaceObject3:
    case kRemoveObject:
    case kRemoveObject2:
    case kDefineSprite:
      return true;
    default:
      return false;
  }
}

UnknownTag Unknown(uint16_t code, BitReader& body, size_t body_offset, ParseBudget& budget,
                   const ParseOptions& options) {
  UnknownTag t{code, {}, body_offset, uint32_t(body.remaining())};
  if (options.keep_unknown_bodies) {
    budget.Take(body.remaining(), 1);
    t.body = body.Rest();
  }
  return t;
}

Tag ReadTag(uint16_t code, BitReader& body, size_t body_offset, int nesting, ParseBudget& budget,
            const ParseOptions& options) {
  switch (code) {
    case kShowFrame:
      return ShowFrame{};
    case kSetBackgroundColor:
      return SetBackgroundColor{body.ReadRgb()};
    case kFileAttributes: {
      FileAttributes f;
      for (int i = 0; i < 4 && !body.at_end(); ++i) f.flags |= uint32_t(body.U8()) << (8 * i);
      return f;
    }
    case kDefineShape:
      return ReadDefineShape(body, 1, budget);
    case kDefineShape2:
      return ReadDefineShape(body, 2, budget);
    case kDefineShape3:
      return ReadDefineShape(body, 3, budget);
    case kDefineShape4:
      return ReadDefineShape(body, 4, budget);
    case kDefineMorphShape:
      return ReadDefineMorphShape(body, 1, budget);
    case kDefineMorphShape2:
      return ReadDefineMorphShape(body, 2, budget);
    case kPlaceObject:
      return ReadPlaceObject1(body);
    case kPlaceObject2:
      return ReadPlaceObject23(body, 2);
    case kPlaceObject3:
      return ReadPlaceObject23(body, 3);
    case kRemoveObject: {
      RemoveObject o;
      o.version = 1;
      o.character_id = body.U16();
      o.depth = body.U16();
      return o;
    }
    case kRemoveObject2: {
      RemoveObject o;
      o.version = 2;
      o.depth = body.U16();
      return o;
    }
    case kDefineSprite: {
      if (nesting >= kMaxSpriteNesting) throw Error("sprites nested too deeply");
      DefineSprite s;
      s.id = body.U16();
      s.frame_count = body.U16();
      s.tags = ReadTags(body, body_offset, nesting + 1, budget, options);
      return s;
    }
    default:
      return Unknown(code, body, body_offset, budget, options);
  }
}

// Reads tags up to an End tag or the end of the data, whichever comes first.
// `base_offset` is where `r`'s data starts in the movie, for error messages.
std::vector<Tag> ReadTags(BitReader& r, size_t base_offset, int nesting, ParseBudget& budget,
                          const ParseOptions& options) {
  std::vector<Tag> tags;
  while (!r.at_end()) {
    size_t offset = base_offset + r.pos();
    if (r.remaining() < 2) throw Error("truncated tag header at offset " + std::to_string(offset), -1, offset);
    uint16_t code_and_length = r.U16();
    uint16_t code = code_and_length >> 6;
    size_t length = code_and_length & 0x3F;
    if (length == 0x3F) {
      if (r.remaining() < 4)
        throw Error(std::string(TagName(code)) + " at offset " + std::to_string(offset) + ": truncated tag header",
                    code, offset);
      length = r.U32();
    }
    if (length > r.remaining())
      throw Error(
          std::string(TagName(code)) + " at offset " + std::to_string(offset) + ": tag length past the end of the data",
          code, offset);
    if (code == kEnd) break;
    size_t body_offset = base_offset + r.pos();
    BitReader body = r.Slice(length);
    try {
      GrowByOne(tags, budget);
      tags.push_back(ReadTag(code, body, body_offset, nesting, budget, options));
    } catch (const LimitError&) {
      throw;  // the movie as a whole, not this tag
    } catch (const Error& e) {
      if (e.tag_code() >= 0) throw;  // a tag inside a sprite already named itself
      throw Error(std::string(TagName(code)) + " at offset " + std::to_string(offset) + ": " + e.what(), code, offset);
    }
  }
  return tags;
}

// The movie's bytes from its stream, through a buffer that holds what was read and
// not yet used: the tag being read, or a piece of one being skipped. The buffer is
// as large as the largest tag the player reads, and charged to `hold`.
class TagStream {
 public:
  TagStream(detail::MovieStream& stream, MemoryHold& hold) : stream_(stream), hold_(hold) {}

  // Makes `n` bytes available at data(); false when the data ends first. The buffer
  // grows in steps as the bytes come, so that a false length costs no more memory
  // than the data holds.
  bool Ensure(size_t n) {
    if (end_ - pos_ >= n) return true;
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    while (end_ < n) {
      if (end_ == buffer_.size()) {
        const size_t size = std::min(n, std::max(2 * buffer_.size(), kPiece));
        hold_.Resize(hold_.bytes() - buffer_.size() + size, LimitError::Kind::Data, "reading the movie");
        std::vector<uint8_t> bigger(size);
        if (end_ > 0) std::memcpy(bigger.data(), buffer_.data(), end_);
        buffer_.swap(bigger);
      }
      const size_t got = stream_.Read(buffer_.data() + end_, buffer_.size() - end_);
      if (got == 0) return false;
      end_ += got;
    }
    return true;
  }

  const uint8_t* data() const { return buffer_.data() + pos_; }
  void Consume(size_t n) { pos_ += n; }

  // Passes over `n` bytes, through the buffer a piece at a time; false when the
  // data ends first.
  bool Skip(uint64_t n) {
    while (n > 0) {
      if (pos_ == end_ && !Ensure(size_t(std::min<uint64_t>(n, kPiece)))) return false;
      const size_t chunk = size_t(std::min<uint64_t>(n, end_ - pos_));
      pos_ += chunk;
      n -= chunk;
    }
    return true;
  }

  // Where data() lies in the uncompressed movie.
  uint64_t offset() const { return stream_.position() - (end_ - pos_); }
  bool ended_early() const { return stream_.ended_early(); }
  uint64_t length() const { return stream_.length(); }

 private:
  static constexpr size_t kPiece = 64u << 10;
  detail::MovieStream& stream_;
  MemoryHold& hold_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0, end_ = 0;
};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Why the data ran out before `what` (with the place where it did, when the data
// ended before the length the file states).
Error RanOut(const TagStream& in, const std::string& what, int code, uint64_t offset) {
  std::string text = what;
  if (in.ended_early())
    text += " (the data ends after " + std::to_string(in.offset()) + " of " + std::to_string(in.length()) + " bytes)";
  return Error(text, code, offset);
}

// The movie's own tags, up to its End tag or the end of its data: as ReadTags, on
// the stream. Bodies that are not kept are passed over without being held.
std::vector<Tag> ReadMovieTags(TagStream& in, ParseBudget& budget, const ParseOptions& options) {
  std::vector<Tag> tags;
  for (;;) {
    const uint64_t offset = in.offset();
    if (!in.Ensure(1)) {
      if (in.ended_early()) throw RanOut(in, "compressed data ends early", -1, offset);
      break;  // the movie stops at a tag boundary
    }
    if (!in.Ensure(2)) throw RanOut(in, "truncated tag header at offset " + std::to_string(offset), -1, offset);
    const uint16_t code = Le16(in.data()) >> 6;
    size_t length = Le16(in.data()) & 0x3F;
    const std::string where = std::string(TagName(code)) + " at offset " + std::to_string(offset) + ": ";
    size_t header = 2;
    if (length == 0x3F) {
      if (!in.Ensure(6)) throw RanOut(in, where + "truncated tag header", code, offset);
      length = Le32(in.data() + 2);
      header = 6;
    }
    in.Consume(header);
    const uint64_t body_offset = in.offset();
    const std::string past_end = where + "tag length past the end of the data";
    if (code != kEnd && !IsKnown(code) && !options.keep_unknown_bodies) {
      GrowByOne(tags, budget);
      if (!in.Skip(length)) throw RanOut(in, past_end, code, offset);
      tags.push_back(UnknownTag{code, {}, body_offset, uint32_t(length)});
      continue;
    }
    if (!in.Ensure(length)) throw RanOut(in, past_end, code, offset);
    if (code == kEnd) break;
    BitReader body(in.data(), length);
    try {
      GrowByOne(tags, budget);
      tags.push_back(ReadTag(code, body, size_t(body_offset), 0, budget, options));
    } catch (const LimitError&) {
      throw;
    } catch (const Error& e) {
      if (e.tag_code() >= 0) throw;
      throw Error(where + e.what(), code, offset);
    }
    in.Consume(length);
  }
  return tags;
}

}  // namespace

Movie ParseMovie(const uint8_t* data, size_t size) { return ParseMovie(data, size, ParseOptions{}); }

Movie ParseMovie(const uint8_t* data, size_t size, const ParseOptions& options) {
  Movie movie;
  movie.info = ReadHeader(data, size);  // the header fields are there, or it throws
  if (movie.info.compression == Compression::None && movie.info.file_length > size)
    throw Error("truncated file (" + std::to_string(size) + " of " + std::to_string(movie.info.file_length) +
                " bytes)");
  ParseBudget budget(options.max_bytes, MemoryHold(options.pool, options.wait_ms));
  {
    MemoryHold reading(options.pool, options.wait_ms);  // given back once the tags are read
    detail::MovieStream stream(data, size, movie.info, reading);
    TagStream in(stream, reading);
    if (!in.Ensure(1)) throw Error("truncated header (no frame rectangle)");
    const size_t fields = (5 + 4 * size_t(in.data()[0] >> 3) + 7) / 8 + 4;  // RECT, rate, count
    if (!in.Ensure(fields)) throw Error("truncated header (no frame rate and count)");
    in.Consume(fields);
    movie.tags = ReadMovieTags(in, budget, options);
  }
  if (options.pool) movie.memory = std::make_shared<MemoryHold>(budget.Keep());
  return movie;
}

const char* TagName(uint16_t code) {
  switch (code) {
    case 0:
      return "End";
    case 1:
      return "ShowFrame";
    case 2:
      return "DefineShape";
    case 4:
      return "PlaceObject";
    case 5:
      return "RemoveObject";
    case 6:
      return "DefineBits";
    case 7:
      return "DefineButton";
    case 8:
      return "JPEGTables";
    case 9:
      return "SetBackgroundColor";
    case 10:
      return "DefineFont";
    case 11:
      return "DefineText";
    case 12:
      return "DoAction";
    case 13:
      return "DefineFontInfo";
    case 14:
      return "DefineSound";
    case 15:
      return "StartSound";
    case 17:
      return "DefineButtonSound";
    case 18:
      return "SoundStreamHead";
    case 19:
      return "SoundStreamBlock";
    case 20:
      return "DefineBitsLossless";
    case 21:
      return "DefineBitsJPEG2";
    case 22:
      return "DefineShape2";
    case 23:
      return "DefineButtonCxform";
    case 24:
      return "Protect";
    case 26:
      return "PlaceObject2";
    case 28:
      return "RemoveObject2";
    case 32:
      return "DefineShape3";
    case 33:
      return "DefineText2";
    case 34:
      return "DefineButton2";
    case 35:
      return "DefineBitsJPEG3";
    case 36:
      return "DefineBitsLossless2";
    case 37:
      return "DefineEditText";
    case 39:
      return "DefineSprite";
    case 41:
      return "ProductInfo";
    case 43:
      return "FrameLabel";
    case 45:
      return "SoundStreamHead2";
    case 46:
      return "DefineMorphShape";
    case 48:
      return "DefineFont2";
    case 56:
      return "ExportAssets";
    case 57:
      return "ImportAssets";
    case 58:
      return "EnableDebugger";
    case 59:
      return "DoInitAction";
    case 60:
      return "DefineVideoStream";
    case 61:
      return "VideoFrame";
    case 62:
      return "DefineFontInfo2";
    case 63:
      return "DebugID";
    case 64:
      return "EnableDebugger2";
    case 65:
      return "ScriptLimits";
    case 66:
      return "SetTabIndex";
    case 69:
      return "FileAttributes";
    case 70:
      return "PlaceObject3";
    case 71:
      return "ImportAssets2";
    case 73:
      return "DefineFontAlignZones";
    case 74:
      return "CSMTextSettings";
    case 75:
      return "DefineFont3";
    case 76:
      return "SymbolClass";
    case 77:
      return "Metadata";
    case 78:
      return "DefineScalingGrid";
    case 82:
      return "DoABC";
    case 83:
      return "DefineShape4";
    case 84:
      return "DefineMorphShape2";
    case 86:
      return "DefineSceneAndFrameLabelData";
    case 87:
      return "DefineBinaryData";
    case 88:
      return "DefineFontName";
    case 89:
      return "StartSound2";
    case 90:
      return "DefineBitsJPEG4";
    case 91:
      return "DefineFont4";
    case 93:
      return "EnableTelemetry";
    default:
      break;
  }
  // Names for the rest: "Tag" and the number, from a fixed table so that the
  // result lives as long as the program.
  static const struct Names {
    char text[1024][8];
    Names() {
      for (int i = 0; i < 1024; ++i) {
        std::string s = "Tag" + std::to_string(i);
        s.copy(text[i], 7);
        text[i][s.size() < 7 ? s.size() : 7] = '\0';
      }
    }
  } names;
  return names.text[code & 1023];
}

}  // namespace swf
