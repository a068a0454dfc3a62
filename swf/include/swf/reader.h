// Parsing a whole movie into tags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "swf/error.h"
#include "swf/types.h"

namespace swf {

// Parses any SWF file (FWS, CWS or ZWS). Each tag is read only inside its declared
// length; the tags the player needs are decoded, every other one is kept as an
// UnknownTag. A damaged file throws swf::Error naming the tag and its offset.
Movie ParseMovie(const uint8_t* data, size_t size);

// A short name for a tag code ("DefineShape3", "DoAction", ...; "Tag123" otherwise).
const char* TagName(uint16_t code);

}  // namespace swf
