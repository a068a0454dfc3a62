// Built when the renderer or the PNG writer is missing from this build.
#include <cstdio>

#include "contact_sheet.h"

namespace mm {

int WriteContactSheet(const std::string&, const std::string&) {
  std::fprintf(stderr, "moviemaker: this build has no renderer for contact sheets\n");
  return 1;
}

}  // namespace mm
