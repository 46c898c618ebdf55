#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/co_spawn.hpp>

#include <cstddef>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "async/clock.hpp"
#include "async/tokens.hpp"

namespace spdlog {
class logger;
}

namespace qelvo {

// Owns long-lived tasks (listener, sessions, receiver, loops): each gets its own cancellation
// signal, and a task that ends with an exception other than its cancellation is logged instead
// of vanishing. Stop with cancel_all(), then wait_all(limit), then close what is still open.
class TaskGroup {
 public:
  // A null log means spdlog's default logger.
  explicit TaskGroup(net::any_io_executor executor, std::shared_ptr<spdlog::logger> log = nullptr);
  TaskGroup(TaskGroup const&) = delete;
  TaskGroup& operator=(TaskGroup const&) = delete;

  // make_task() -> net::awaitable<void>. Pass the callable, not its awaitable: co_spawn keeps the
  // callable (and its captures) alive for the whole task.
  template <class F>
  void spawn(std::string name, F make_task) {
    Completion done = enter(std::move(name));
    auto slot = done.slot();
    net::co_spawn(_executor, std::move(make_task), net::bind_cancellation_slot(slot, std::move(done)));
  }

  // Every bit at once, so each task ends whatever cancellation filter it runs with.
  void cancel_all(net::cancellation_type type = net::cancellation_type::terminal | net::cancellation_type::partial |
                                                net::cancellation_type::total);
  // True when every task has ended, false when `limit` passed first.
  net::awaitable<bool> wait_all(Duration limit);

  std::size_t size() const;
  net::any_io_executor get_executor() const { return _executor; }

 private:
  struct Task {
    std::string name;
    net::cancellation_signal signal;
  };
  // Shared with the completions, so a task that ends after its group is gone touches nothing freed.
  struct State;

  class Completion {
   public:
    Completion(std::shared_ptr<State> state, std::list<Task>::iterator task)
        : _state(std::move(state)), _task(task) {}
    void operator()(std::exception_ptr error);
    net::cancellation_slot slot() const { return _task->signal.slot(); }

   private:
    std::shared_ptr<State> _state;
    std::list<Task>::iterator _task;
  };

  Completion enter(std::string name);

  net::any_io_executor _executor;
  std::shared_ptr<State> _state;
};

}  // namespace qelvo
