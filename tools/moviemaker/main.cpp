// moviemaker OUTDIR: writes every movie of the table into OUTDIR.
// moviemaker --contact-sheet OUT.png DIR: a few frames of each movie in DIR, in one picture.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "contact_sheet.h"
#include "effects.h"
#include "swf/writer.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int MakeAll(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const mm::MovieRow& row : mm::Movies()) WriteFile(dir / row.file, swf::WriteMovie(row.make()));
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: moviemaker OUTDIR\n       moviemaker --contact-sheet OUT.png DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && argv[1][0] != '-') return MakeAll(argv[1]);
    if (argc == 4 && std::string(argv[1]) == "--contact-sheet") return mm::WriteContactSheet(argv[2], argv[3]);
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "moviemaker: %s\n", e.what());
    return 1;
  }
}
