#include "service/hub/write_pacer.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/post.hpp>

namespace qelvo::service {

namespace net = boost::asio;

WritePacer::WritePacer(std::size_t per_turn, Duration hold_limit) : _state(std::make_shared<State>()) {
  _state->per_turn = std::max<std::size_t>(per_turn, 1);
  _state->hold_limit = hold_limit;
}

void WritePacer::request(net::any_io_executor const& executor, std::function<void()> start) {
  _state->waiting.push_back(std::move(start));
  if (!_state->scheduled) schedule(_state, executor);
}

WritePacer::Hold WritePacer::hold() {
  if (_state->holds++ == 0) _state->held_since = Clock::now();
  return Hold(_state);
}

WritePacer::Hold& WritePacer::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    _state = std::move(other._state);
  }
  return *this;
}

void WritePacer::Hold::release() {
  if (_state) --_state->holds;
  _state.reset();
}

void WritePacer::schedule(std::shared_ptr<State> state, net::any_io_executor executor) {
  state->scheduled = true;
  // post, never dispatch: each turn goes behind what the loop already has ready.
  net::post(executor, [state, executor]() mutable {
    if (!state->holding_back()) {
      for (std::size_t started = 0; started < state->per_turn && !state->waiting.empty(); ++started) {
        auto start = std::move(state->waiting.front());
        state->waiting.pop_front();
        start();
      }
    }
    state->scheduled = false;
    if (!state->waiting.empty()) schedule(std::move(state), std::move(executor));
  });
}

}  // namespace qelvo::service
