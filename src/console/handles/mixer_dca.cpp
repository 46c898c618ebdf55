/*
 * Builds DCA handles and turns their settings into writes to one block of console words per DCA.
 * Each setter checks or converts its arguments, finds its word through parameter() and hands the
 * write to the client. These are plain functions that return the client's awaitable, so their own
 * checks throw at the call, not at the await.
 */
#include "console/handles/mixer_dca.hpp"

#include <string>

#include "console/handles/group_members.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

// The range is tested on the 64-bit number, before the narrowing cast could wrap a huge value into
// a valid one.
MixerDca ZuvennMixer::dca(std::int64_t number) {
  if (number < 1 || number > model().dca_count) {
    throw ValueError("DCA must be between 1 and " + std::to_string(model().dca_count));
  }
  return MixerDca(*this, static_cast<int>(number));
}

// Numbers count from 1 and blocks from 0, so DCA 3 starts two strides after dca_base().
int MixerDca::parameter_base() const { return model().dca_base() + (_number - 1) * model().dca_stride(); }

int MixerDca::parameter(std::int64_t offset) const {
  int const last = model().dca_stride() - 1;
  if (offset < 0 || offset > last) throw ValueError("DCA offset must be between 0 and " + std::to_string(last));
  return parameter_base() + static_cast<int>(offset);
}

net::awaitable<void> MixerDca::set_enabled(bool enabled) const {
  return _mixer->write_parameter(parameter(DcaOffset::ENABLED), switch_to_raw(enabled));
}

net::awaitable<void> MixerDca::set_fader_raw(std::int64_t value) const {
  DCA_RANGES.fader_raw.check(value);
  return _mixer->write_parameter(parameter(DcaOffset::FADER), value);
}

net::awaitable<void> MixerDca::set_fader_db(std::optional<double> db) const {
  // An empty level has no number to check and goes straight to the conversion; the result still
  // passes the raw check.
  if (db) DCA_RANGES.fader_db.check(*db);
  return set_fader_raw(_level_db_to_raw(db, FADER_MAXIMUM_DB));
}

net::awaitable<void> MixerDca::set_input_members(std::vector<std::int64_t> channels) const {
  // One bit mask fills the first member word, so the other three are not written.
  long const inputs = _bitmask(channels, 1, MEMBER_INPUTS_PER_WORD, "DCA input");
  return _mixer->write_parameter(parameter(DcaOffset::FIRST_MEMBER), inputs);
}

net::awaitable<void> MixerDca::set_members_raw(std::optional<std::int64_t> inputs,
                                               std::optional<std::int64_t> packed_low,
                                               std::optional<std::int64_t> packed_high,
                                               std::optional<std::int64_t> reserved) const {
  return write_member_words(*_mixer, parameter(DcaOffset::FIRST_MEMBER), {inputs, packed_low, packed_high, reserved});
}

net::awaitable<void> MixerDca::set_members(std::vector<std::int64_t> inputs, bool digi,
                                           std::vector<std::int64_t> effects,
                                           std::vector<std::int64_t> auxiliaries) const {
  // All words are encoded before the first write, so a member rejected by the encoding leaves the
  // console unchanged.
  auto const words = _encode_membership_words(model(), inputs, digi, effects, auxiliaries);
  return write_member_words(*_mixer, parameter(DcaOffset::FIRST_MEMBER), whole_member_set(words));
}

}  // namespace qelvo::console
