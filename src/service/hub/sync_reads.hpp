#pragma once
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "async/task_group.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/hub/client_socket.hpp"
#include "service/hub/state_broadcast.hpp"

namespace qelvo::service {

// The full reads that answer `sync`, shared by the syncs that arrive around them. The rule: a
// sync is answered by a read that starts after it arrives (it joins the read queued behind the
// lock, or queues one), or by the read already under way when it arrived if that read saw no
// change at all from its start to its end (the client sent none and the console pushed none):
// then the console was, as far as anyone can tell, as that read found it when the sync arrived.
// So a crowd of sockets syncing at once costs one or two reads instead of one each.
class SyncReads {
 public:
  // Each read runs as a task of `tasks`, so a sync that gives up ends no one else's read.
  SyncReads(MixerBridge& bridge, StateBroadcast& states, TaskGroup& tasks)
      : _bridge(bridge), _states(states), _tasks(tasks) {}

  // The `state` message under `revision`, serialised once for every sync that has it; with the
  // document's version when `versioned`.
  struct StateText {
    SharedText text;
    std::int64_t version = 0;
  };
  boost::asio::awaitable<StateText> state_text(std::int64_t revision, bool versioned);

 private:
  struct SharedRead;
  static boost::asio::awaitable<void> until_done(std::shared_ptr<SharedRead> read);
  boost::asio::awaitable<StateText> result_of(std::shared_ptr<SharedRead> read, std::int64_t revision,
                                              bool versioned);
  boost::asio::awaitable<void> run(std::shared_ptr<SharedRead> read);
  // The full read that has not started yet, queued now when there is none.
  std::shared_ptr<SharedRead> queued_read();

  MixerBridge& _bridge;
  StateBroadcast& _states;
  TaskGroup& _tasks;
  // The full read that has not started yet (every sync that arrives joins it), and the one
  // under way.
  std::shared_ptr<SharedRead> _queued;
  std::shared_ptr<SharedRead> _running;
};

}  // namespace qelvo::service
