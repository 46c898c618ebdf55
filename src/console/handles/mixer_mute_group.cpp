/*
 * Addresses one mute group by number and writes its active word or its membership words. Both
 * member setters start at the same FIRST_MEMBER word and end in write_member_words; they differ
 * only in whether the caller supplies the words or they are encoded from channel lists.
 */
#include "console/handles/mixer_mute_group.hpp"

#include <string>

#include "console/handles/group_members.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

MixerMuteGroup ZuvennMixer::mute_group(std::int64_t number) {
  // Compared as a 64-bit value before the cast to int, so a huge number cannot wrap into the valid
  // range.
  if (number < 1 || number > model().mute_group_count) {
    throw ValueError("mute group must be between 1 and " + std::to_string(model().mute_group_count));
  }
  return MixerMuteGroup(*this, static_cast<int>(number));
}

int MixerMuteGroup::parameter_base() const {
  // Groups count from 1 but blocks from 0: group 1 sits at the base, group 3 two strides above it.
  return model().mute_group_base() + (_number - 1) * model().mute_group_stride();
}

net::awaitable<void> MixerMuteGroup::set_active(bool active) const {
  return _mixer->write_parameter(parameter_base() + MuteGroupOffset::ACTIVE, switch_to_raw(active));
}

net::awaitable<void> MixerMuteGroup::set_members_raw(std::optional<std::int64_t> word0,
                                                     std::optional<std::int64_t> word1,
                                                     std::optional<std::int64_t> word2,
                                                     std::optional<std::int64_t> word3) const {
  // A word that was not given travels on as an empty optional, not as 0, which would be a mask
  // without members.
  return write_member_words(*_mixer, parameter_base() + MuteGroupOffset::FIRST_MEMBER, {word0, word1, word2, word3});
}

net::awaitable<void> MixerMuteGroup::set_members(std::vector<std::int64_t> inputs, bool digi,
                                                 std::vector<std::int64_t> effects,
                                                 std::vector<std::int64_t> auxiliaries, bool main_left,
                                                 bool main_right) const {
  // A list left empty or a flag left false means "not a member": set_members({3}) also drops
  // effects, auxiliaries and mains set earlier.
  auto const words = _encode_membership_words(model(), inputs, digi, effects, auxiliaries, main_left, main_right);
  return write_member_words(*_mixer, parameter_base() + MuteGroupOffset::FIRST_MEMBER, whole_member_set(words));
}

}  // namespace qelvo::console
