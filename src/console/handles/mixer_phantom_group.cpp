/*
 * Writes the active word and the input masks of one phantom group. A handle can be created on a
 * 32-channel model too; the refusal comes from parameter_base(), which both setters call before
 * they write.
 */
#include "console/handles/mixer_phantom_group.hpp"

#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/group_members.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

MixerPhantomGroup ZuvennMixer::phantom_group(std::int64_t number) {
  // The 4 in the message is written out and has to follow PHANTOM_GROUP_COUNT if that changes.
  if (number < 1 || number > PHANTOM_GROUP_COUNT) throw ValueError("phantom group must be between 1 and 4");
  return MixerPhantomGroup(*this, static_cast<int>(number));
}

int MixerPhantomGroup::parameter_base() const {
  if (_mixer->model().is_32()) throw ValueError("phantom-group map is not confirmed for VT32");
  return PHANTOM_GROUP_BASE + (_number - 1) * PHANTOM_GROUP_STRIDE;
}

net::awaitable<void> MixerPhantomGroup::set_active(bool active) const {
  return _mixer->write_parameter(parameter_base() + PhantomGroupOffset::ACTIVE, switch_to_raw(active));
}

net::awaitable<void> MixerPhantomGroup::set_input_members(std::vector<std::int64_t> channels) const {
  // Both halves are checked against the same range from 1, so the high half is counted within its
  // own word, not by channel number.
  auto const [low, high] = split_inputs(channels);
  long const low_mask = _bitmask(low, 1, PHANTOM_GROUP_CHANNELS_PER_WORD, "input");
  long const high_mask = _bitmask(high, 1, PHANTOM_GROUP_CHANNELS_PER_WORD, "input");
  int const base = parameter_base();
  std::vector<ParameterWrite> writes{{base + PhantomGroupOffset::INPUTS, low_mask}};
  // The high word is sent even when its mask is 0; otherwise earlier members above 16 would stay
  // in the group.
  if (_mixer->model().input_count > PHANTOM_GROUP_CHANNELS_PER_WORD) {
    writes.push_back({base + PhantomGroupOffset::INPUTS_HIGH, high_mask});
  }
  return _mixer->write_parameters(std::move(writes));
}

}  // namespace qelvo::console
