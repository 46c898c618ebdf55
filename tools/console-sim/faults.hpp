#pragma once
#include <chrono>
#include <map>

#include "console/types.hpp"

namespace qelvo::console::sim {

// Misbehaviour switched on by a test or the control interface. The decisions that need no
// socket live here; closing, refusing and malformed frames are the server's (SimServer).
struct Faults {
  bool silent = false;                      // receive everything, answer nothing
  std::chrono::milliseconds answer_delay{};  // every outgoing frame waits this long
  int read_answers_to_drop = 0;             // the next N read requests go unanswered
  std::map<ParameterNumber, int> ignored_writes;  // parameter -> writes still to ignore

  // True once per unit of read_answers_to_drop.
  bool take_read_drop() {
    if (read_answers_to_drop <= 0) return false;
    --read_answers_to_drop;
    return true;
  }
  // True when this write of `parameter` is to be ignored (and uses up that request).
  bool take_ignored_write(ParameterNumber parameter) {
    auto it = ignored_writes.find(parameter);
    if (it == ignored_writes.end()) return false;
    if (--it->second <= 0) ignored_writes.erase(it);
    return true;
  }
};

}  // namespace qelvo::console::sim
