#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>

#include <optional>
#include <type_traits>
#include <utility>

#include "async/tokens.hpp"

namespace qelvo {

// Runs f() on the pool and resumes the caller on its own executor with f's result or exception.
// Blocking work cannot be interrupted, so the caller's cancellation is not forwarded to the pool:
// a cancelled caller still waits for f to return.
template <class F>
auto run_blocking(net::thread_pool& pool, F f) -> net::awaitable<std::invoke_result_t<F&>> {
  using Result = std::invoke_result_t<F&>;
  // An unconnected slot keeps the caller's cancellation, which would cross threads, out of the pool.
  auto token = [] { return net::bind_cancellation_slot(net::cancellation_slot(), net::use_awaitable); };
  if constexpr (std::is_void_v<Result>) {
    co_await net::co_spawn(
        pool.get_executor(), [f = std::move(f)]() mutable -> net::awaitable<void> { f(); co_return; }, token());
  } else {
    // optional: Asio needs a default-constructible result to report a failure.
    auto result = co_await net::co_spawn(
        pool.get_executor(),
        [f = std::move(f)]() mutable -> net::awaitable<std::optional<Result>> { co_return std::optional<Result>(f()); },
        token());
    co_return std::move(*result);
  }
}

}  // namespace qelvo
