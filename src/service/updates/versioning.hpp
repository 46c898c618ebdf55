#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace qelvo::service {

// The numbers of a version text: trimmed, leading "v"/"V" dropped, everything from the first "+"
// and then from the first "-" dropped, split at "."; each piece is its digits read as a number
// (0 without digits; too large saturates). "1.10.2-beta+7" gives {1, 10, 2}, "" gives {0}.
std::vector<std::uint64_t> normalize_version(std::string_view text);

// Piece by piece from the left, the shorter one extended with zeros: 1.2 equals 1.2.0, 1.9 is
// less than 1.10, and a pre-release equals its release.
bool version_less_than(std::string_view left, std::string_view right);

}  // namespace qelvo::service
