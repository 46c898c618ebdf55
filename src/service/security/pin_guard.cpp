#include "service/security/pin_guard.hpp"

#include "service/logging/log_setup.hpp"

namespace qelvo::service {

std::string too_many_attempts(Duration left) {
  return "Muitas tentativas incorretas. Tente novamente em " + std::to_string(seconds_left(left)) + " s.";
}

PinGuard::PinGuard(AsyncSemaphore& hashing, AttemptLimits limits, NowFunction now)
    : _hashing(hashing), _limiter(limits, std::move(now)) {}

net::awaitable<PinVerdict> PinGuard::attempt(std::string peer, std::string route, Check check) {
  if (auto left = refusal(peer, route)) co_return PinVerdict{PinResult::undecided, left};
  auto permit = co_await _hashing.acquire();
  // Parallel guesses queue here; the ones before may have locked the peer out meanwhile.
  if (auto left = refusal(peer, route)) co_return PinVerdict{PinResult::undecided, left};
  auto const result = co_await check();
  permit.release();
  if (result == PinResult::right) _limiter.succeeded(peer);
  if (result == PinResult::wrong) _limiter.failed(peer);
  co_return PinVerdict{result, std::nullopt};
}

std::optional<Duration> PinGuard::refusal(std::string const& peer, std::string_view route) {
  auto left = _limiter.lockout_left(peer);
  if (left) {
    logger(BACKEND_LOGGER)->warn("Tentativa de PIN recusada de {} em {}: bloqueado por mais {} s", peer, route,
                                 seconds_left(*left));
  }
  return left;
}

}  // namespace qelvo::service
