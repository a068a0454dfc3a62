// A picture of a few frames of every movie in a folder, one row per movie.
#pragma once

#include <string>

namespace mm {

// Returns the process exit code.
int WriteContactSheet(const std::string& png_path, const std::string& movie_dir);

}  // namespace mm
