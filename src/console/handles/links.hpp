#pragma once
#include <cstdint>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// The bit of a link word that a pair link set or cleared: bit k stands for the pair
// (2k + 1, 2k + 2), of input channels or of aux buses.
struct PairLink {
  int bit;
  bool linked;

  // `mask` with this pair's bit as the console now has it.
  constexpr std::uint32_t applied_to(std::uint32_t mask) const {
    std::uint32_t const flag = std::uint32_t{1} << bit;
    return linked ? (mask | flag) : (mask & ~flag);
  }
  friend constexpr bool operator==(PairLink, PairLink) = default;
};

}  // namespace qelvo::console
