/*
 * Packs a group's members into its membership words: input channels become two bit masks, then the
 * digital input, effects, auxiliaries and mains are merged in as single bits whose places depend
 * on the model. A member out of range raises a ValueError, so no partly filled result reaches the
 * caller.
 */
#include "console/parameters/group_members.hpp"

#include "console/parameters/conversions.hpp"

namespace qelvo::console {

namespace {

void set(MembershipWords& words, MemberBits bits) { words[static_cast<std::size_t>(bits.word)] |= bits.mask; }

// Each value checked against 1..count before any bit is set.
void require_members(std::span<const std::int64_t> values, int count, std::string_view label) {
  for (std::int64_t const value : values) {
    if (value < 1 || value > count) _bitmask_range_error(label, 1, count);
  }
}

}  // namespace

SplitInputs split_inputs(std::span<const std::int64_t> channels) {
  SplitInputs split;
  for (std::int64_t const channel : channels) {
    // Zero and negative channels land in the low list unchanged, so the range check in _bitmask
    // still refuses them. High channels are renumbered to start at 1.
    if (channel <= MEMBER_INPUTS_PER_WORD) {
      split.low.push_back(channel);
    } else {
      split.high.push_back(channel - MEMBER_INPUTS_PER_WORD);
    }
  }
  return split;
}

MembershipWords _encode_membership_words(MixerModel const& model, std::span<const std::int64_t> inputs, bool digi,
                                         std::span<const std::int64_t> effects,
                                         std::span<const std::int64_t> auxiliaries, bool main_left, bool main_right) {
  auto const [low, high] = split_inputs(inputs);
  MembershipWords words{};
  // These two words are assigned, not merged, so they must come before the set() calls, whose bits
  // would otherwise be lost if they fall in the same word.
  words[0] = _bitmask(low, 1, MEMBER_INPUTS_PER_WORD, "input");
  words[1] = _bitmask(high, 1, member_high_input_count(model), "input");
  if (digi) set(words, digital_member_bits(model));
  // The check must precede the loop: it makes the narrowing to int lossless and keeps
  // effect_member_bits from being given an effect the model lacks.
  require_members(effects, model.effect_count, "effect");
  for (std::int64_t const effect : effects) set(words, effect_member_bits(model, static_cast<int>(effect)));
  require_members(auxiliaries, model.auxiliary_count, "auxiliary");
  for (std::int64_t const auxiliary : auxiliaries) set(words, aux_member_bits(model, static_cast<int>(auxiliary)));
  if (main_left) set(words, main_member_bits(model, 0));
  if (main_right) set(words, main_member_bits(model, 1));
  return words;
}

}  // namespace qelvo::console
