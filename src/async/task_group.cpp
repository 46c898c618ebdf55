#include "async/task_group.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/system/system_error.hpp>

#include "async/event.hpp"

namespace qelvo {

struct TaskGroup::State {
  explicit State(net::any_io_executor executor) : ended(std::move(executor)) {}
  std::list<Task> tasks;
  Event ended;  // notified whenever a task ends
  std::shared_ptr<spdlog::logger> log;
};

namespace task_group_detail {

bool is_cancellation(boost::system::error_code const& code) {
  return code == net::error::operation_aborted || code == net::experimental::error::channel_cancelled;
}

}  // namespace task_group_detail

TaskGroup::TaskGroup(net::any_io_executor executor, std::shared_ptr<spdlog::logger> log)
    : _executor(std::move(executor)), _state(std::make_shared<State>(_executor)) {
  _state->log = log ? std::move(log) : spdlog::default_logger();
}

TaskGroup::Completion TaskGroup::enter(std::string name) {
  auto task = _state->tasks.emplace(_state->tasks.end());
  task->name = std::move(name);
  return Completion{_state, task};
}

void TaskGroup::Completion::operator()(std::exception_ptr error) {
  std::string const name = std::move(_task->name);
  _state->tasks.erase(_task);
  _state->ended.notify();
  if (!error) return;
  auto& log = *_state->log;
  try {
    std::rethrow_exception(error);
  } catch (boost::system::system_error const& e) {
    if (task_group_detail::is_cancellation(e.code())) {
      log.debug("task {} cancelled", name);
    } else {
      log.error("task {} failed: {}", name, e.what());
    }
  } catch (std::exception const& e) {
    log.error("task {} failed: {}", name, e.what());
  } catch (...) {
    log.error("task {} failed with an unknown exception", name);
  }
}

void TaskGroup::cancel_all(net::cancellation_type type) {
  // Emitting only posts completions, so no task leaves the list during this loop.
  for (auto& task : _state->tasks) task.signal.emit(type);
}

net::awaitable<bool> TaskGroup::wait_all(Duration limit) {
  auto state = _state;
  auto const deadline = deadline_after(limit);
  while (!state->tasks.empty()) {
    if (!co_await state->ended.wait_until(deadline)) break;
  }
  co_return state->tasks.empty();
}

std::size_t TaskGroup::size() const { return _state->tasks.size(); }

}  // namespace qelvo
