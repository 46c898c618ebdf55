#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "async/async_semaphore.hpp"
#include "async/clock.hpp"
#include "service/security/attempt_limiter.hpp"

namespace qelvo::service {

// How one PIN check ended: right, wrong, or without a verdict on the PIN (nothing given, or
// nothing to check it against), which neither counts as a failure nor starts the peer afresh.
enum class PinResult { right, wrong, undecided };

struct PinVerdict {
  PinResult result = PinResult::undecided;
  // Set when the peer was locked out and the PIN was not even looked at.
  std::optional<Duration> locked_out;

  bool right() const { return !locked_out && result == PinResult::right; }
};

// The refusal's text while a peer is locked out.
std::string too_many_attempts(Duration left);

// Runs PIN checks for one kind of PIN: refuses peers that the limiter has locked out without
// running the check, counts the outcome, and lets at most the semaphore's count of checks (which
// hash) run at once.
class PinGuard {
 public:
  using Check = std::function<boost::asio::awaitable<PinResult>()>;

  PinGuard(AsyncSemaphore& hashing, AttemptLimits limits = {}, NowFunction now = steady_now());

  // `route` names where the attempt came, for the log. `check` runs at most once.
  boost::asio::awaitable<PinVerdict> attempt(std::string peer, std::string route, Check check);

 private:
  std::optional<Duration> refusal(std::string const& peer, std::string_view route);

  AsyncSemaphore& _hashing;
  AttemptLimiter _limiter;
};

}  // namespace qelvo::service
