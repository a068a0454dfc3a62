#include <string>

#include "header/bit_reader.h"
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

std::vector<Tag> ReadTags(BitReader& r, size_t base_offset, int nesting, ParseBudget& budget);

Tag ReadTag(uint16_t code, BitReader& body, size_t body_offset, int nesting, ParseBudget& budget) {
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
      s.tags = ReadTags(body, body_offset, nesting + 1, budget);
      return s;
    }
    default:
      budget.Take(body.remaining(), 1);
      return UnknownTag{code, body.Rest()};
  }
}

// Reads tags up to an End tag or the end of the data, whichever comes first.
// `base_offset` is where `r`'s data starts in the movie, for error messages.
std::vector<Tag> ReadTags(BitReader& r, size_t base_offset, int nesting, ParseBudget& budget) {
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
      budget.Take(1, sizeof(Tag));
      tags.push_back(ReadTag(code, body, body_offset, nesting, budget));
    } catch (const Error& e) {
      if (e.tag_code() >= 0) throw;  // a tag inside a sprite already named itself
      throw Error(std::string(TagName(code)) + " at offset " + std::to_string(offset) + ": " + e.what(), code, offset);
    }
  }
  return tags;
}

}  // namespace

Movie ParseMovie(const uint8_t* data, size_t size) {
  Movie movie;
  movie.info = ReadHeader(data, size);
  std::vector<uint8_t> raw = DecompressMovie(data, size);
  size_t first = FirstTagOffset(raw.data(), raw.size());  // within raw, or it throws
  BitReader r(raw.data() + first, raw.size() - first);
  ParseBudget budget;
  movie.tags = ReadTags(r, first, 0, budget);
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
