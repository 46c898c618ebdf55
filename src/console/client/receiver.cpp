// The receiver: the one task that reads the console connection.
#include <boost/system/system_error.hpp>

#include "console/client/frame_queue.hpp"
#include "console/client/link.hpp"
#include "console/client/mixer_shared.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/address_map.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace {

bool is_parameter_frame(Frame const& frame) {
  return (frame.command == command::WRITE || frame.command == command::READ || frame.command == command::PUSH) &&
         frame.payload.size() % 4 == 0;
}

// The console echoes the media-status request word like any write; it is a trigger, not part of
// the mixer's state, so its echo must not make the state loop read and compare the whole state.
bool is_status_request_echo(Frame const& frame) {
  if (frame.payload.size() != 4) return false;  // the request goes out alone; skip parsing the rest
  auto const updates = parse_parameter_updates(frame);
  return updates.size() == 1 && updates.front().first == MEDIA_STATUS_REQUEST_PARAMETER;
}

// For a short while after a local write, a read answer still carrying the old value must not
// undo it; an echo, a push, or an answer confirming the value ends the guard.
void apply_parameter_frame(ZuvennMixer::Shared& shared, Frame const& frame) {
  bool const from_read = frame.command == command::READ;
  auto const arrived = shared.now();
  for (auto const& [parameter, value] : parse_parameter_updates(frame)) {
    auto guard = shared.guards.find(parameter);
    if (guard != shared.guards.end()) {
      bool const stale = from_read && value != guard->second.expected && arrived < guard->second.expiry;
      if (stale) continue;
      shared.guards.erase(guard);
    }
    shared.cache[parameter] = value;
  }
}

}  // namespace

net::awaitable<void> ZuvennMixer::receive_loop(std::shared_ptr<Shared> shared, std::shared_ptr<ConsoleLink> link,
                                               std::shared_ptr<FrameQueue> queue) {
  // Why the link stopped, in words for the people who read it: the receiver's own end is the
  // end of every exchange still waiting on the queue.
  std::string failure = "the console closed the connection";
  try {
    for (;;) {
      auto message = co_await link->receive();
      if (!message) break;
      if (!message->binary) continue;
      Frame frame = parse_frame(std::move(message->data));
      ++shared->frames_received;

      if ((frame.command == command::OBJECT_NAME || frame.command == command::RENAME_OBJECT) &&
          !frame.payload.empty()) {
        auto named = parse_object_name(frame);
        if (frame.command == command::RENAME_OBJECT) ++shared->changes;
        shared->object_names[named.index] = std::move(named.name);
      }
      if (frame.command == command::MEDIA_STATUS) {
        if (auto detail = parse_player_detail(frame.payload)) shared->media_detail = *detail;
        // Kept here, not only queued: the status wait holds no lock, so an exchange may take
        // the frame from the queue first.
        if (auto status = parse_media_status(frame.payload)) {
          shared->media_status = std::move(*status);
          ++shared->media_statuses;
          shared->media_status_arrived.notify();
        }
      }
      if (is_parameter_frame(frame)) {
        apply_parameter_frame(*shared, frame);
        if (frame.command != command::READ) {
          if (is_status_request_echo(frame)) continue;
          shared->state_dirty = true;
          ++shared->changes;
          continue;
        }
      } else if (frame.command == command::SCENE_CHANGE) {
        shared->scene_dirty = true;
        ++shared->changes;
        ++shared->recalls;
        shared->state_synced = false;
        continue;
      }
      queue->push(std::move(frame));
    }
  } catch (boost::system::system_error const& error) {
    // The code's own text: what() adds a source file and function meant for nobody here.
    failure = error.code() == net::error::operation_aborted ? std::string() : error.code().message();
  } catch (std::exception const& error) {
    failure = error.what();
  }
  // A status wait ends with the link.
  shared->media_status_arrived.notify();
  // Our own close or cancel is not a failure of the link.
  if (failure.empty() || shared->closing) {
    queue->close(std::make_exception_ptr(NotConnectedError()));
    co_return;
  }
  shared->state_synced = false;
  queue->close(std::make_exception_ptr(ConnectionError("mixer receiver stopped: " + failure)));
}

}  // namespace qelvo::console
