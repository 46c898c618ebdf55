#pragma once
// Members of a DCA or mute group: four 16-bit membership words whose bit layout follows the
// model's parameter layout. The state document reads the same bits back.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/parameters/block_offsets.hpp"

namespace qelvo::console {

using MembershipWords = std::array<long, GROUP_MEMBER_WORDS>;

// One member's place: a membership word (0-3) and the bits it sets there.
struct MemberBits {
  int word;
  long mask;
  friend constexpr bool operator==(MemberBits, MemberBits) = default;
};

// Inputs above this number go to the second membership word, as (channel - this).
inline constexpr int MEMBER_INPUTS_PER_WORD = 16;
// Input channels split at 16: those up to 16 as they are, the others as (channel - 16).
struct SplitInputs {
  std::vector<std::int64_t> low;
  std::vector<std::int64_t> high;
};
SplitInputs split_inputs(std::span<const std::int64_t> channels);

// How many inputs above 16 the second word holds: 8 in the common layout, 16 on 32 channels.
constexpr int member_high_input_count(MixerModel const& model) { return model.is_32() ? 16 : 8; }

// Unchecked: callers validate the numbers against the model's counts first.
constexpr MemberBits input_member_bits(int channel) {
  return channel <= MEMBER_INPUTS_PER_WORD ? MemberBits{0, 1L << (channel - 1)}
                                           : MemberBits{1, 1L << (channel - MEMBER_INPUTS_PER_WORD - 1)};
}
// The stereo digital input takes two bits together.
constexpr MemberBits digital_member_bits(MixerModel const& model) {
  return model.is_32() ? MemberBits{2, 0x3} : MemberBits{1, 0x300};
}
constexpr MemberBits effect_member_bits(MixerModel const& model, int effect) {
  return model.is_32() ? MemberBits{2, 1L << (effect + 1)} : MemberBits{1, 1L << (9 + effect)};
}
constexpr MemberBits aux_member_bits(MixerModel const& model, int auxiliary) {
  if (model.is_32()) return auxiliary <= 10 ? MemberBits{2, 1L << (auxiliary + 5)} : MemberBits{3, 1L << (auxiliary - 11)};
  return auxiliary <= 4 ? MemberBits{1, 1L << (11 + auxiliary)} : MemberBits{2, 1L << (auxiliary - 5)};
}
// Main L (side 0) and main R (side 1): mute groups only, never DCAs.
constexpr MemberBits main_member_bits(MixerModel const& model, int side) {
  return model.is_32() ? MemberBits{3, 1L << (6 + side)} : MemberBits{2, 1L << (4 + side)};
}

// The four words of a member set. Inputs are console channel numbers; the input ranges follow
// the layout, not the model (an input 20 is accepted on a 16-input model of the common layout).
// Throws ValueError "{input|effect|auxiliary} members must be between 1 and {n}" for the first
// bad member, inputs up to 16 first, then the higher inputs, the effects and the aux buses.
MembershipWords _encode_membership_words(MixerModel const& model, std::span<const std::int64_t> inputs, bool digi,
                                         std::span<const std::int64_t> effects,
                                         std::span<const std::int64_t> auxiliaries, bool main_left = false,
                                         bool main_right = false);

}  // namespace qelvo::console
