#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace qelvo::service {

// Starts the writes of many sockets a few per turn of the event loop. A broadcast queues its
// text on every socket at once, but starting a socket's write is a system call made on the
// spot; started all together, the writes of a broadcast to hundreds of sockets would hold the
// loop for all of them. Between two turns the loop runs whatever else became ready, so a
// command read during a broadcast waits for a few writes, not for the whole broadcast.
class WritePacer {
 public:
  // Starts at most `per_turn` writes per turn (at least one).
  explicit WritePacer(std::size_t per_turn);

  // Runs `start` on `executor` in a later turn, after the starts requested before it.
  void request(boost::asio::any_io_executor const& executor, std::function<void()> start);

  std::size_t waiting() const { return _state->waiting.size(); }

 private:
  struct State {
    std::deque<std::function<void()>> waiting;
    std::size_t per_turn;
    bool scheduled = false;
  };
  static void schedule(std::shared_ptr<State> state, boost::asio::any_io_executor executor);

  // Shared with the posted turn, so a pacer may go away while a turn is pending.
  std::shared_ptr<State> _state;
};

}  // namespace qelvo::service
