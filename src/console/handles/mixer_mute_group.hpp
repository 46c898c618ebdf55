#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// One mute group: its active word and four membership words, which may also hold main L and
// main R. Arguments are checked before anything is sent.
class MixerMuteGroup {
 public:
  MixerMuteGroup(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  int number() const { return _number; }

  int parameter_base() const;

  boost::asio::awaitable<void> set_active(bool active) const;
  boost::asio::awaitable<void> set_members_raw(std::optional<std::int64_t> word0,
                                               std::optional<std::int64_t> word1 = std::nullopt,
                                               std::optional<std::int64_t> word2 = std::nullopt,
                                               std::optional<std::int64_t> word3 = std::nullopt) const;
  // Replaces the whole member set.
  boost::asio::awaitable<void> set_members(std::vector<std::int64_t> inputs, bool digi = false,
                                           std::vector<std::int64_t> effects = {},
                                           std::vector<std::int64_t> auxiliaries = {}, bool main_left = false,
                                           bool main_right = false) const;

 private:
  MixerModel const& model() const { return _mixer->model(); }

  ZuvennMixer* _mixer;
  int _number;
};

}  // namespace qelvo::console
