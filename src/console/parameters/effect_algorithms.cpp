/*
 * Checks an algorithm number, then adds the processor's offset: number 5 on processor 3 gives 5 +
 * 32 = 37.
 */
#include "console/parameters/effect_algorithms.hpp"

#include "console/parameters/value_ranges.hpp"

namespace qelvo::console {

long algorithm_word(int processor, long number) {
  EFFECT_PROCESSOR_RANGES.algorithm.check(number);
  return number + static_cast<long>(ALGORITHMS_PER_PROCESSOR) * (processor - 1);
}

}  // namespace qelvo::console
