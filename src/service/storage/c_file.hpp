#pragma once
#include <cstdio>
#include <filesystem>

namespace qelvo::service {

// std::fopen for a path of any name: POSIX systems open the path's bytes, Windows its UTF-16 name
// (its narrow fopen would read the name in the ANSI code page).
std::FILE* open_c_file(std::filesystem::path const& path, char const* mode);

}  // namespace qelvo::service
