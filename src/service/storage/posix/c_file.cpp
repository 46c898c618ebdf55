/*
 * Passes the path's native bytes to fopen, which returns null on failure.
 */
#include "service/storage/c_file.hpp"

namespace qelvo::service {

std::FILE* open_c_file(std::filesystem::path const& path, char const* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace qelvo::service
