#pragma once
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "async/clock.hpp"
#include "async/timeout.hpp"
#include "async/tokens.hpp"

namespace qelvo::testing {

using namespace std::chrono_literals;

// Runs `task` on `io` until it ends, letting the other tasks on `io` run meanwhile, and returns its
// result or rethrows its exception. A task still running after `limit` is cancelled, given a moment
// to unwind, and reported by a runtime_error: a broken test fails instead of hanging.
// run_task(io, make()()) is safe with a capturing lambda: the closure lives to the end of the call.
template <class T>
T run_task(net::io_context& io, net::awaitable<T> task, Duration limit = 5s) {
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    net::cancellation_signal cancel;
  };
  // Shared with the completion, which may outlive this call when the task overruns.
  auto state = std::make_shared<State>();
  net::co_spawn(io, std::move(task),
                net::bind_cancellation_slot(state->cancel.slot(), [state](std::exception_ptr error, auto... value) {
                  state->error = error;
                  if constexpr (sizeof...(value) > 0) {
                    if (!error) state->value.emplace(std::move(value)...);
                  }
                  state->done = true;
                }));

  auto step_until = [&](Clock::time_point end) {
    while (!state->done && Clock::now() < end) {
      if (io.stopped()) io.restart();
      io.run_one_for(10ms);
    }
  };
  step_until(Clock::now() + limit);
  if (!state->done) {
    state->cancel.emit(net::cancellation_type::all);
    step_until(Clock::now() + 1s);
    throw std::runtime_error("the task did not finish in time");
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Within a task: waits until `condition` holds, looking again every 2 ms while the other tasks
// run, and says whether it did within `limit`.
template <class Condition>
net::awaitable<bool> wait_until(Condition condition, Duration limit = 5s) {
  for (auto const end = Clock::now() + limit; !condition();) {
    if (Clock::now() >= end) co_return false;
    co_await sleep_for(std::chrono::milliseconds(2));
  }
  co_return true;
}

// Coroutine test fixture: run(task) drives one task to its end while background tasks keep going.
class IoTest : public ::testing::Test {
 protected:
  template <class T>
  T run(net::awaitable<T> task, Duration limit = 5s) {
    return run_task(io, std::move(task), limit);
  }

  // Lets the tasks on `io` run until `condition` holds (it may look at other threads, such as a
  // simulator's), and says whether it did within `limit`. Use it in place of a pause that hopes
  // something has happened by then.
  template <class Condition>
  [[nodiscard]] bool run_until(Condition condition, Duration limit = 5s) {
    for (auto const end = Clock::now() + limit; !condition();) {
      if (Clock::now() >= end) return false;
      if (io.stopped()) io.restart();
      io.run_one_for(2ms);
    }
    return true;
  }

  // Runs every handler that is ready now, without waiting for timers.
  void poll() {
    if (io.stopped()) io.restart();
    io.poll();
  }

  net::io_context io{1};  // one thread, as in the service
};

}  // namespace qelvo::testing
