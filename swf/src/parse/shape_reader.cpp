/*
 * Turns the bits of a shape tag into fill styles, line styles and a list of shape records, or
 * start and end versions of these for a morph shape. One BitReader moves forward through every
 * function, so fields must be read in stored order; a field missed or read twice shifts all that
 * follows. Style arrays come before records because ReadShapeRecords checks style indexes against
 * their sizes. The tag version decides which fields are present and how colours and counts are
 * stored.
 */
#include "parse/shape_reader.h"

#include <algorithm>
#include <string>

namespace swf {
namespace {

bool IsGradient(FillType t) {
  return t == FillType::LinearGradient || t == FillType::RadialGradient || t == FillType::FocalGradient;
}

bool IsBitmap(FillType t) {
  return t == FillType::RepeatingBitmap || t == FillType::ClippedBitmap || t == FillType::NonSmoothedRepeatingBitmap ||
         t == FillType::NonSmoothedClippedBitmap;
}

// Callers rely on this check: their last branch takes whatever is neither solid nor a gradient as
// a bitmap fill.
FillType ReadFillType(BitReader& r) {
  uint8_t t = r.U8();
  FillType type = static_cast<FillType>(t);
  if (t != 0 && !IsGradient(type) && !IsBitmap(type)) throw Error("unknown fill style type " + std::to_string(t));
  return type;
}

Rgba ReadColor(BitReader& r, int version) { return version >= 3 ? r.ReadRgba() : r.ReadRgb(); }

Gradient ReadGradient(BitReader& r, int version, bool focal) {
  Gradient g;
  // Spread, interpolation and count share one byte, high bits first: 0x13 gives spread 0, linear
  // interpolation and 3 records. Four bits limit the count to 15.
  uint32_t spread = r.UB(2);
  g.spread = spread <= 2 ? static_cast<SpreadMode>(spread) : SpreadMode::Pad;  // 3 is reserved
  g.interpolation = r.UB(2) == 1 ? InterpolationMode::Linear : InterpolationMode::Normal;
  uint32_t count = r.UB(4);
  g.records.resize(count);
  for (GradientRecord& rec : g.records) {
    rec.ratio = r.U8();
    rec.color = ReadColor(r, version);
  }
  // Stored only for focal gradients, after the records. Paint::Gradient divides it by 256, so 128
  // puts the focus halfway to the edge.
  if (focal) g.focal_point = r.S16();
  return g;
}

FillStyle ReadFillStyle(BitReader& r, int version) {
  FillStyle f;
  f.type = ReadFillType(r);
  if (f.type == FillType::Solid) {
    f.color = ReadColor(r, version);
  } else if (IsGradient(f.type)) {
    f.matrix = r.ReadMatrix();
    f.gradient = ReadGradient(r, version, f.type == FillType::FocalGradient);
  } else {
    f.bitmap_id = r.U16();
    f.matrix = r.ReadMatrix();
  }
  return f;
}

// Style counts: one byte, or 0xFF and then two bytes (fills from DefineShape2 on).
size_t ReadStyleCount(BitReader& r, bool extended) {
  size_t n = r.U8();
  // The bytes FF 2C 01 give 300 when extended; otherwise FF is itself the count, 255.
  if (n == 0xFF && extended) n = r.U16();
  return n;
}

std::vector<FillStyle> ReadFillStyles(BitReader& r, int version, ParseBudget& budget) {
  const size_t count = ReadStyleCount(r, version >= 2);
  // Charged before the vector is allocated, since a few bytes of input can ask for 65535 styles.
  budget.Take(count, sizeof(FillStyle));
  std::vector<FillStyle> fills(count);
  for (FillStyle& f : fills) f = ReadFillStyle(r, version);
  return fills;
}

// The LINESTYLE2 bits after the width: caps, join, flags and the miter limit.
void ReadLineStyle2Flags(BitReader& r, LineStyle& l) {
  // Two bits can hold 3, which is clamped to 2 before the cast, as for the join and the end cap.
  l.start_cap = static_cast<CapStyle>(std::min<uint32_t>(r.UB(2), 2));
  uint32_t join = r.UB(2);
  l.join = static_cast<JoinStyle>(std::min<uint32_t>(join, 2));
  l.has_fill = r.UB(1);
  l.no_hscale = r.UB(1);
  l.no_vscale = r.UB(1);
  l.pixel_hinting = r.UB(1);
  // Unused bits, read only so that no_close and end_cap come from the right place in the 16 flag
  // bits.
  r.UB(5);
  l.no_close = r.UB(1);
  l.end_cap = static_cast<CapStyle>(std::min<uint32_t>(r.UB(2), 2));
  if (l.join == JoinStyle::Miter) l.miter_limit = r.U16();
}

std::vector<LineStyle> ReadLineStyles(BitReader& r, int version, ParseBudget& budget) {
  const size_t count = ReadStyleCount(r, true);
  budget.Take(count, sizeof(LineStyle));
  std::vector<LineStyle> lines(count);
  for (LineStyle& l : lines) {
    l.width = r.U16();
    // Before version 4 a line is just a width and a colour; from 4 on, flags follow and either a
    // fill or an RGBA colour, never both.
    if (version < 4) {
      l.color = ReadColor(r, version);
      continue;
    }
    ReadLineStyle2Flags(r, l);
    if (l.has_fill)
      l.fill = ReadFillStyle(r, version);
    else
      l.color = r.ReadRgba();
  }
  return lines;
}

// Reads shape records up to the end record. Style indexes are checked against the
// style arrays in force (`fills`, `lines`; new styles replace them).
std::vector<ShapeRecord> ReadShapeRecords(BitReader& r, int version, size_t fills, size_t lines,
                                          ParseBudget& budget) {
  std::vector<ShapeRecord> records;
  // Widths in bits of the style indexes in later records. They hold until a record brings new
  // styles.
  int fill_bits = int(r.UB(4));
  int line_bits = int(r.UB(4));
  for (;;) {
    // Bounds the loop on data that never reaches an end record.
    if (records.size() >= kMaxShapeRecords) throw Error("too many shape records");
    GrowByOne(records, budget);
    ShapeRecord rec;
    if (r.UB(1)) {  // edge
      bool straight = r.UB(1);
      // The stored width is two less than the real one: 0 means 2 bits, 15 means 17.
      int bits = int(r.UB(4)) + 2;
      if (straight) {
        rec.type = ShapeRecord::Type::StraightEdge;
        // A set bit means both deltas are stored. Otherwise one more bit picks a vertical (1) or
        // horizontal (0) edge, and only that delta is present.
        if (r.UB(1)) {
          rec.dx = r.SB(bits);
          rec.dy = r.SB(bits);
        } else if (r.UB(1)) {
          rec.dy = r.SB(bits);
        } else {
          rec.dx = r.SB(bits);
        }
      } else {
        rec.type = ShapeRecord::Type::CurvedEdge;
        // The first pair leads from the current point to the control point, the second from there
        // to the end: (10, 0) then (10, 10) ends 20 right and 10 down.
        rec.dx = r.SB(bits);
        rec.dy = r.SB(bits);
        rec.adx = r.SB(bits);
        rec.ady = r.SB(bits);
      }
      records.push_back(rec);
      continue;
    }
    // The fields follow in the reverse order of the flag bits, from the lowest: move, fill0,
    // fill1, line, new styles.
    uint32_t flags = r.UB(5);
    if (flags == 0) break;  // end record
    rec.has_new_styles = flags & 0x10;
    rec.has_line = flags & 0x08;
    rec.has_fill1 = flags & 0x04;
    rec.has_fill0 = flags & 0x02;
    rec.has_move = flags & 0x01;
    if (rec.has_move) {
      // Unlike an edge's, this width is used as stored, with nothing added.
      int bits = int(r.UB(5));
      rec.move_x = r.SB(bits);
      rec.move_y = r.SB(bits);
    }
    // The indexes are read with the old widths even when this record brings new styles; the widths
    // read after the new arrays apply from the next record.
    if (rec.has_fill0) rec.fill0 = r.UB(fill_bits);
    if (rec.has_fill1) rec.fill1 = r.UB(fill_bits);
    if (rec.has_line) rec.line = r.UB(line_bits);
    if (rec.has_new_styles) {
      rec.new_fills = ReadFillStyles(r, version, budget);
      rec.new_lines = ReadLineStyles(r, version, budget);
      // Replaced before the checks below: with 2 fills in force, fill1 = 3 passes if the new array
      // holds 3.
      fills = rec.new_fills.size();
      lines = rec.new_lines.size();
      fill_bits = int(r.UB(4));
      line_bits = int(r.UB(4));
    }
    // New styles apply to the indexes of the same record.
    if (rec.fill0 > fills || rec.fill1 > fills) throw Error("fill style index past the style array");
    // Indexes count from one and 0 means no style, so an index equal to the array size is valid.
    if (rec.line > lines) throw Error("line style index past the style array");
    records.push_back(std::move(rec));
  }
  return records;
}

// Morph styles: a start and an end value, read interleaved.
MorphFillStyle ReadMorphFillStyle(BitReader& r) {
  MorphFillStyle m;
  // The type is stored once; only the values differ between start and end.
  m.start.type = m.end.type = ReadFillType(r);
  FillType type = m.start.type;
  if (type == FillType::Solid) {
    m.start.color = r.ReadRgba();
    m.end.color = r.ReadRgba();
  } else if (IsGradient(type)) {
    m.start.matrix = r.ReadMatrix();
    m.end.matrix = r.ReadMatrix();
    uint32_t spread = r.UB(2);
    InterpolationMode mode = r.UB(2) == 1 ? InterpolationMode::Linear : InterpolationMode::Normal;
    uint32_t count = r.UB(4);
    // Both gradients share the spread, mode and count, and both are sized here because the loop
    // below fills them in step.
    for (Gradient* g : {&m.start.gradient, &m.end.gradient}) {
      g->spread = spread <= 2 ? static_cast<SpreadMode>(spread) : SpreadMode::Pad;
      g->interpolation = mode;
      g->records.resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
      m.start.gradient.records[i].ratio = r.U8();
      m.start.gradient.records[i].color = r.ReadRgba();
      m.end.gradient.records[i].ratio = r.U8();
      m.end.gradient.records[i].color = r.ReadRgba();
    }
    if (type == FillType::FocalGradient) {
      m.start.gradient.focal_point = r.S16();
      m.end.gradient.focal_point = r.S16();
    }
  } else {
    m.start.bitmap_id = m.end.bitmap_id = r.U16();
    m.start.matrix = r.ReadMatrix();
    m.end.matrix = r.ReadMatrix();
  }
  return m;
}

std::vector<MorphLineStyle> ReadMorphLineStyles(BitReader& r, int version, ParseBudget& budget) {
  const size_t count = ReadStyleCount(r, true);
  budget.Take(count, sizeof(MorphLineStyle));
  std::vector<MorphLineStyle> lines(count);
  for (MorphLineStyle& l : lines) {
    l.start.width = r.U16();
    l.end.width = r.U16();
    if (version >= 2) {
      ReadLineStyle2Flags(r, l.start);
      LineStyle& e = l.end;
      // Flags are stored once and copied field by field; assigning the whole start style would
      // overwrite the end width already read.
      e.start_cap = l.start.start_cap;
      e.end_cap = l.start.end_cap;
      e.join = l.start.join;
      e.miter_limit = l.start.miter_limit;
      e.has_fill = l.start.has_fill;
      e.no_hscale = l.start.no_hscale;
      e.no_vscale = l.start.no_vscale;
      e.pixel_hinting = l.start.pixel_hinting;
      e.no_close = l.start.no_close;
      if (l.start.has_fill) {
        MorphFillStyle f = ReadMorphFillStyle(r);
        l.start.fill = f.start;
        l.end.fill = f.end;
        // A fill takes the place of the two colours, so reading them here would consume the next
        // line's bytes.
        continue;
      }
    }
    l.start.color = r.ReadRgba();
    l.end.color = r.ReadRgba();
  }
  return lines;
}

}  // namespace

DefineShape ReadDefineShape(BitReader& r, int version, ParseBudget& budget) {
  DefineShape s;
  s.version = uint8_t(version);
  s.id = r.U16();
  s.bounds = r.ReadRect();
  if (version >= 4) {
    s.edge_bounds = r.ReadRect();
    uint8_t flags = r.U8();
    s.uses_fill_winding = flags & 0x04;
    s.uses_non_scaling_strokes = flags & 0x02;
    s.uses_scaling_strokes = flags & 0x01;
  }
  s.shape.fills = ReadFillStyles(r, version, budget);
  s.shape.lines = ReadLineStyles(r, version, budget);
  // These sizes are only the starting limits; a record with new styles replaces them inside the
  // call.
  s.shape.records = ReadShapeRecords(r, version, s.shape.fills.size(), s.shape.lines.size(), budget);
  return s;
}

DefineMorphShape ReadDefineMorphShape(BitReader& r, int version, ParseBudget& budget) {
  DefineMorphShape m;
  m.version = uint8_t(version);
  m.id = r.U16();
  m.start_bounds = r.ReadRect();
  m.end_bounds = r.ReadRect();
  if (version >= 2) {
    m.start_edge_bounds = r.ReadRect();
    m.end_edge_bounds = r.ReadRect();
    uint8_t flags = r.U8();
    m.uses_non_scaling_strokes = flags & 0x02;
    m.uses_scaling_strokes = flags & 0x01;
  }
  uint32_t offset = r.U32();
  size_t end_edges = r.pos() + offset;
  // The offset counts from just after its own field: read up to position 40, an offset of 100
  // means 140. Comparing it with what remains holds even if the sum above wraps.
  if (offset > r.remaining()) throw Error("end edges offset past the end of the tag");
  const size_t fill_count = ReadStyleCount(r, true);
  budget.Take(fill_count, sizeof(MorphFillStyle));
  m.fills.resize(fill_count);
  for (MorphFillStyle& f : m.fills) f = ReadMorphFillStyle(r);
  m.lines = ReadMorphLineStyles(r, version, budget);
  // Morph shapes use DefineShape3 records (colours with alpha).
  m.start_records = ReadShapeRecords(r, 3, m.fills.size(), m.lines.size(), budget);
  // Skips whatever lies between the start records and the end edges; with an offset of 0, reading
  // simply goes on.
  if (offset != 0) r.Seek(end_edges);
  // Starts again from the tag's own style counts, whatever new styles the start records brought.
  m.end_records = ReadShapeRecords(r, 3, m.fills.size(), m.lines.size(), budget);
  return m;
}

}  // namespace swf
