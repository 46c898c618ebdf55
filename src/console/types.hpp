#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace qelvo::console {

using Bytes = std::vector<std::uint8_t>;
using ParameterNumber = std::uint16_t;
using ParameterValue = std::uint16_t;
// Parameter number -> value, ascending by number (the cache, read results, state maps).
using ParameterMap = std::map<ParameterNumber, ParameterValue>;

}  // namespace qelvo::console
