#include "console/parameters/effect_algorithms.hpp"

#include "errors.hpp"

namespace qelvo::console {

long algorithm_word(int processor, long number) {
  if (number < 1 || number > ALGORITHMS_PER_PROCESSOR) throw ValueError("effect algorithm must be between 1 and 16");
  return number + static_cast<long>(ALGORITHMS_PER_PROCESSOR) * (processor - 1);
}

}  // namespace qelvo::console
