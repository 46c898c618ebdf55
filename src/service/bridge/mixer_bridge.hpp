#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include "async/priority_mutex.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/address_map.hpp"
#include "console/types.hpp"
#include "errors.hpp"
#include "service/bridge/console_facts.hpp"

namespace qelvo::service {

// The service's one console client, and the lock that runs console operations one at a
// time. After any fault but a value error the client is closed, and the next operation
// connects again.
//
// What each lock protects (taken in this order, never the reverse):
// - the bridge lock (_lock): one console operation at a time, its connect included, and the
//   link masks read and changed in one piece with the command that uses them. Commands wait in
//   the urgent line and go before every other operation that waits. The long reads (a sync's
//   full read, the state loop's) let waiting commands run between two of their exchanges and
//   then carry on ahead of everything else; a command is never split, and the write guards and
//   the cache keep what it wrote when the read that straddles it ends.
// - the client's receive lock: one request-and-answer exchange on its frame queue. Meter reads
//   take only this and the send lock, so they fit between the exchanges of any operation.
// - the client's send lock: one frame at a time on the connection.
// The media status wait and meter reads hold no bridge lock; reconfigure waits for both to end
// before it drops their client.
class MixerBridge {
 public:
  using Mixer = console::ZuvennMixer;
  using Rank = PriorityMutex::Rank;
  // Makes the client for a console address (the default port, time-outs and model).
  using MixerFactory = std::function<std::unique_ptr<Mixer>(std::string const& host)>;
  template <class T>
  using Operation = std::function<boost::asio::awaitable<T>(Mixer&)>;
  // A long read that lets commands in wherever it calls the boundary it is given.
  template <class T>
  using InterruptibleOperation = std::function<boost::asio::awaitable<T>(Mixer&, console::ExchangeBoundary)>;

  // Link masks: bit k set means strips 2k+1 and 2k+2 are linked.
  struct LinkMasks {
    std::uint32_t input = 0;
    std::uint32_t aux = 0;
    bool master = false;
  };

  // The console's active scene, read alone as the liveness probe.
  static constexpr console::ParameterNumber ACTIVE_SCENE_PARAMETER = console::ACTIVE_SCENE_PARAMETER;

  // The real client with its default port, time-outs and model.
  static MixerFactory default_factory(boost::asio::any_io_executor executor);

  MixerBridge(boost::asio::any_io_executor executor, std::string const& host,
              MixerFactory factory = nullptr);

  // Connects when not connected. Callers of invoke get this for free.
  boost::asio::awaitable<void> ensure_connected();
  // Runs `operation` on the current client under the lock, connecting first. Value errors
  // pass through with the link left open; any other failure closes it first. A caller that
  // gives up (cancellation) leaves the link as it is. Commands ask with Rank::urgent.
  template <class T>
  boost::asio::awaitable<T> invoke(Operation<T> operation, Rank rank = Rank::normal);
  // As invoke, for a long read: where it calls its boundary, the commands waiting for the lock
  // run first. A link that a command's fault closed meanwhile fails the read (NotConnectedError)
  // without touching the link that may have been opened since.
  template <class T>
  boost::asio::awaitable<T> invoke_interruptible(InterruptibleOperation<T> operation);
  // Closes the client (waiting for the running operation).
  boost::asio::awaitable<void> close();
  // Replaces the client with a new, unconnected one for `host`.
  boost::asio::awaitable<void> reconfigure(std::string host);

  boost::asio::awaitable<console::ParameterMap> full_state();
  boost::asio::awaitable<int> liveness_scene();
  boost::asio::awaitable<console::ObjectNames> object_names();

  // One meter read, or nothing (not connected, a timed-out read, a client swapped meanwhile).
  // Takes only the client's own locks.
  boost::asio::awaitable<std::optional<MeterReading>> meters();
  // The full read as one operation under the lock. `on_start` runs once the lock and the link
  // are held, just before the first request.
  boost::asio::awaitable<ConsoleState> console_state(std::function<void()> on_start = nullptr);

  // One media status report, or nothing when the console answered but reported a media state
  // this client does not know (USB audio, optical): that is no fault, and the link stays. The
  // request goes out under the lock; the wait for the report holds no lock.
  boost::asio::awaitable<std::optional<console::MediaStatus>> media_status();
  // The USB library walk, as one operation.
  boost::asio::awaitable<std::vector<console::MediaEntry>> media_library();

  // The link masks the command path uses on `mixer` (the client an operation was given): the
  // console's link words as its cache knows them (pushes, echoes, reads), else the masks below.
  LinkMasks link_masks(Mixer const& mixer) const;

