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

namespace blocking_detail {

// Named coroutines rather than capturing lambda coroutines: g++ 12 destroys the captures of a
// lambda coroutine written inside a co_await expression twice when they own heap data.
template <class F, class Result = std::invoke_result_t<F&>>
net::awaitable<std::optional<Result>> call(F f) {
  // optional: Asio needs a default-constructible result to report a failure.
  co_return std::optional<Result>(f());
}

template <class F>
net::awaitable<void> call_void(F f) {
  f();
  co_return;
}

}  // namespace blocking_detail

// Runs f() on the pool and resumes the caller on its own executor with f's result or exception.
// Blocking work cannot be interrupted, so the caller's cancellation is not forwarded to the pool:
// a cancelled caller still waits for f to return.
// Callers name a capturing lambda before the co_await. g++ 12 destroys a temporary written inside
// a co_await expression twice, and that temporary lives in the caller's frame, out of this
// helper's reach: taking f by value, by forwarding reference and moving from it at once, or
// through a plain function instead of a coroutine all still free its heap data twice.
template <class F>
auto run_blocking(net::thread_pool& pool, F f) -> net::awaitable<std::invoke_result_t<F&>> {
  using Result = std::invoke_result_t<F&>;
  // An unconnected slot keeps the cancellation hand-off, which would cross threads, out of the pool.
  auto token = [] { return net::bind_cancellation_slot(net::cancellation_slot(), net::use_awaitable); };
  if constexpr (std::is_void_v<Result>) {
    co_await net::co_spawn(pool.get_executor(), blocking_detail::call_void(std::move(f)), token());
  } else {
    auto result = co_await net::co_spawn(pool.get_executor(), blocking_detail::call(std::move(f)), token());
    co_return std::move(*result);
  }
}

}  // namespace qelvo
