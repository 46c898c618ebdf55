#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// One DCA: its on word, its fader and its four membership words (inputs, the digital input,
// FX returns and aux buses; never the mains). Arguments are checked before anything is sent.
class MixerDca {
 public:
  MixerDca(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  int number() const { return _number; }

  int parameter_base() const;
  // Word `offset` (0 to 8) of the block.
  int parameter(std::int64_t offset) const;

  boost::asio::awaitable<void> set_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_fader_raw(std::int64_t value) const;
  // Absent is off.
  boost::asio::awaitable<void> set_fader_db(std::optional<double> db) const;
  // Replaces inputs 1 to 16 only; the other members stay.
  boost::asio::awaitable<void> set_input_members(std::vector<std::int64_t> channels) const;
  boost::asio::awaitable<void> set_members_raw(std::optional<std::int64_t> inputs,
                                               std::optional<std::int64_t> packed_low = std::nullopt,
                                               std::optional<std::int64_t> packed_high = std::nullopt,
                                               std::optional<std::int64_t> reserved = std::nullopt) const;
  // Replaces the whole member set.
  boost::asio::awaitable<void> set_members(std::vector<std::int64_t> inputs, bool digi = false,
                                           std::vector<std::int64_t> effects = {},
                                           std::vector<std::int64_t> auxiliaries = {}) const;

 private:
  MixerModel const& model() const { return _mixer->model(); }

  ZuvennMixer* _mixer;
  int _number;
};

}  // namespace qelvo::console
