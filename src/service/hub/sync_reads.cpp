#include "service/hub/sync_reads.hpp"

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "async/event.hpp"
#include "async/timeout.hpp"
#include "service/state/state_document.hpp"
#include "service/state/state_message.hpp"

namespace qelvo::service {

struct SyncReads::SharedRead {
  explicit SharedRead(net::any_io_executor executor) : finished(std::move(executor)) {}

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

net::awaitable<void> SyncReads::until_done(std::shared_ptr<SharedRead> read) {
  while (!read->done) co_await read->finished.wait();
}

net::awaitable<SyncReads::StateText> SyncReads::state_text(std::int64_t revision, bool versioned) {
  if (auto const running = _running) {
    auto const queued = _queued;  // started after this sync arrived, whenever it starts
    co_await until_done(running);
    if (running->cancelled) std::rethrow_exception(running->failure);
    if (running->quiet) co_return running->text_for(revision, versioned);
    if (queued) co_return co_await result_of(queued, revision, versioned);
    if (!running->follow_up) running->follow_up = queued_read();
    co_return co_await result_of(running->follow_up, revision, versioned);
  }
  co_return co_await result_of(queued_read(), revision, versioned);
}

std::shared_ptr<SyncReads::SharedRead> SyncReads::queued_read() {
  if (_queued) return _queued;
  auto read = std::make_shared<SharedRead>(_tasks.get_executor());
  _queued = read;
  _tasks.spawn("state-read", [this, read] { return run(read); });
  return read;
}

net::awaitable<SyncReads::StateText> SyncReads::result_of(std::shared_ptr<SharedRead> read, std::int64_t revision,
                                                          bool versioned) {
  co_await until_done(read);
  if (read->failure) std::rethrow_exception(read->failure);
  co_return read->text_for(revision, versioned);
}

net::awaitable<void> SyncReads::run(std::shared_ptr<SharedRead> read) {
  try {
    std::function<void()> started = [this, read] {
      if (_queued == read) _queued.reset();  // later syncs need a later read
      _running = read;
      read->changes_at_start = _bridge.changes_seen();
    };
    auto const state = co_await _bridge.console_state(std::move(started));
    auto document = decode_state(state.values, *state.model);
    read->version = _states.adopt(document);
    auto message = state_message(state, std::move(document));
    refresh_link_masks(_bridge, message);
    read->message = std::move(message);
    read->quiet = _bridge.changes_seen() == read->changes_at_start;
  } catch (...) {
    read->failure = std::current_exception();
  }
  if (read->failure) read->cancelled = co_await cancelled();
  if (_queued == read) _queued.reset();
  if (_running == read) _running.reset();
  read->done = true;
  read->finished.notify();
}

}  // namespace qelvo::service
