#pragma once
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qelvo::service {

namespace off_loop_detail {

// A named coroutine, not a capturing lambda coroutine: with g++ 12 the lambda form
// (run_blocking's) frees the captured callable twice when it owns heap data.
template <class F, class Result = std::invoke_result_t<F&>>
boost::asio::awaitable<std::optional<Result>> call(F work) {
  co_return std::optional<Result>(work());
}

template <class F>
boost::asio::awaitable<void> call_void(F work) {
  work();
  co_return;
}

}  // namespace off_loop_detail

// Runs `work` on `pool` and resumes on the caller's executor with its result or exception.
// The work owns what it needs (captures by value). Pass a named callable: a capturing
// lambda written inside a co_await expression is destroyed twice by g++ 12.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_off_loop(boost::asio::thread_pool& pool, F work) {
  using Result = std::invoke_result_t<F&>;
  // Blocking work cannot be interrupted: the caller's cancellation stays out of the pool.
  auto token = [] { return boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable); };
  if constexpr (std::is_void_v<Result>) {
    co_await boost::asio::co_spawn(pool.get_executor(), off_loop_detail::call_void(std::move(work)), token());
  } else {
    auto result = co_await boost::asio::co_spawn(pool.get_executor(), off_loop_detail::call(std::move(work)), token());
    co_return std::move(*result);
  }
}

}  // namespace qelvo::service
