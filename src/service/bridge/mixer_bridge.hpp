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

#include "async/async_mutex.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/address_map.hpp"
#include "console/types.hpp"
#include "errors.hpp"
#include "service/bridge/console_facts.hpp"

namespace qelvo::service {

// The service's one console client, and the lock that runs console operations one at a
// time. After any fault but a value error the client is closed, and the next operation
// connects again.
class MixerBridge {
 public:
  using Mixer = console::ZuvennMixer;
  // Makes the client for a console address (the default port, time-outs and model).
  using MixerFactory = std::function<std::unique_ptr<Mixer>(std::string const& host)>;
  template <class T>
  using Operation = std::function<boost::asio::awaitable<T>(Mixer&)>;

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
  // gives up (cancellation) leaves the link as it is.
  template <class T>
  boost::asio::awaitable<T> invoke(Operation<T> operation);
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
  // this client does not know (USB audio, optical): that is no fault, and the link stays.
  boost::asio::awaitable<std::optional<console::MediaStatus>> media_status();
  // The USB library walk, as one operation.
  boost::asio::awaitable<std::vector<console::MediaEntry>> media_library();

  // The current client, for meter reads, which take only the client's own locks.
  Mixer& mixer() { return *_mixer; }
  std::string const& host() const { return _mixer->host(); }
  bool connected() const { return _connected; }
  // Whether a console operation holds the lock (the hub's loops skip a turn then).
  bool is_busy() const { return _lock.is_locked(); }
  // Grows with every reconfigure: a meter read started on an older client drops its result.
  std::uint64_t generation() const { return _generation; }

  // Link masks: bit k set means strips 2k+1 and 2k+2 are linked. Refreshed from each full
  // read's state document, updated by link commands, read by the command path.
  std::uint32_t input_links = 0;
  std::uint32_t aux_links = 0;
  bool master_link = false;

 private:
  // Closes the client and clears `connected` even when closing fails.
  boost::asio::awaitable<void> close_client();
  // Meter reads run outside the lock; the client they use must outlive them (reconfigure waits).
  struct MeterReads;
  boost::asio::awaitable<void> meter_reads_finished();

  MixerFactory _factory;
  std::unique_ptr<Mixer> _mixer;
  bool _connected = false;
  std::uint64_t _generation = 0;
  std::shared_ptr<MeterReads> _meter_reads;
  // Lock order: _lock -> the client's _receive_lock -> its _send_lock, never the reverse.
  AsyncMutex _lock;
};

template <class T>
boost::asio::awaitable<T> MixerBridge::invoke(Operation<T> operation) {
  auto held = co_await _lock.lock();
  std::exception_ptr failure;
  try {
    co_await ensure_connected();
    if constexpr (std::is_void_v<T>) {
      co_await operation(*_mixer);
      co_return;
    } else {
      co_return co_await operation(*_mixer);
    }
  } catch (ValueError const&) {
    throw;
  } catch (...) {
    failure = std::current_exception();  // co_await is not allowed inside a handler
  }
  auto const state = co_await boost::asio::this_coro::cancellation_state;
  if (state.cancelled() == boost::asio::cancellation_type::none) co_await close_client();
  std::rethrow_exception(failure);
}

}  // namespace qelvo::service