  // What the current client knows without asking the console (the hub's loops decide on it).
  console::MixerModel const& model() const { return _mixer->model(); }
  bool state_synced() const { return _mixer->state_synced(); }
  // The changes seen since the last call; both reset.
  StateChanges consume_state_changes();
  console::ParameterMap cached_state() const { return _mixer->parameter_cache(); }
  // The active scene as the cache holds it; nothing before the client has seen it.
  std::optional<int> cached_scene() const;
  // Equal counts mean that no change went out or came in between (see ZuvennMixer::changes_seen).
  std::uint64_t changes_seen() const { return _mixer->changes_seen(); }

  // The current client, read only: its model and its cache.
  Mixer const& mixer() const { return *_mixer; }
  std::string const& host() const { return _mixer->host(); }
  bool connected() const { return _connected; }
  // Whether a console operation holds the lock (the hub's loops skip a turn then).
  bool is_busy() const { return _lock.is_locked(); }
  // Grows with every reconfigure: a meter read started on an older client drops its result.
  std::uint64_t generation() const { return _generation; }

  // The last masks a sync's document gave and link commands changed, for when the cache does
  // not hold the link words (before the first read of a link).
  std::uint32_t input_links = 0;
  std::uint32_t aux_links = 0;
  bool master_link = false;

 private:
  // Closes the client and clears `connected` even when closing fails.
  boost::asio::awaitable<void> close_client();
  // Reads outside the lock (meters, the media status wait); the client they use must outlive
  // them (reconfigure waits).
  struct OutsideReads;
  class OutsideReadScope;
  OutsideReadScope outside_read_scope();
  boost::asio::awaitable<void> outside_reads_finished();
  // The lock's work for both invokes: `between` is the boundary handed to the operation.
  template <class T>
  boost::asio::awaitable<T> run_locked(Rank rank, InterruptibleOperation<T> operation);
  // At a long read's boundary: lets the waiting commands run, then takes the lock back ahead of
  // every other waiter.
  boost::asio::awaitable<void> let_commands_in(PriorityMutex::Guard& held, std::uint64_t link_epoch);
  // After a fault outside the lock on the link of `link_epoch`: closes it unless it is gone already.
  boost::asio::awaitable<void> drop_link(std::uint64_t link_epoch);

  boost::asio::any_io_executor _executor;
  MixerFactory _factory;
  std::unique_ptr<Mixer> _mixer;
  bool _connected = false;
  std::uint64_t _generation = 0;
  // Grows when a link opens or closes: an operation that outlived its link leaves the next one alone.
  std::uint64_t _link_epoch = 0;
  std::shared_ptr<OutsideReads> _outside_reads;
  // Lock order: _lock -> the client's _receive_lock -> its _send_lock, never the reverse.
  PriorityMutex _lock;
};

template <class T>
boost::asio::awaitable<T> MixerBridge::invoke(Operation<T> operation, Rank rank) {
  InterruptibleOperation<T> whole = [operation = std::move(operation)](Mixer& mixer, console::ExchangeBoundary) {
    return operation(mixer);
  };
  return run_locked<T>(rank, std::move(whole));
}

template <class T>
boost::asio::awaitable<T> MixerBridge::invoke_interruptible(InterruptibleOperation<T> operation) {
  return run_locked<T>(Rank::normal, std::move(operation));
}

template <class T>
boost::asio::awaitable<T> MixerBridge::run_locked(Rank rank, InterruptibleOperation<T> operation) {
  auto held = co_await _lock.lock(rank);
  auto epoch = _link_epoch;
  std::exception_ptr failure;
  try {
    co_await ensure_connected();
    epoch = _link_epoch;
    console::ExchangeBoundary between = [this, &held, epoch]() { return let_commands_in(held, epoch); };
    if constexpr (std::is_void_v<T>) {
      co_await operation(*_mixer, std::move(between));
      co_return;
    } else {
      co_return co_await operation(*_mixer, std::move(between));
    }
  } catch (ValueError const&) {
    throw;
  } catch (...) {
    failure = std::current_exception();  // co_await is not allowed inside a handler
  }
  auto const state = co_await boost::asio::this_coro::cancellation_state;
  // A link that closed while a read let commands in is someone else's to reopen, or open again.
  if (state.cancelled() == boost::asio::cancellation_type::none && held && epoch == _link_epoch) {
    co_await close_client();
  }
  std::rethrow_exception(failure);
}

}  // namespace qelvo::service
