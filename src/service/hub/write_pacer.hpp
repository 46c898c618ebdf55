#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "async/clock.hpp"

namespace qelvo::service {

// Starts the writes of many sockets a few per turn of the event loop. A broadcast queues its
// text on every socket at once, but starting a socket's write is a system call made on the
// spot; started all together, the writes of a broadcast to hundreds of sockets would hold the
// loop for all of them. Between two turns the loop runs whatever else became ready, so a
// command read during a broadcast waits for a few writes, not for the whole broadcast.
//
// A command also takes precedence once it is read: while a Hold is alive, no writes start, so
// each later step of the command (the bridge, the console write) does not wait behind another
// few. The pacer then sleeps until the last hold ends, or until the holds alive together have
// lasted `hold_limit` (a command waiting for the console): from then on they hold nothing back.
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

  // Starts at most `per_turn` writes per turn (at least one) on `executor`'s loop; a command holds
  // them back for at most `hold_limit` (HubTiming::command_precedence).
  WritePacer(boost::asio::any_io_executor executor, std::size_t per_turn, Duration hold_limit);

  // Runs `start` in a later turn, after the starts requested before it.
  void request(std::function<void()> start);

  // Gives a command read on one socket precedence over the broadcasts' writes while it is handled.
  Hold hold();

  std::size_t waiting() const { return _state->waiting.size(); }
  // Turns run so far (each wake-up of the pacer), for tests.
  std::size_t turns() const { return _state->turns; }

 private:
  struct State {
    explicit State(boost::asio::any_io_executor loop) : executor(loop), wake(std::move(loop)) {}

    boost::asio::any_io_executor executor;
    std::deque<std::function<void()>> waiting;
    std::size_t per_turn = 1;
    Duration hold_limit{};
    bool scheduled = false;  // a turn is posted, or waits for the holds to end
    std::size_t holds = 0;
    Clock::time_point held_since{};  // when the holds alive now began
    // A turn held back waits on it: the last hold's end cancels it, else it expires at the limit.
    boost::asio::steady_timer wake;
    std::size_t turns = 0;

    bool holding_back() const { return holds > 0 && Clock::now() - held_since < hold_limit; }
  };
  static void schedule(std::shared_ptr<State> state);
  static void turn(std::shared_ptr<State> state);

  // Shared with the posted turn, so a pacer may go away while a turn is pending.
  std::shared_ptr<State> _state;
};

}  // namespace qelvo::service
