/*
 * Widens the mode letter by letter and opens the path's native UTF-16 name; null on failure.
 */
#include "service/storage/c_file.hpp"

#include <string>

namespace qelvo::service {

std::FILE* open_c_file(std::filesystem::path const& path, char const* mode) {
  std::wstring const wide_mode(mode, mode + std::char_traits<char>::length(mode));  // mode letters are ASCII
  return _wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace qelvo::service
