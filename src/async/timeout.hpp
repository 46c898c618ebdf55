#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "async/clock.hpp"
#include "async/tokens.hpp"
#include "errors.hpp"

namespace qelvo {

// Throws system_error(operation_aborted) when cancelled.
inline net::awaitable<void> sleep_for(Duration duration) {
  net::steady_timer timer(co_await net::this_coro::executor, duration);
  co_await timer.async_wait(use_awaitable);
}

// Whether this coroutine has been cancelled; for the code after a catch block, where co_await
// is not allowed.
inline net::awaitable<bool> cancelled() {
  auto const state = co_await net::this_coro::cancellation_state;
  co_return state.cancelled() != net::cancellation_type::none;
}

namespace timeout_detail {

template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
};

// `||` waits for the first *success*: an operation that fails must still count as finished,
// or its error would be swallowed and the caller would wait out the whole limit.
template <class T>
net::awaitable<Outcome<T>> settle(net::awaitable<T> operation) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(operation);
    } else {
      outcome.value.emplace(co_await std::move(operation));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

}  // namespace timeout_detail

// Runs `operation` for at most `limit`. When the limit wins the operation is cancelled and awaited,
// then TimeoutError(message) is thrown; otherwise its result or exception passes through.
// An operation that ignores cancellation is waited for to the end.
template <class T>
net::awaitable<T> with_timeout(net::awaitable<T> operation, Duration limit, std::string message = {}) {
  using namespace net::experimental::awaitable_operators;
  auto result = co_await (timeout_detail::settle(std::move(operation)) || sleep_for(limit));
  if (result.index() == 1) throw TimeoutError(message);
  auto& outcome = std::get<0>(result);
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
}

}  // namespace qelvo
