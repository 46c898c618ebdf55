#include "service/security/attempt_limiter.hpp"

#include <algorithm>

namespace qelvo::service {

AttemptLimiter::AttemptLimiter(AttemptLimits limits, NowFunction now) : _limits(limits), _now(std::move(now)) {}

std::optional<Duration> AttemptLimiter::lockout_left(std::string const& peer) const {
  auto const found = _peers.find(peer);
  if (found == _peers.end()) return std::nullopt;
  auto const now = _now();
  if (found->second.locked_until <= now) return std::nullopt;
  return found->second.locked_until - now;
}

void AttemptLimiter::failed(std::string const& peer) {
  auto const now = _now();
  if (_peers.size() >= _limits.tracked_peers) prune(now);
  auto& entry = _peers[peer];
  if (entry.limited && now - entry.last_failure >= _limits.window) entry = Peer{};
  entry.last_failure = now;
  if (!entry.limited) {
    auto& failures = entry.failures;
    while (!failures.empty() && now - failures.front() >= _limits.window) failures.pop_front();
    failures.push_back(now);
    if (failures.size() < static_cast<std::size_t>(std::max(_limits.free_failures, 0))) return;
    failures.clear();
    entry.limited = true;
    entry.next_lockout = _limits.first_lockout;
  }
  entry.locked_until = now + entry.next_lockout;
  entry.next_lockout = std::min(entry.next_lockout * 2, _limits.longest_lockout);
}

void AttemptLimiter::succeeded(std::string const& peer) { _peers.erase(peer); }

void AttemptLimiter::prune(Clock::time_point now) {
  std::erase_if(_peers, [&](auto const& item) {
    auto const& entry = item.second;
    return entry.locked_until <= now && now - entry.last_failure >= _limits.window;
  });
}

long long seconds_left(Duration left) {
  auto const whole = std::chrono::ceil<std::chrono::seconds>(left).count();
  return std::max<long long>(whole, 1);
}

}  // namespace qelvo::service
