#pragma once
#include <utility>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/types.hpp"

namespace qelvo::console {

// Every parameter the state document is decoded from, for one model: ascending, each once.
// A full state read asks the console for exactly these.
std::vector<ParameterNumber> state_parameters(MixerModel const& model);

// What the state loop compares to decide whether the console's state changed since the last
// broadcast: the (number, value) pairs over the state parameter set, in ascending order, with
// 0 for a parameter the map lacks. Equal signatures mean the same state. Parameters 3184, 3201
// and 3202 (words 76, 93 and 94 of aux bus 3 on the 32-channel layout) do not count.
struct StateSignature {
  std::vector<std::pair<ParameterNumber, ParameterValue>> entries;
  friend bool operator==(StateSignature const&, StateSignature const&) = default;
};

StateSignature state_signature(ParameterMap const& values, MixerModel const& model);

}  // namespace qelvo::console
