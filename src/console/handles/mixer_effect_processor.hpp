#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <variant>

#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/address_map.hpp"

namespace qelvo::console {

// The algorithm list of a processor: Fx1Algorithm for processor 1, Fx2Algorithm for the others.
enum class AlgorithmList { FX1, FX2 };
// A member of either list.
using AlgorithmMember = std::variant<Fx1Algorithm, Fx2Algorithm>;

// An algorithm as callers give it: its number (1 to 16) or a member of either list.
struct AlgorithmNumber {
  AlgorithmNumber(std::int64_t number) : value(number) {}  // NOLINT: a number is an algorithm
  AlgorithmNumber(Fx1Algorithm member) : value(static_cast<std::int64_t>(member)) {}  // NOLINT
  AlgorithmNumber(Fx2Algorithm member) : value(static_cast<std::int64_t>(member)) {}  // NOLINT
  std::int64_t value;
};

// One effect processor: its algorithm word and the two control words after it. The processor's
// EQ and filters are written through the FX return of the same number. Arguments are checked
// before anything is sent.
class MixerEffectProcessor {
 public:
  MixerEffectProcessor(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  int number() const { return _number; }

  // The algorithm word; control parameters 1 and 2 follow it.
  int parameter_base() const;
  AlgorithmList algorithm_enum() const { return _number == 1 ? AlgorithmList::FX1 : AlgorithmList::FX2; }

  // The raw algorithm word: the number plus 16 for each processor before this one.
  long encode_algorithm(AlgorithmNumber algorithm) const;
  // The member of this processor's list that a raw algorithm word names.
  AlgorithmMember decode_algorithm(std::int64_t raw) const;

  boost::asio::awaitable<void> set_algorithm(AlgorithmNumber algorithm) const;
  // Both control words in one frame, unchanged and unchecked.
  boost::asio::awaitable<void> set_parameters_raw(std::int64_t parameter1, std::int64_t parameter2) const;
  // The tap interval, 20 to 2000 ms, into control parameter 1.
  boost::asio::awaitable<void> tap_tempo(double milliseconds) const;

 private:
  ZuvennMixer* _mixer;
  int _number;
};

}  // namespace qelvo::console
