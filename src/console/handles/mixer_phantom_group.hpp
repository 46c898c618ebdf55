#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// One phantom group (1 to 4): its active word and the input channels whose phantom power it
// switches. The 32-channel map has no phantom groups: every use there is refused.
class MixerPhantomGroup {
 public:
  MixerPhantomGroup(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  int number() const { return _number; }

  int parameter_base() const;

  boost::asio::awaitable<void> set_active(bool active) const;
  // Replaces the member channels; channels above 16 are written only on models with more than
  // 16 inputs.
  boost::asio::awaitable<void> set_input_members(std::vector<std::int64_t> channels) const;

 private:
  ZuvennMixer* _mixer;
  int _number;
};

}  // namespace qelvo::console
