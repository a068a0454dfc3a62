// Decoding of the shape tags: styles, shape records and morph shapes.
#pragma once

#include "header/bit_reader.h"
#include "parse/budget.h"
#include "swf/types.h"

namespace swf {

// Most shape records one shape may hold; beyond it the tag is refused.
constexpr size_t kMaxShapeRecords = 1u << 20;

// Both charge what they keep to `budget`.
DefineShape ReadDefineShape(BitReader& r, int version, ParseBudget& budget);
DefineMorphShape ReadDefineMorphShape(BitReader& r, int version, ParseBudget& budget);

}  // namespace swf
