// Encoding the data model as SWF bytes. Every bit count is the smallest that holds
// its values, so the output is compact and a pure function of the movie.
#include "swf/writer.h"

#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "swf/error.h"
#include "write/bit_writer.h"

namespace swf {
namespace {

// Signed bits for a group of values that share one bit-count field.
int SignedBitsOf(std::initializer_list<int32_t> values) {
  // Stays 0 when all the values are 0. The fields then take no room at all, since SB with 0 bits
  // writes nothing.
  int bits = 0;
  for (int32_t v : values) bits = std::max(bits, SignedBits(v));
  return bits;
}

// UB drops high bits silently, so a width that its count field cannot hold has to be stopped
// before it is written. `max_bits` is the largest width that field can express: 31 for 5 bits, 15
// for 4 bits. Returning `bits` lets the check wrap the computation.
int CheckedBits(int bits, int max_bits, const char* what) {
  if (bits > max_bits) throw Error(std::string(what) + " value too large to encode");
  return bits;
}

// The widest of the four values sets the width of all. For 0, 11000, 0, 8000 that is 11000, with
// 14 bits and a sign: 5 + 4 * 15 = 65 bits, padded to 9 bytes.
void WriteRect(BitWriter& w, const Rect& r) {
  int bits = CheckedBits(SignedBitsOf({r.xmin, r.xmax, r.ymin, r.ymax}), 31, "RECT");
  w.UB(uint32_t(bits), 5);
  for (Twips v : {r.xmin, r.xmax, r.ymin, r.ymax}) w.SB(v, bits);
  w.Align();
}

void WriteMatrix(BitWriter& w, const Matrix& m) {
  // Scale and rotation each hide behind a flag and have their own width, so a large translation
  // does not widen them. The translation has no flag, only its width: with both flags clear and no
  // translation the matrix is 1 + 1 + 5 bits, one byte after padding.
  w.UB(m.has_scale(), 1);
  if (m.has_scale()) {
    int bits = CheckedBits(SignedBitsOf({m.sx, m.sy}), 31, "MATRIX");
    w.UB(uint32_t(bits), 5);
    w.SB(m.sx, bits);
    w.SB(m.sy, bits);
  }
  w.UB(m.has_rotate(), 1);
  if (m.has_rotate()) {
    int bits = CheckedBits(SignedBitsOf({m.r0, m.r1}), 31, "MATRIX");
    w.UB(uint32_t(bits), 5);
    w.SB(m.r0, bits);
    w.SB(m.r1, bits);
  }
  int bits = CheckedBits(SignedBitsOf({m.tx, m.ty}), 31, "MATRIX");
  w.UB(uint32_t(bits), 5);
  w.SB(m.tx, bits);
  w.SB(m.ty, bits);
  w.Align();
}

// CXFORM (3 channels) or CXFORMWITHALPHA (4).
void WriteColorTransform(BitWriter& w, const ColorTransform& c, bool alpha) {
  int channels = alpha ? 4 : 3;
  bool has_add = false, has_mul = false;
  int bits = 0;
  // Whether a group is present must be settled over all channels before any width is measured: one
  // multiplier other than 256 brings in the whole group, and a 256 written beside it needs 10 bits
  // itself. Without alpha the fourth channel is neither looked at nor written.
  for (int i = 0; i < channels; ++i) {
    has_add |= c.add[i] != 0;
    has_mul |= c.mul[i] != 256;
  }
  for (int i = 0; i < channels; ++i) {
    if (has_mul) bits = std::max(bits, SignedBits(c.mul[i]));
    if (has_add) bits = std::max(bits, SignedBits(c.add[i]));
  }
  CheckedBits(bits, 15, "CXFORM");
  w.UB(has_add, 1);
  w.UB(has_mul, 1);
  w.UB(uint32_t(bits), 4);
  // The multipliers come first although the flag for the added terms does. Both groups use the one
  // shared width.
  if (has_mul)
    for (int i = 0; i < channels; ++i) w.SB(c.mul[i], bits);
  if (has_add)
    for (int i = 0; i < channels; ++i) w.SB(c.add[i], bits);
  w.Align();
}

void WriteColor(BitWriter& w, const Rgba& c, bool alpha) {
  w.U8(c.r);
  w.U8(c.g);
  w.U8(c.b);
  if (alpha) w.U8(c.a);
}

bool IsGradient(FillType t) {
  return t == FillType::LinearGradient || t == FillType::RadialGradient || t == FillType::FocalGradient;
}

// Players accept up to 15 records in every shape version, although the format's
// documentation allows 8 before DefineShape4; the 4-bit count holds 15.
void WriteGradientHeader(BitWriter& w, const Gradient& g) {
  // Checked up front because the 4-bit field would turn 16 records into a count of 0.
  if (g.records.size() > 15) throw Error("more than 15 gradient records");
  // 2 + 2 + 4 bits fill exactly one byte, so the byte writes of the records follow without
  // padding.
  w.UB(uint8_t(g.spread), 2);
  w.UB(uint8_t(g.interpolation), 2);
  w.UB(uint32_t(g.records.size()), 4);
}

// A count byte, extended to 0xFF and a 16-bit count where the format allows it.
void WriteStyleCount(BitWriter& w, size_t count, bool extended_allowed) {
  // 0xFF itself marks the extended form, so 255 styles cannot use the short one: they become FF FF
  // 00, or are refused where only the short form exists.
  if (count < 0xFF) {
    w.U8(uint8_t(count));
  } else if (extended_allowed && count <= 0xFFFF) {
    w.U8(0xFF);
    w.U16(uint16_t(count));
  } else {
    throw Error("too many styles for this shape version");
  }
}

// DefineShape 1 to 4 differ in colour alpha, extended fill counts and LINESTYLE2.
struct ShapeVersion {
  // Morph shapes borrow 3 or 4 for their records.
  int version;
  bool alpha() const { return version >= 3; }
};

void WriteFillStyle(BitWriter& w, const FillStyle& f, ShapeVersion v) {
  w.U8(uint8_t(f.type));
  if (f.type == FillType::Solid) {
    WriteColor(w, f.color, v.alpha());
  } else if (IsGradient(f.type)) {
    WriteMatrix(w, f.matrix);
    WriteGradientHeader(w, f.gradient);
    for (const GradientRecord& r : f.gradient.records) {
      w.U8(r.ratio);
      WriteColor(w, r.color, v.alpha());
    }
    if (f.type == FillType::FocalGradient) w.U16(uint16_t(f.gradient.focal_point));
  } else {
    // Any type that is neither solid nor a gradient is written as a bitmap fill.
    w.U16(f.bitmap_id);
    WriteMatrix(w, f.matrix);
  }
}

// The LINESTYLE2 flag bits between the width and the colour.
void WriteLineStyle2Flags(BitWriter& w, const LineStyle& l) {
  // The fields add up to 16 bits, so the miter limit or colour after them starts on a byte. The
  // miter limit takes its two bytes only with a miter join; a reader learns of them from the join
  // bits alone.
  w.UB(uint8_t(l.start_cap), 2);
  w.UB(uint8_t(l.join), 2);
  w.UB(l.has_fill, 1);
  w.UB(l.no_hscale, 1);
  w.UB(l.no_vscale, 1);
  w.UB(l.pixel_hinting, 1);
  w.UB(0, 5);
  w.UB(l.no_close, 1);
  w.UB(uint8_t(l.end_cap), 2);
  if (l.join == JoinStyle::Miter) w.U16(l.miter_limit);
}

void WriteLineStyle(BitWriter& w, const LineStyle& l, ShapeVersion v) {
  w.U16(l.width);
  // Before version 4 a line is just its width and colour; caps, joins and fills have no place in
  // the record.
  if (v.version < 4) {
    WriteColor(w, l.color, v.alpha());
    return;
  }
  WriteLineStyle2Flags(w, l);
  if (l.has_fill) WriteFillStyle(w, l.fill, v);
  else WriteColor(w, l.color, true);
}

void WriteStyleArrays(BitWriter& w, const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines,
                      ShapeVersion v) {
  // Version 1 stops at 254 fills, while line counts may be extended in every version.
  WriteStyleCount(w, fills.size(), v.version >= 2);
  for (const FillStyle& f : fills) WriteFillStyle(w, f, v);
  WriteStyleCount(w, lines.size(), true);
  for (const LineStyle& l : lines) WriteLineStyle(w, l, v);
}

// Index bit counts for the section of records that starts at `begin` (the first
// record, or a new-styles record) and ends before the next new-styles record: enough
// for every style of the section's arrays and for every index written in it. A
// new-styles record writes its own indexes before its arrays, with the bit counts of
// the section it ends.
struct StyleBits {
  int fill = 0, line = 0;
};

StyleBits BitsForSection(size_t fill_count, size_t line_count, const std::vector<ShapeRecord>& records,
                         size_t begin) {
  // Starting from the array sizes makes room for the highest index even if no record uses it: 3
  // fills need 2 bits though only fill 1 is drawn.
  uint32_t max_fill = uint32_t(fill_count), max_line = uint32_t(line_count);
  for (size_t i = begin; i < records.size(); ++i) {
    const ShapeRecord& r = records[i];
    if (r.type != ShapeRecord::Type::StyleChange) continue;
    // When WriteStyleChange passes its own record as `begin`, that record's indexes are already
    // out in the old widths and must not widen the new ones.
    bool opens_section = i == begin && r.has_new_styles;
    if (!opens_section) {
      if (r.has_fill0) max_fill = std::max(max_fill, r.fill0);
      if (r.has_fill1) max_fill = std::max(max_fill, r.fill1);
      if (r.has_line) max_line = std::max(max_line, r.line);
    }
    // Tested after the indexes are counted, because the record that ends the section still writes
    // them in this section's widths. With 2 fills and a closing fill1 of 5, the section needs 3
    // bits, not 2.
    if (i != begin && r.has_new_styles) break;
  }
  return {CheckedBits(UnsignedBits(max_fill), 15, "fill style index"),
          CheckedBits(UnsignedBits(max_line), 15, "line style index")};
}

void WriteStraightEdge(BitWriter& w, const ShapeRecord& r) {
  // The 4-bit field stores the width less 2, hence the floor of 2 and the ceiling of 17. A
  // horizontal edge of 100 takes 8 bits, stored as 6, and the whole record 1 + 1 + 4 + 1 + 1 + 8 =
  // 16 bits.
  int bits = std::max(2, CheckedBits(SignedBitsOf({r.dx, r.dy}), 17, "edge"));
  w.UB(1, 1);  // edge
  w.UB(1, 1);  // straight
  w.UB(uint32_t(bits - 2), 4);
  // An edge along one axis saves the zero delta at the price of one more flag. With both deltas 0
  // it goes out as vertical with a dy of 0.
  bool general = r.dx != 0 && r.dy != 0;
  w.UB(general, 1);
  if (general) {
    w.SB(r.dx, bits);
    w.SB(r.dy, bits);
  } else {
    bool vertical = r.dx == 0;
    w.UB(vertical, 1);
    w.SB(vertical ? r.dy : r.dx, bits);
  }
}

void WriteCurvedEdge(BitWriter& w, const ShapeRecord& r) {
  // All four deltas share one width, so a single long one widens the rest: with 100 as the largest
  // the record takes 6 + 4 * 8 = 38 bits.
  int bits = std::max(2, CheckedBits(SignedBitsOf({r.dx, r.dy, r.adx, r.ady}), 17, "edge"));
  w.UB(1, 1);  // edge
  w.UB(0, 1);  // curved
  w.UB(uint32_t(bits - 2), 4);
  for (Twips v : {r.dx, r.dy, r.adx, r.ady}) w.SB(v, bits);
}

// Writes a style change; returns the index bit counts in force after it.
StyleBits WriteStyleChange(BitWriter& w, const std::vector<ShapeRecord>& records, size_t index, StyleBits bits,
                           ShapeVersion v) {
  const ShapeRecord& r = records[index];
  // With no flag set the record would be six zero bits, which is the end record: a reader would
  // stop there and lose the remaining edges.
  if (!(r.has_new_styles || r.has_line || r.has_fill1 || r.has_fill0 || r.has_move))
    throw Error("a style change record must change something");
  if (r.has_new_styles && v.version < 2) throw Error("new styles need DefineShape2 or later");
  w.UB(0, 1);
  w.UB(r.has_new_styles, 1);
  w.UB(r.has_line, 1);
  w.UB(r.has_fill1, 1);
  w.UB(r.has_fill0, 1);
  w.UB(r.has_move, 1);
  // The values follow in the reverse order of their flags: move, fill0, fill1, line, then the new
  // styles.
  if (r.has_move) {
    int move_bits = CheckedBits(SignedBitsOf({r.move_x, r.move_y}), 31, "move");
    w.UB(uint32_t(move_bits), 5);
    w.SB(r.move_x, move_bits);
    w.SB(r.move_y, move_bits);
  }
  if (r.has_fill0) w.UB(r.fill0, bits.fill);
  if (r.has_fill1) w.UB(r.fill1, bits.fill);
  if (r.has_line) w.UB(r.line, bits.line);
  // Leaving before Align() matters: the next record must continue on the very next bit. Only style
  // arrays start on a byte.
  if (!r.has_new_styles) return bits;
  w.Align();
  WriteStyleArrays(w, r.new_fills, r.new_lines, v);
  // The new widths have to be known before any later record is written, so this looks ahead from
  // the current record to the next one with new styles.
  StyleBits next = BitsForSection(r.new_fills.size(), r.new_lines.size(), records, index);
  w.UB(uint32_t(next.fill), 4);
  w.UB(uint32_t(next.line), 4);
  return next;
}

// SHAPE records after the bit-count byte, with the end record; aligned at the end.
void WriteShapeRecords(BitWriter& w, const std::vector<ShapeRecord>& records, StyleBits bits, ShapeVersion v) {
  for (size_t i = 0; i < records.size(); ++i) {
    const ShapeRecord& r = records[i];
    switch (r.type) {
      // Only a style change can alter the index widths; `bits` carries them on to the next one.
      case ShapeRecord::Type::StyleChange: bits = WriteStyleChange(w, records, i, bits, v); break;
      case ShapeRecord::Type::StraightEdge: WriteStraightEdge(w, r); break;
      case ShapeRecord::Type::CurvedEdge: WriteCurvedEdge(w, r); break;
    }
  }
  w.UB(0, 6);
  w.Align();
}

// A SHAPE: the two index bit counts, then the records.
void WriteShape(BitWriter& w, size_t fill_count, size_t line_count, const std::vector<ShapeRecord>& records,
                ShapeVersion v) {
  StyleBits bits = BitsForSection(fill_count, line_count, records, 0);
  w.UB(uint32_t(bits.fill), 4);
  w.UB(uint32_t(bits.line), 4);
  WriteShapeRecords(w, records, bits, v);
}

uint16_t ShapeCode(int version) {
  switch (version) {
    case 1: return kDefineShape;
    case 2: return kDefineShape2;
    case 3: return kDefineShape3;
    case 4: return kDefineShape4;
  }
  throw Error("DefineShape version must be 1 to 4");
}

uint16_t WriteDefineShape(BitWriter& w, const DefineShape& s) {
  // An unsupported version throws here, before anything is written, so the version tests below see
  // only 1 to 4.
  uint16_t code = ShapeCode(s.version);
  ShapeVersion v{s.version};
  w.U16(s.id);
  WriteRect(w, s.bounds);
  if (s.version >= 4) {
    WriteRect(w, s.edge_bounds);
    // Five reserved bits and three flags make one byte, so the style arrays start aligned.
    w.UB(0, 5);
    w.UB(s.uses_fill_winding, 1);
    w.UB(s.uses_non_scaling_strokes, 1);
    w.UB(s.uses_scaling_strokes, 1);
  }
  WriteStyleArrays(w, s.shape.fills, s.shape.lines, v);
  WriteShape(w, s.shape.fills.size(), s.shape.lines.size(), s.shape.records, v);
  return code;
}

// Colours, matrices and ratios go out in pairs, start before end. What the format stores once is
// taken from the start alone: the type, the gradient's spread and interpolation, and the bitmap
// id. The end's own values for these are not written.
void WriteMorphFillStyle(BitWriter& w, const MorphFillStyle& f) {
  const FillStyle& a = f.start;
  const FillStyle& b = f.end;
  w.U8(uint8_t(a.type));
  if (a.type == FillType::Solid) {
    WriteColor(w, a.color, true);
    WriteColor(w, b.color, true);
  } else if (IsGradient(a.type)) {
    WriteMatrix(w, a.matrix);
    WriteMatrix(w, b.matrix);
    // One count serves both gradients and their records are interleaved, so lists of different
    // lengths could not be told apart.
    if (a.gradient.records.size() != b.gradient.records.size())
      throw Error("morph gradients need the same number of records");
    WriteGradientHeader(w, a.gradient);
    for (size_t i = 0; i < a.gradient.records.size(); ++i) {
      w.U8(a.gradient.records[i].ratio);
      WriteColor(w, a.gradient.records[i].color, true);
      w.U8(b.gradient.records[i].ratio);
      WriteColor(w, b.gradient.records[i].color, true);
    }
    if (a.type == FillType::FocalGradient) {
      w.U16(uint16_t(a.gradient.focal_point));
      w.U16(uint16_t(b.gradient.focal_point));
    }
  } else {
    w.U16(a.bitmap_id);
    WriteMatrix(w, a.matrix);
    WriteMatrix(w, b.matrix);
  }
}

void WriteMorphLineStyle(BitWriter& w, const MorphLineStyle& l, int version) {
  w.U16(l.start.width);
  w.U16(l.end.width);
  // Caps, join, miter limit and the other flags come from the start line only. Version 1 has no
  // flags, so there a line is written by its colours even if has_fill is set.
  if (version >= 2) WriteLineStyle2Flags(w, l.start);
  if (version >= 2 && l.start.has_fill) {
    WriteMorphFillStyle(w, MorphFillStyle{l.start.fill, l.end.fill});
    return;
  }
  WriteColor(w, l.start.color, true);
  WriteColor(w, l.end.color, true);
}

uint16_t WriteDefineMorphShape(BitWriter& w, const DefineMorphShape& m) {
  if (m.version != 1 && m.version != 2) throw Error("DefineMorphShape version must be 1 or 2");
  // Both choices give colours with alpha; 4 also selects the newer line style layout for records
  // that bring styles.
  ShapeVersion v{m.version == 2 ? 4 : 3};
  w.U16(m.id);
  WriteRect(w, m.start_bounds);
  WriteRect(w, m.end_bounds);
  if (m.version == 2) {
    WriteRect(w, m.start_edge_bounds);
    WriteRect(w, m.end_edge_bounds);
    w.UB(0, 6);
    w.UB(m.uses_non_scaling_strokes, 1);
    w.UB(m.uses_scaling_strokes, 1);
  }
  // The offset field counts the bytes from its end to the end edges.
  BitWriter styles;
  // Encoded into a writer of its own, since the offset stands before the bytes it measures and
  // their number is known only once they are built.
  WriteStyleCount(styles, m.fills.size(), true);
  for (const MorphFillStyle& f : m.fills) WriteMorphFillStyle(styles, f);
  WriteStyleCount(styles, m.lines.size(), true);
  for (const MorphLineStyle& l : m.lines) WriteMorphLineStyle(styles, l, m.version);
  WriteShape(styles, m.fills.size(), m.lines.size(), m.start_records, v);
  // This covers the start edges as well as the style arrays, so a reader can jump from here
  // straight to the end edges.
  w.U32(uint32_t(styles.size()));
  w.Bytes(styles.bytes());
  // The end edges bring no style arrays, so the index widths depend only on the indexes their
  // records write; without any, both are 0.
  WriteShape(w, 0, 0, m.end_records, v);
  return m.version == 2 ? kDefineMorphShape2 : kDefineMorphShape;
}

uint16_t WritePlaceObject1(BitWriter& w, const PlaceObject& p) {
  // This version has no flags to mark a field as absent, so a missing character becomes 0 and a
  // missing matrix the default one. Only the colour transform can be left out: it comes last, and
  // the tag's length shows whether it is there.
  w.U16(p.character_id.value_or(0));
  w.U16(p.depth);
  WriteMatrix(w, p.matrix.value_or(Matrix{}));
  if (p.color_transform) WriteColorTransform(w, *p.color_transform, false);
  return kPlaceObject;
}

uint16_t WritePlaceObject(BitWriter& w, const PlaceObject& p) {
  if (p.version == 1) return WritePlaceObject1(w, p);
  if (p.version != 2 && p.version != 3) throw Error("PlaceObject version must be 1 to 3");
  bool v3 = p.version == 3;
  // Each flag promises a field further down, so a flag and the condition that writes its field
  // must change together, or a reader loses its place. Apart from the depth, the fields of this
  // byte follow in the reverse order of the flags. `move` has no field of its own.
  w.UB(p.has_clip_actions, 1);
  w.UB(p.clip_depth.has_value(), 1);
  w.UB(p.name.has_value(), 1);
  w.UB(p.ratio.has_value(), 1);
  w.UB(p.color_transform.has_value(), 1);
  w.UB(p.matrix.has_value(), 1);
  w.UB(p.character_id.has_value(), 1);
  w.UB(p.move, 1);
  if (v3) {
    // The second flag byte exists only in version 3. Its fields are tested with v3 below, so that
    // version 2 never writes one it has not announced.
    w.UB(0, 1);
    w.UB(p.background_color.has_value(), 1);
    w.UB(p.visible.has_value(), 1);
    w.UB(p.has_image, 1);
    w.UB(p.class_name.has_value(), 1);
    w.UB(p.cache_as_bitmap.has_value(), 1);
    w.UB(p.blend_mode.has_value(), 1);
    w.UB(p.has_filters, 1);
  }
  w.U16(p.depth);
  // An image placement with a character names its class even without the class flag.
  if (v3 && (p.class_name || (p.has_image && p.character_id))) w.String(p.class_name.value_or(""));
  if (p.character_id) w.U16(*p.character_id);
  if (p.matrix) WriteMatrix(w, *p.matrix);
  if (p.color_transform) WriteColorTransform(w, *p.color_transform, true);
  if (p.ratio) w.U16(*p.ratio);
  if (p.name) w.String(*p.name);
  if (p.clip_depth) w.U16(*p.clip_depth);
  // Filters, like the clip actions below, are held as encoded bytes and copied unparsed; they must
  // already be complete, as no length is written for them.
  if (v3 && p.has_filters) w.Bytes(p.filter_bytes);
  if (v3 && p.blend_mode) w.U8(*p.blend_mode);
  if (v3 && p.cache_as_bitmap) w.U8(*p.cache_as_bitmap);
  // The flag only says that this byte is present; whether the object shows is in its value.
  if (v3 && p.visible) w.U8(*p.visible);
  if (v3 && p.background_color) WriteColor(w, *p.background_color, true);
  if (p.has_clip_actions) w.Bytes(p.clip_actions_bytes);
  return v3 ? kPlaceObject3 : kPlaceObject2;
}

uint16_t WriteRemoveObject(BitWriter& w, const RemoveObject& r) {
  // Version 1 names the character as well as the depth; the later form goes by depth alone.
  if (r.version == 1) {
    w.U16(r.character_id);
    w.U16(r.depth);
    return kRemoveObject;
  }
  w.U16(r.depth);
  return kRemoveObject2;
}

// Declared ahead because sprites nest: WriteTags reaches WriteDefineSprite through WriteTagBody,
// and that calls WriteTags for the sprite's own list.
void WriteTags(BitWriter& w, const std::vector<Tag>& tags);

uint16_t WriteDefineSprite(BitWriter& w, const DefineSprite& s) {
  w.U16(s.id);
  // Written as stored, not counted from the ShowFrame tags in the list.
  w.U16(s.frame_count);
  WriteTags(w, s.tags);
  return kDefineSprite;
}

// Writes the body of `tag` and returns its code.
uint16_t WriteTagBody(BitWriter& w, const Tag& tag) {
  return std::visit(
      [&w](const auto& t) -> uint16_t {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, ShowFrame>) {
          return kShowFrame;
        } else if constexpr (std::is_same_v<T, SetBackgroundColor>) {
          WriteColor(w, t.color, false);
          return kSetBackgroundColor;
        } else if constexpr (std::is_same_v<T, FileAttributes>) {
          w.U32(t.flags);
          return kFileAttributes;
        } else if constexpr (std::is_same_v<T, DefineShape>) {
          return WriteDefineShape(w, t);
        } else if constexpr (std::is_same_v<T, DefineMorphShape>) {
          return WriteDefineMorphShape(w, t);
        } else if constexpr (std::is_same_v<T, DefineSprite>) {
          return WriteDefineSprite(w, t);
        } else if constexpr (std::is_same_v<T, PlaceObject>) {
          return WritePlaceObject(w, t);
        } else if constexpr (std::is_same_v<T, RemoveObject>) {
          return WriteRemoveObject(w, t);
        } else {
          // A tag type added to the variant without a branch here fails to compile instead of
          // being written as raw bytes.
          static_assert(std::is_same_v<T, UnknownTag>);
          // A stated length that the body does not match means the bytes are not there to write. A
          // length of 0 makes no such claim, so a tag with only `body` filled in is written with
          // the body's own size.
          if (t.length != 0 && t.body.size() != t.length)
            throw Error("the body of tag " + std::to_string(t.code) + " was not kept when the movie was read");
          w.Bytes(t.body);
          return t.code;
        }
      },
      static_cast<const Tag::variant&>(tag));
}

// RECORDHEADER: the short form holds lengths up to 62; 63 means a 32-bit length follows.
void WriteTagHeader(BitWriter& w, uint16_t code, size_t length) {
  // The code has the upper 10 bits of a 16-bit word and the length the lower 6. Code 9 with length
  // 3 gives 0x0243, stored as 43 02. A length of exactly 63 takes the long form, as that value is
  // the marker.
  if (code > 0x3FF) throw Error("tag code out of range");
  if (length < 0x3F) {
    w.U16(uint16_t(code << 6 | length));
  } else {
    w.U16(uint16_t(code << 6 | 0x3F));
    w.U32(uint32_t(length));
  }
}

void WriteTags(BitWriter& w, const std::vector<Tag>& tags) {
  for (const Tag& tag : tags) {
    // The header states the length, so each body is encoded on its own first. A sprite's body
    // already contains the headers and End tag of its inner list.
    BitWriter body;
    uint16_t code = WriteTagBody(body, tag);
    WriteTagHeader(w, code, body.size());
    w.Bytes(body.bytes());
  }
  WriteTagHeader(w, kEnd, 0);
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size) {
  // compressBound covers the worst case, so the buffer cannot prove too small. `length` goes in as
  // the capacity and comes back as the bytes used, to which the vector is then cut.
  uLongf length = compressBound(uLong(size));
  std::vector<uint8_t> out(length);
  if (compress2(out.data(), &length, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK)
    throw Error("zlib compression failed");
  out.resize(length);
  return out;
}

}  // namespace

std::vector<uint8_t> WriteMovie(const Movie& movie) {
  const MovieInfo& info = movie.info;
  if (info.compression == Compression::Lzma) throw Error("LZMA compression is not supported for writing");

  // Everything after the 8-byte file header.
  BitWriter body;
  WriteRect(body, info.frame);
  body.U16(info.frame_rate);
  body.U16(info.frame_count);
  WriteTags(body, movie.tags);
  // Refers to the buffer inside `body`, which must not be written to again before the bytes are
  // copied into `file`.
  const std::vector<uint8_t>& rest = body.bytes();

  bool zlib = info.compression == Compression::Zlib;
  BitWriter file;
  // The first letter alone tells a reader whether the data after the header is compressed.
  file.U8(zlib ? 'C' : 'F');
  file.U8('W');
  file.U8('S');
  file.U8(info.version);
  // The length is that of the uncompressed movie with its header, even when the rest is deflated:
  // 100 bytes of content give 108 however small they become. The header itself stays uncompressed.
  file.U32(uint32_t(8 + rest.size()));
  file.Bytes(zlib ? Deflate(rest.data(), rest.size()) : rest);
  return file.bytes();
}

}  // namespace swf
