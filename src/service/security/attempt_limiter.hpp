#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "async/clock.hpp"

namespace qelvo::service {

struct AttemptLimits {
  int free_failures = 10;                                   // within `window`, before any lockout
  Duration window = std::chrono::minutes(10);
  Duration first_lockout = std::chrono::seconds(1);         // doubles with each further failure
  Duration longest_lockout = std::chrono::minutes(5);
  std::size_t tracked_peers = 4096;                         // beyond this, stale entries are pruned
};

// Counts wrong PINs per peer address and decides when a peer must wait before the next try.
// No I/O and no clock of its own: `now` is injected.
class AttemptLimiter {
 public:
  explicit AttemptLimiter(AttemptLimits limits = {}, NowFunction now = steady_now());

  // How long `peer` must still wait; nothing when it may try now.
  std::optional<Duration> lockout_left(std::string const& peer) const;
  // A wrong PIN from `peer`: once the free failures are used up, each one locks the peer out, each
  // time twice as long, until a whole window passes without a wrong PIN.
  void failed(std::string const& peer);
  // A right PIN: the peer starts afresh.
  void succeeded(std::string const& peer);

 private:
  struct Peer {
    std::deque<Clock::time_point> failures;  // within the window, while the free ones last
    bool limited = false;                    // the free failures are used up
    Clock::time_point last_failure{};
    Clock::time_point locked_until{};
    Duration next_lockout{};
  };
  void prune(Clock::time_point now);

  AttemptLimits _limits;
  NowFunction _now;
  std::unordered_map<std::string, Peer> _peers;
};

// Whole seconds left, rounded up, as the refusals show them.
long long seconds_left(Duration left);

}  // namespace qelvo::service
