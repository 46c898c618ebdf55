/*
 * Applies one range row to a value; an empty refusal text lets even NaN through.
 */
#include "console/parameters/value_ranges.hpp"

#include <string>

#include "errors.hpp"

namespace qelvo::console {

void ValueRange::check(double value) const {
  if (refusal.empty()) return;
  if (!(value >= minimum && value <= maximum)) throw ValueError(std::string(refusal));
}

}  // namespace qelvo::console
