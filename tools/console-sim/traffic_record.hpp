#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "console/types.hpp"

namespace qelvo::console::sim {

// One binary message received from a client, exactly as it arrived.
struct TrafficEntry {
  std::chrono::steady_clock::time_point at;
  std::uint64_t connection = 0;  // 1 for the first connection, then counting up
  Bytes bytes;
};

// Everything the simulator received, in arrival order, so tests can assert bytes and order.
class TrafficRecord {
 public:
  void add(TrafficEntry entry) { _entries.push_back(std::move(entry)); }
  std::vector<TrafficEntry> const& entries() const { return _entries; }
  std::size_t size() const { return _entries.size(); }
  void clear() { _entries.clear(); }

 private:
  std::vector<TrafficEntry> _entries;
};

}  // namespace qelvo::console::sim
