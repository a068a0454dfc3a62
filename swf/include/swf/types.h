// The SWF data model shared by the reader, the writer, the player and the renderer.
//
// Values are kept exactly as the file stores them (twips, 8.8 and 16.16 fixed point,
// style indexes), so that a movie written and read back compares equal. Helpers turn
// them into doubles where drawing needs them. Nothing here includes a platform header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace swf {

// Twentieths of a pixel.
using Twips = int32_t;

struct Rect {
  Twips xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  Twips width() const { return xmax - xmin; }
  Twips height() const { return ymax - ymin; }
  bool operator==(const Rect& o) const {
    return xmin == o.xmin && xmax == o.xmax && ymin == o.ymin && ymax == o.ymax;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// MATRIX: x' = sx*x + r1*y + tx, y' = r0*x + sy*y + ty. Scale and rotate/skew terms
// are 16.16 fixed point, translation in twips.
struct Matrix {
  int32_t sx = 1 << 16, sy = 1 << 16;
  int32_t r0 = 0, r1 = 0;
  Twips tx = 0, ty = 0;
  bool has_scale() const { return sx != (1 << 16) || sy != (1 << 16); }
  bool has_rotate() const { return r0 != 0 || r1 != 0; }
  bool operator==(const Matrix& o) const {
    return sx == o.sx && sy == o.sy && r0 == o.r0 && r1 == o.r1 && tx == o.tx && ty == o.ty;
  }
  bool operator!=(const Matrix& o) const { return !(*this == o); }
};

// CXFORM / CXFORMWITHALPHA: c' = c*mul/256 + add, per channel r, g, b, a (8.8 multipliers).
struct ColorTransform {
  int16_t mul[4] = {256, 256, 256, 256};
  int16_t add[4] = {0, 0, 0, 0};
  bool has_mul() const { return mul[0] != 256 || mul[1] != 256 || mul[2] != 256 || mul[3] != 256; }
  bool has_add() const { return add[0] || add[1] || add[2] || add[3]; }
  bool operator==(const ColorTransform& o) const {
    for (int i = 0; i < 4; ++i)
      if (mul[i] != o.mul[i] || add[i] != o.add[i]) return false;
    return true;
  }
  bool operator!=(const ColorTransform& o) const { return !(*this == o); }
};

struct GradientRecord {
  uint8_t ratio = 0;
  Rgba color;
  bool operator==(const GradientRecord& o) const { return ratio == o.ratio && color == o.color; }
};

enum class SpreadMode : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class InterpolationMode : uint8_t { Normal = 0, Linear = 1 };

struct Gradient {
  SpreadMode spread = SpreadMode::Pad;
  InterpolationMode interpolation = InterpolationMode::Normal;
  std::vector<GradientRecord> records;  // 1 to 15 (8 before DefineShape4)
  int16_t focal_point = 0;              // 8.8, -1..1; focal radial fills only
  bool operator==(const Gradient& o) const {
    return spread == o.spread && interpolation == o.interpolation && records == o.records &&
           focal_point == o.focal_point;
  }
};

enum class FillType : uint8_t {
  Solid = 0x00,
  LinearGradient = 0x10,
  RadialGradient = 0x12,
  FocalGradient = 0x13,
  RepeatingBitmap = 0x40,
  ClippedBitmap = 0x41,
  NonSmoothedRepeatingBitmap = 0x42,
  NonSmoothedClippedBitmap = 0x43,
};

struct FillStyle {
  FillType type = FillType::Solid;
  Rgba color;          // Solid
  Matrix matrix;       // gradients and bitmaps
  Gradient gradient;   // gradients
  uint16_t bitmap_id = 0;  // bitmaps (drawn as a neutral fill: we play no bitmaps)
  bool operator==(const FillStyle& o) const {
    if (type != o.type) return false;
    switch (type) {
      case FillType::Solid: return color == o.color;
      case FillType::LinearGradient:
      case FillType::RadialGradient:
      case FillType::FocalGradient: return matrix == o.matrix && gradient == o.gradient;
      default: return matrix == o.matrix && bitmap_id == o.bitmap_id;
    }
  }
  bool operator!=(const FillStyle& o) const { return !(*this == o); }
};

enum class CapStyle : uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

// LINESTYLE (DefineShape 1 to 3) and LINESTYLE2 (DefineShape4): the LINESTYLE2 fields
// keep their defaults (round caps and joins, no fill) in the older forms.
struct LineStyle {
  uint16_t width = 20;  // twips
  Rgba color;
  CapStyle start_cap = CapStyle::Round;
  CapStyle end_cap = CapStyle::Round;
  JoinStyle join = JoinStyle::Round;
  uint16_t miter_limit = 3 << 8;  // 8.8, miter joins only
  bool no_hscale = false, no_vscale = false, pixel_hinting = false, no_close = false;
  bool has_fill = false;
  FillStyle fill;  // when has_fill
  bool operator==(const LineStyle& o) const {
    return width == o.width && (has_fill || color == o.color) && start_cap == o.start_cap &&
           end_cap == o.end_cap && join == o.join &&
           (join != JoinStyle::Miter || miter_limit == o.miter_limit) && no_hscale == o.no_hscale &&
           no_vscale == o.no_vscale && pixel_hinting == o.pixel_hinting && no_close == o.no_close &&
           has_fill == o.has_fill && (!has_fill || fill == o.fill);
  }
};

// One SHAPERECORD. Style indexes are 1-based into the current style arrays; 0 means none.
struct ShapeRecord {
  enum class Type : uint8_t { StyleChange, StraightEdge, CurvedEdge };
  Type type = Type::StyleChange;

  // StyleChange
  bool has_move = false;
  Twips move_x = 0, move_y = 0;  // absolute, in shape coordinates
  bool has_fill0 = false, has_fill1 = false, has_line = false;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  bool has_new_styles = false;  // DefineShape2 and later
  std::vector<FillStyle> new_fills;
  std::vector<LineStyle> new_lines;

  // StraightEdge: (dx, dy). CurvedEdge: control point at (dx, dy) from the pen,
  // anchor at (adx, ady) from the control point.
  Twips dx = 0, dy = 0;
  Twips adx = 0, ady = 0;

  bool operator==(const ShapeRecord& o) const {
    if (type != o.type) return false;
    if (type == Type::StraightEdge) return dx == o.dx && dy == o.dy;
    if (type == Type::CurvedEdge) return dx == o.dx && dy == o.dy && adx == o.adx && ady == o.ady;
    return has_move == o.has_move && (!has_move || (move_x == o.move_x && move_y == o.move_y)) &&
           has_fill0 == o.has_fill0 && (!has_fill0 || fill0 == o.fill0) && has_fill1 == o.has_fill1 &&
           (!has_fill1 || fill1 == o.fill1) && has_line == o.has_line && (!has_line || line == o.line) &&
           has_new_styles == o.has_new_styles &&
           (!has_new_styles || (new_fills == o.new_fills && new_lines == o.new_lines));
  }

  static ShapeRecord MoveTo(Twips x, Twips y) {
    ShapeRecord r;
    r.has_move = true;
    r.move_x = x;
    r.move_y = y;
    return r;
  }
  static ShapeRecord Line(Twips dx, Twips dy) {
    ShapeRecord r;
    r.type = Type::StraightEdge;
    r.dx = dx;
    r.dy = dy;
    return r;
  }
  static ShapeRecord Curve(Twips cdx, Twips cdy, Twips adx, Twips ady) {
    ShapeRecord r;
    r.type = Type::CurvedEdge;
    r.dx = cdx;
    r.dy = cdy;
    r.adx = adx;
    r.ady = ady;
    return r;
  }
};

struct Shape {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<ShapeRecord> records;  // without the end record
  bool operator==(const Shape& o) const {
    return fills == o.fills && lines == o.lines && records == o.records;
  }
};

// DefineShape (1), DefineShape2 (2), DefineShape3 (3, colours with alpha), DefineShape4 (4).
struct DefineShape {
  uint16_t id = 0;
  uint8_t version = 3;
  Rect bounds;
  Rect edge_bounds;                 // version 4
  bool uses_fill_winding = false;   // version 4: non-zero instead of even-odd
  bool uses_non_scaling_strokes = false, uses_scaling_strokes = false;  // version 4
  Shape shape;
  bool operator==(const DefineShape& o) const {
    return id == o.id && version == o.version && bounds == o.bounds &&
           (version < 4 || (edge_bounds == o.edge_bounds && uses_fill_winding == o.uses_fill_winding &&
                            uses_non_scaling_strokes == o.uses_non_scaling_strokes &&
                            uses_scaling_strokes == o.uses_scaling_strokes)) &&
           shape == o.shape;
  }
};

// Morph styles hold a start and an end value; the two gradients have the same
// number of records.
struct MorphFillStyle {
  FillStyle start, end;
  bool operator==(const MorphFillStyle& o) const { return start == o.start && end == o.end; }
};

struct MorphLineStyle {
  LineStyle start, end;  // widths and colours differ; caps, joins and flags are the start's
  bool operator==(const MorphLineStyle& o) const {
    return start == o.start && end.width == o.end.width && (start.has_fill || end.color == o.end.color) &&
           (!start.has_fill || end.fill == o.end.fill);
  }
};

// DefineMorphShape (1) and DefineMorphShape2 (2). Start and end edges are paired
// record by record, ignoring style changes.
struct DefineMorphShape {
  uint16_t id = 0;
  uint8_t version = 1;
  Rect start_bounds, end_bounds;
  Rect start_edge_bounds, end_edge_bounds;  // version 2
  bool uses_non_scaling_strokes = false, uses_scaling_strokes = false;  // version 2
  std::vector<MorphFillStyle> fills;
  std::vector<MorphLineStyle> lines;
  std::vector<ShapeRecord> start_records;  // with style changes
  std::vector<ShapeRecord> end_records;    // edges and moves only
  bool operator==(const DefineMorphShape& o) const {
    return id == o.id && version == o.version && start_bounds == o.start_bounds &&
           end_bounds == o.end_bounds &&
           (version < 2 || (start_edge_bounds == o.start_edge_bounds && end_edge_bounds == o.end_edge_bounds &&
                            uses_non_scaling_strokes == o.uses_non_scaling_strokes &&
                            uses_scaling_strokes == o.uses_scaling_strokes)) &&
           fills == o.fills && lines == o.lines && start_records == o.start_records &&
           end_records == o.end_records;
  }
};

// PlaceObject (1), PlaceObject2 (2), PlaceObject3 (3).
struct PlaceObject {
  uint8_t version = 2;
  bool move = false;  // modify the character already at depth
  uint16_t depth = 0;
  std::optional<uint16_t> character_id;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> color_transform;  // version 1: without alpha terms
  std::optional<uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<uint16_t> clip_depth;
  // PlaceObject3 extras, kept so that they survive a round trip; the player ignores them.
  std::optional<std::string> class_name;
  std::optional<uint8_t> blend_mode;
  std::optional<uint8_t> cache_as_bitmap;
  std::vector<uint8_t> filter_bytes;       // raw FILTERLIST, when present
  bool has_filters = false;
  std::vector<uint8_t> clip_actions_bytes; // raw CLIPACTIONS (scripts: never run)
  bool has_clip_actions = false;
  bool has_image = false;                  // PlaceObject3's image flag
  std::optional<uint8_t> visible;
  std::optional<Rgba> background_color;    // opaque background
  bool operator==(const PlaceObject& o) const {
    return version == o.version && move == o.move && depth == o.depth && character_id == o.character_id &&
           matrix == o.matrix && color_transform == o.color_transform && ratio == o.ratio &&
           name == o.name && clip_depth == o.clip_depth && class_name == o.class_name &&
           blend_mode == o.blend_mode && cache_as_bitmap == o.cache_as_bitmap &&
           has_filters == o.has_filters && filter_bytes == o.filter_bytes &&
           has_clip_actions == o.has_clip_actions && clip_actions_bytes == o.clip_actions_bytes &&
           has_image == o.has_image && visible == o.visible && background_color == o.background_color;
  }
};

// RemoveObject (1, with the character id) and RemoveObject2 (2).
struct RemoveObject {
  uint8_t version = 2;
  uint16_t character_id = 0;  // version 1
  uint16_t depth = 0;
  bool operator==(const RemoveObject& o) const {
    return version == o.version && depth == o.depth && (version != 1 || character_id == o.character_id);
  }
};

struct SetBackgroundColor {
  Rgba color;
  bool operator==(const SetBackgroundColor& o) const {
    return color.r == o.color.r && color.g == o.color.g && color.b == o.color.b;
  }
};

struct FileAttributes {
  uint32_t flags = 0;  // bit 3 hasMetadata, bit 5 AS3, bit 0 useNetwork, ...
  bool operator==(const FileAttributes& o) const { return flags == o.flags; }
};

struct ShowFrame {
  bool operator==(const ShowFrame&) const { return true; }
};

// Every other tag, kept by its code and its body bytes; skipped by the player. A
// tag read from a file also has its place: where its body starts in the
// uncompressed movie, and its length (the body is empty when the reader was told
// not to keep it).
struct UnknownTag {
  uint16_t code = 0;
  std::vector<uint8_t> body;
  uint64_t offset = 0;
  uint32_t length = 0;
  bool operator==(const UnknownTag& o) const { return code == o.code && body == o.body; }
};

struct Tag;

struct DefineSprite {
  uint16_t id = 0;
  uint16_t frame_count = 0;
  std::vector<Tag> tags;  // control tags of the sprite's own timeline, without End
  bool operator==(const DefineSprite& o) const;
};

struct Tag : std::variant<ShowFrame, SetBackgroundColor, FileAttributes, DefineShape, DefineMorphShape,
                          DefineSprite, PlaceObject, RemoveObject, UnknownTag> {
  using variant::variant;
};

inline bool DefineSprite::operator==(const DefineSprite& o) const {
  if (id != o.id || frame_count != o.frame_count || tags.size() != o.tags.size()) return false;
  for (size_t i = 0; i < tags.size(); ++i)
    if (!(static_cast<const Tag::variant&>(tags[i]) == static_cast<const Tag::variant&>(o.tags[i])))
      return false;
  return true;
}

// Tag codes.
enum TagCode : uint16_t {
  kEnd = 0,
  kShowFrame = 1,
  kDefineShape = 2,
  kPlaceObject = 4,
  kRemoveObject = 5,
  kSetBackgroundColor = 9,
  kDefineShape2 = 22,
  kPlaceObject2 = 26,
  kRemoveObject2 = 28,
  kDefineShape3 = 32,
  kDefineSprite = 39,
  kFrameLabel = 43,
  kDefineMorphShape = 46,
  kFileAttributes = 69,
  kPlaceObject3 = 70,
  kDefineShape4 = 83,
  kDefineMorphShape2 = 84,
};

enum class Compression : uint8_t { None, Zlib, Lzma };

// What the file header says about the movie.
struct MovieInfo {
  Compression compression = Compression::None;
  uint8_t version = 0;
  uint32_t file_length = 0;  // uncompressed length, header included, as the file states it
  Rect frame;                // stage in twips
  uint16_t frame_rate = 24 << 8;  // 8.8 frames per second
  uint16_t frame_count = 0;
  double fps() const { return frame_rate / 256.0; }
  bool operator==(const MovieInfo& o) const {
    return compression == o.compression && version == o.version && frame == o.frame &&
           frame_rate == o.frame_rate && frame_count == o.frame_count;
  }
};

class MemoryHold;

struct Movie {
  MovieInfo info;
  std::vector<Tag> tags;  // without the End tag
  // What the parsed form holds of a memory pool (swf/memory.h), given back when the
  // last copy of the movie goes; null when it was read without one.
  std::shared_ptr<MemoryHold> memory;
};

}  // namespace swf
