#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "async/clock.hpp"

namespace qelvo::service {

// Starts the writes of many sockets a few per turn of the event loop. A broadcast queues its
// text on every socket at once, but starting a socket's write is a system call made on the
// spot; started all together, the writes of a broadcast to hundreds of sockets would hold the
// loop for all of them. Between two turns the loop runs whatever else became ready, so a
// command read during a broadcast waits for a few writes, not for the whole broadcast.
//
// A command also takes precedence once it is read: while a Hold is alive, turns start no
// writes (they only come round again), so each later step of the command (the bridge, the
// console write) does not wait behind another few. Holds that last past `hold_limit` together
// (a command waiting for the console) hold nothing back until all of them have ended.
class WritePacer {
  struct State;

 public:
  // Holds back the pacer's turns while alive. Movable; an empty Hold holds nothing.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept = default;
    Hold& operator=(Hold&& other) noexcept;
    Hold(Hold const&) = delete;
    Hold& operator=(Hold const&) = delete;
    ~Hold() { release(); }

   private:
    friend class WritePacer;
    explicit Hold(std::shared_ptr<State> state) : _state(std::move(state)) {}
    void release();
    std::shared_ptr<State> _state;
  };

  // Starts at most `per_turn` writes per turn (at least one).
  explicit WritePacer(std::size_t per_turn, Duration hold_limit = std::chrono::milliseconds(2));

  // Runs `start` on `executor` in a later turn, after the starts requested before it.
  void request(boost::asio::any_io_executor const& executor, std::function<void()> start);

  // Gives a command read on one socket precedence over the broadcasts' writes while it is handled.
  Hold hold();

  std::size_t waiting() const { return _state->waiting.size(); }

 private:
  struct State {
    std::deque<std::function<void()>> waiting;
    std::size_t per_turn = 1;
    Duration hold_limit{};
    bool scheduled = false;
    std::size_t holds = 0;
    Clock::time_point held_since{};  // when the holds alive now began

    bool holding_back() const { return holds > 0 && Clock::now() - held_since < hold_limit; }
  };
  static void schedule(std::shared_ptr<State> state, boost::asio::any_io_executor executor);

  // Shared with the posted turn, so a pacer may go away while a turn is pending.
  std::shared_ptr<State> _state;
};

}  // namespace qelvo::service
