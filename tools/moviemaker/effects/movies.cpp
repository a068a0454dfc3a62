#include "effects.h"

#include "core/commands.h"

namespace mm {
namespace {

// UTF-16 to UTF-8 (the table's texts are in the Basic Multilingual Plane).
std::string Utf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    const uint32_t c = *s;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    }
  }
  return out;
}

std::vector<MovieRow> BuildRows() {
  std::vector<MovieRow> rows = {
#define TESSALY_COMMAND(...)
#define TESSALY_EFFECT(token, dispid, on_action, position, ribbon_id, label, image_mso, menu_caption, field, \
                       face_id, number, movie_file, maker)                                                   \
  {Utf8(movie_file), Utf8(label), maker, number},
#include "core/commands.def"
  };
  // Files in name order, as the effects are numbered.
  rows.push_back({"banner.swf", "Tessaly banner", MakeBanner, 0});
  return rows;
}

}  // namespace

const std::vector<MovieRow>& Movies() {
  static const std::vector<MovieRow> rows = BuildRows();
  return rows;
}

}  // namespace mm
