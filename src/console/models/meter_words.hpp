#pragma once
#include <cstddef>
#include <vector>

#include "console/types.hpp"

namespace qelvo::console {

// Consecutive meter words; each word packs two signed 8-bit levels, low byte first.
struct MeterWords {
  ParameterNumber first = 0;
  int count = 0;
};

// Where a console layout keeps its meter words (read as ordinary parameters).
struct MeterLayout {
  MeterWords inputs;
  MeterWords digital;
  MeterWords effects;  // one word per effect; the level is the larger byte
  MeterWords auxiliaries;
  MeterWords masters;

  // Inputs, digital, effects, aux buses and main, in that order, each once.
  std::vector<ParameterNumber> parameters() const {
    std::vector<ParameterNumber> out;
    out.reserve(static_cast<std::size_t>(inputs.count + digital.count + effects.count + auxiliaries.count +
                                         masters.count));
    for (MeterWords const words : {inputs, digital, effects, auxiliaries, masters}) {
      for (int i = 0; i < words.count; ++i) out.push_back(static_cast<ParameterNumber>(words.first + i));
    }
    return out;
  }
};

// The meter words of a layout: ceil(input_count / 2) input words from word 2 (each carries two
// channels), then the layout's own digital, effect, aux and main words. Unchecked count.
constexpr MeterLayout meter_words(int input_count, bool is_32) {
  MeterWords const inputs{2, (input_count + 1) / 2};
  MeterWords const masters{47, 1};
  if (is_32) return {inputs, {18, 1}, {2864, 4}, {2854, 7}, masters};
  return {inputs, {14, 1}, {41, 2}, {43, 4}, masters};
}

}  // namespace qelvo::console
