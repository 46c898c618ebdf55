// What the hub does for one socket's request: the full sync and a command.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "async/event.hpp"
#include "async/timeout.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/command_path.hpp"
#include "service/hub/clients.hpp"
#include "service/state/state_document.hpp"
#include "service/state/state_message.hpp"

namespace qelvo::service {

// One full read that several syncs share. The rule: a sync is answered by a read that starts
// after it arrives (it joins the read queued behind the lock, or queues one), or by the read
// already under way when it arrived if that read saw no change at all from its start to its end
// (the client sent none and the console pushed none): then the console was, as far as anyone
// can tell, as that read found it when the sync arrived. So a crowd of sockets syncing at once
// costs one or two reads instead of one each.
struct Clients::SharedRead {
  explicit SharedRead(net::any_io_executor executor) : finished(std::move(executor)) {}

  // The message under one control revision, serialised once for every sync that has it; with
  // the document's version for the syncs that asked for patches.
  StateText text_for(std::int64_t revision, bool versioned) {
    auto& text = texts[{revision, versioned}];
    if (!text) {
      auto copy = *message;
      copy["control_revision"] = revision;
      if (versioned) copy["version"] = version;
      text = serialise(copy);
    }
    return {text, version};
  }

  Event finished;
  bool done = false;
  std::optional<Json> message;  // without control_revision
  std::int64_t version = 0;     // of its state document
  std::exception_ptr failure;
  bool cancelled = false;  // the hub is stopping
  std::uint64_t changes_at_start = 0;
  bool quiet = false;  // succeeded, and no change was seen while it ran
  // The read that answers the syncs that arrived while this one ran, when it was not quiet: one
  // for all of them, even if it starts before the last of them looks for it.
  std::shared_ptr<SharedRead> follow_up;
  std::map<std::pair<std::int64_t, bool>, SharedText> texts;
};

namespace {

net::awaitable<void> until_done(std::shared_ptr<Clients::SharedRead> read) {
  while (!read->done) co_await read->finished.wait();
}

}  // namespace

net::awaitable<Clients::StateText> Clients::shared_state_text(std::int64_t revision, bool versioned) {
  if (auto const running = _running_read) {
    auto const queued = _queued_read;  // started after this sync arrived, whenever it starts
    co_await until_done(running);
    if (running->cancelled) std::rethrow_exception(running->failure);
    if (running->quiet) co_return running->text_for(revision, versioned);
    if (queued) co_return co_await result_of(queued, revision, versioned);
    if (!running->follow_up) running->follow_up = queued_read();
    co_return co_await result_of(running->follow_up, revision, versioned);
  }
  co_return co_await result_of(queued_read(), revision, versioned);
}

std::shared_ptr<Clients::SharedRead> Clients::queued_read() {
  if (_queued_read) return _queued_read;
  auto read = std::make_shared<SharedRead>(_tasks.get_executor());
  _queued_read = read;
  // A task of its own, so a sync that gives up (its socket closed) ends no one else's read.
  _tasks.spawn("state-read", [this, read] { return run_shared_read(read); });
  return read;
}

net::awaitable<Clients::StateText> Clients::result_of(std::shared_ptr<SharedRead> read, std::int64_t revision,
                                                      bool versioned) {
  co_await until_done(read);
  if (read->failure) std::rethrow_exception(read->failure);
  co_return read->text_for(revision, versioned);
}

net::awaitable<void> Clients::run_shared_read(std::shared_ptr<SharedRead> read) {
  try {
    std::function<void()> started = [this, read] {
      if (_queued_read == read) _queued_read.reset();  // later syncs need a later read
      _running_read = read;
      read->changes_at_start = _bridge.mixer().changes_seen();
    };
    auto const state = co_await _bridge.console_state(std::move(started));
    auto document = decode_state(state.values, *state.model);
    read->version = _versions.adopt(document);
    auto message = state_message(state, std::move(document));
    refresh_link_masks(_bridge, message);
    read->message = std::move(message);
    read->quiet = _bridge.mixer().changes_seen() == read->changes_at_start;
  } catch (...) {
    read->failure = std::current_exception();
  }
  if (read->failure) read->cancelled = co_await cancelled();
  if (_queued_read == read) _queued_read.reset();
  if (_running_read == read) _running_read.reset();
  read->done = true;
  read->finished.notify();
}

net::awaitable<bool> Clients::sync(ClientSocket& socket) {
  auto const revision = _control_revision;
  std::string failure;
  bool read_cancelled = false;
  try {
    bool const versioned = socket.wants_patches;
    auto answer = co_await shared_state_text(revision, versioned);
    if (!socket.send(std::move(answer.text))) co_return false;
    if (versioned) socket.document_version = answer.version;
    mixer_success();
    co_return true;
  } catch (boost::system::system_error const& error) {
    read_cancelled = error.code() == net::error::operation_aborted;
    failure = error.code().message();
  } catch (std::exception const& error) {
    failure = error.what();
  }
  // The hub stopping cancels the shared read; nothing to answer then.
  if (read_cancelled || co_await cancelled()) throw boost::system::system_error(net::error::operation_aborted);
  // While the console is reported online a failed sync is not held against it.
  bool const offline = _mixer_online ? false : mixer_failure(failure);
  Json retry;
  retry["type"] = "sync_retry";
  retry["message"] = failure;
  retry["offline"] = offline;
  co_return socket.send(serialise(retry));
}

net::awaitable<bool> Clients::command(ClientSocket& sender, Json message) {
  bool const live = truthy_field(message, "live");
  auto const revision = begin_control(live, truthy_field(message, "final"));
  auto outcome = co_await run_command(_bridge, std::move(message), revision);
  if (!outcome.failure) {
    mixer_success();
  } else if (!_bridge.connected() && !_mixer_online) {
    mixer_failure(*outcome.failure);
  }
  bool const delivered = sender.send(serialise(outcome.reply));
  if (delivered && outcome.broadcast) broadcast(*outcome.broadcast);
  co_return delivered;
}

}  // namespace qelvo::service
