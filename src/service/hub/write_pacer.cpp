#include "service/hub/write_pacer.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/post.hpp>

namespace qelvo::service {

namespace net = boost::asio;

WritePacer::WritePacer(net::any_io_executor executor, std::size_t per_turn, Duration hold_limit)
    : _state(std::make_shared<State>(std::move(executor))) {
  _state->per_turn = std::max<std::size_t>(per_turn, 1);
  _state->hold_limit = hold_limit;
}

void WritePacer::request(std::function<void()> start) {
  _state->waiting.push_back(std::move(start));
  if (!_state->scheduled) schedule(_state);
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
  // The last hold wakes a turn that waits for it (a timer's cancel completes its wait).
  if (_state && --_state->holds == 0) _state->wake.cancel();
  _state.reset();
}

void WritePacer::schedule(std::shared_ptr<State> state) {
  state->scheduled = true;
  auto executor = state->executor;
  // post, never dispatch: each turn goes behind what the loop already has ready.
  net::post(executor, [state = std::move(state)]() mutable { turn(std::move(state)); });
}

void WritePacer::turn(std::shared_ptr<State> state) {
  ++state->turns;
  if (state->holding_back()) {
    // Sleeps instead of coming round again: woken by the last hold's end or at the limit.
    state->wake.expires_at(deadline_after(state->hold_limit, state->held_since));
    auto& wake = state->wake;
    wake.async_wait([state = std::move(state)](boost::system::error_code) mutable { turn(std::move(state)); });
    return;
  }
  for (std::size_t started = 0; started < state->per_turn && !state->waiting.empty(); ++started) {
    auto start = std::move(state->waiting.front());
    state->waiting.pop_front();
    start();
  }
  state->scheduled = false;
  if (!state->waiting.empty()) schedule(std::move(state));
}

}  // namespace qelvo::service
