#pragma once
#include <cstdint>

#include "console/models/mixer_model.hpp"

namespace qelvo::console {

// What the output link word links: bit k of the aux mask links aux buses 2k+1 and 2k+2; the
// mains have a bit of their own further up. (The input link word is its own mask.)
constexpr std::uint32_t aux_link_mask(MixerModel const& model, std::uint32_t output_word) {
  return output_word & ((1U << (model.auxiliary_count / 2)) - 1U);
}

constexpr bool master_linked(MixerModel const& model, std::uint32_t output_word) {
  return ((output_word >> model.master_link_bit()) & 1U) != 0;
}

}  // namespace qelvo::console
