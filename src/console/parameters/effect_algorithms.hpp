#pragma once
#include "console/parameters/block_offsets.hpp"

namespace qelvo::console {

// An effect processor's algorithm word holds the algorithm number (1 to 16) plus
// ALGORITHMS_PER_PROCESSOR x (processor - 1); processors are 1-based.

// Throws ValueError "effect algorithm must be between 1 and 16".
long algorithm_word(int processor, long number);

// The number that a processor's word holds; unchecked (any word gives a number).
constexpr long algorithm_number(int processor, long word) {
  return word - static_cast<long>(ALGORITHMS_PER_PROCESSOR) * (processor - 1);
}

}  // namespace qelvo::console
