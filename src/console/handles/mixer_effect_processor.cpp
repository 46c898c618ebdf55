/*
 * Builds effect processor handles and writes the algorithm word and the two control words behind
 * it. Algorithm numbers are local to a processor, while the console word is offset per processor,
 * so encoding and decoding both depend on the handle's number.
 */
#include "console/handles/mixer_effect_processor.hpp"

#include <string>

#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/effect_algorithms.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

constexpr int CONTROL_1 = 1;  // control words from the algorithm word
constexpr int CONTROL_2 = 2;

}  // namespace

MixerEffectProcessor ZuvennMixer::effect(std::int64_t number) {
  if (number < 1 || number > model().effect_count) {
    throw ValueError("effect processor must be between 1 and " + std::to_string(model().effect_count));
  }
  return MixerEffectProcessor(*this, static_cast<int>(number));
}

int MixerEffectProcessor::parameter_base() const {
  // The model counts processors from 0, the handle from 1.
  return _mixer->model().fx_processor_base(_number - 1) + FX_ALGORITHM_OFFSET;
}

long MixerEffectProcessor::encode_algorithm(AlgorithmNumber algorithm) const {
  // For processor 3, algorithm 5 becomes 5 + 2 * 16 = 37.
  return algorithm_word(_number, static_cast<long>(algorithm.value));
}

AlgorithmMember MixerEffectProcessor::decode_algorithm(std::int64_t raw) const {
  std::int64_t const number = algorithm_number(_number, static_cast<long>(raw));
  // Must precede the casts, which would accept any number. Raw 37 gives 5 on processor 3 but is
  // out of range on processor 1.
  if (number < 1 || number > ALGORITHMS_PER_PROCESSOR) {
    throw ValueError("raw FX" + std::to_string(_number) + " algorithm is outside its valid range");
  }
  if (algorithm_enum() == AlgorithmList::FX1) return static_cast<Fx1Algorithm>(number);
  return static_cast<Fx2Algorithm>(number);
}

net::awaitable<void> MixerEffectProcessor::set_algorithm(AlgorithmNumber algorithm) const {
  return _mixer->write_parameter(parameter_base(), encode_algorithm(algorithm));
}

net::awaitable<void> MixerEffectProcessor::set_parameters_raw(std::int64_t parameter1, std::int64_t parameter2) const {
  int const base = parameter_base();
  return _mixer->write_parameters({{base + CONTROL_1, parameter1}, {base + CONTROL_2, parameter2}});
}

net::awaitable<void> MixerEffectProcessor::tap_tempo(double milliseconds) const {
  EFFECT_PROCESSOR_RANGES.tap_interval_ms.check(milliseconds);
  // This is the same word as parameter1 of set_parameters_raw, so each overwrites the other.
  return _mixer->write_parameter(parameter_base() + CONTROL_1, tap_interval_to_raw(milliseconds));
}

}  // namespace qelvo::console
