/*
 * Runs the request-and-answer exchanges with one console over a single link. A background receiver
 * feeds a frame queue; an exchange sends its request, then takes frames from that queue until its
 * answer is complete. read_runs and get_identity hold the receive lock for a whole exchange, while
 * send_raw takes the send lock for one frame, so plain writes can go out during a read. Written
 * values go into the shared cache at once, under a guard that expires after write_guard. connect()
 * has to succeed before any traffic; close() stops the receiver but leaves the cache readable
 * until the next connect().
 */
#include "console/client/zuvenn_mixer.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "async/tokens.hpp"
#include "console/client/frame_queue.hpp"
#include "console/client/link.hpp"
#include "console/client/mixer_shared.hpp"
#include "errors.hpp"
#include "console/parameters/address_map.hpp"

namespace qelvo::console {

namespace {

// "3", "0.3", "1.5": the shortest general form of a number of seconds.
std::string format_seconds(double seconds) { return fmt::format("{:g}", seconds); }

// Runs inside the member initializer list, so a bad limit throws before the locks, the queue and
// the shared state are built.
ConsoleTiming checked(ConsoleTiming timing) {
  if (timing.response_timeout <= Duration::zero()) throw ValueError("response_timeout must be greater than zero");
  if (timing.connection_timeout <= Duration::zero()) throw ValueError("connection_timeout must be greater than zero");
  return timing;
}

}  // namespace

// Sends nothing: the mixer starts unconnected with the default model, and this first queue is
// replaced by connect().
ZuvennMixer::ZuvennMixer(net::any_io_executor executor, std::string host, int port, ConsoleTiming timing,
                         NowFunction now)
    : _executor(executor),
      _host(std::move(host)),
      _port(port),
      _timing(checked(timing)),
      _model(&default_model()),
      _receive_lock(executor),
      _send_lock(executor),
      _frame_queue(std::make_shared<FrameQueue>(executor)),
      _shared(std::make_shared<Shared>(executor)),
      _receiver(executor) {
  // This clock only dates the write guards here; exchange deadlines are taken from Clock::now(),
  // so a substituted clock does not move them.
  _shared->now = std::move(now);
}

ZuvennMixer::~ZuvennMixer() {
  // Without a chance to await the polite close: stop the receiver and drop the socket.
  _shared->closing = true;
  // The receiver's function holds its own shared pointers to the state, link and queue, so these
  // stay valid for it after this object is gone.
  _receiver.cancel_all();
  if (_link) _link->abort();
}

std::string ZuvennMixer::uri() const { return "ws://" + _host + ":" + std::to_string(_port) + "/"; }

// Checks only that a link is held; one that has failed since then still passes.
void ZuvennMixer::require_connection() const {
  if (!_link) throw NotConnectedError();
}

// The link is opened into a local first, so a failed or timed-out open throws with the members and
// the shared state unchanged. Everything tied to the earlier connection is then reset before the
// new receiver starts.
net::awaitable<void> ZuvennMixer::connect() {
  auto link = co_await ConsoleLink::open(_host, static_cast<std::uint16_t>(_port), _timing.connection_timeout);
  _link = std::move(link);

  auto& shared = *_shared;
  shared.object_names_requested = false;
  shared.cache.clear();
  shared.guards.clear();
  shared.state_dirty = shared.scene_dirty = shared.state_synced = false;
  shared.closing = false;
  ++shared.connections;
  // Frames of an earlier connection are dropped with the old queue.
  _frame_queue = std::make_shared<FrameQueue>(_executor);

  // Link and queue are captured by value, so replacing the members later does not redirect a
  // receiver already running. The lambda only calls receive_loop, whose by-value parameters live
  // in the coroutine's own frame.
  _receiver.spawn("console-receiver", [shared = _shared, link = _link, queue = _frame_queue] {
    return receive_loop(shared, link, queue);
  });
}

net::awaitable<void> ZuvennMixer::close() {
  // Taken out before the first suspension: connected() is false at once, a sender waiting for its
  // turn gets NotConnectedError, and a second close() does not close the link again.
  auto link = std::exchange(_link, nullptr);
  if (link) {
    _shared->closing = true;
    co_await link->close();
  }
  _receiver.cancel_all();
  // A cancelled receiver ends at its next suspension; the limit only guards against surprises.
  co_await _receiver.wait_all(_timing.connection_timeout);
  // Cleared after the wait, so nothing the receiver did during it leaves these flags set.
  _shared->object_names_requested = false;
  _shared->state_synced = false;
}

// Selecting the current model again keeps the cache, as models are compared by key. Only a pointer
// is stored, so the selected model must outlive its use here.
MixerModel const& ZuvennMixer::configure_model(std::string_view name) {
  MixerModel const& selected = model_for_name(name, true);
  if (selected.key != _model->key) {
    _shared->cache.clear();
    _shared->state_synced = false;
  }
  _model = &selected;
  return selected;
}

int ZuvennMixer::channel_number(std::int64_t strip_number) const {
  auto const channels = _model->channel_numbers();
  auto const count = static_cast<std::int64_t>(channels.size());
  if (strip_number < 1 || strip_number > count) {
    throw ValueError("input strip must be between 1 and " + std::to_string(count));
  }
  // A table lookup, strip 1 being entry 0. The range check comes before the cast, so zero or a
  // negative number cannot turn into a huge index.
  return channels[static_cast<std::size_t>(strip_number - 1)];
}

// The qualification is needed: inside the class, plain shifted would name this member.
long ZuvennMixer::shifted(long base) const { return console::shifted(*_model, base); }

net::awaitable<void> ZuvennMixer::send_raw(Bytes frame) {
  require_connection();
  auto held = co_await _send_lock.lock();
  // The link may have been closed while we waited for our turn.
  auto link = _link;
  if (!link) throw NotConnectedError();
  // The local pointer keeps the link alive if close() clears the member during the send, and the
  // lock is held until the send has ended.
  co_await link->send(std::move(frame));
}

// A second write replaces the guard as well as the value: with 350 ms, writes at 0 and 200 ms
// leave the parameter guarded until 550 ms.
void ZuvennMixer::store_written(ParameterNumber parameter, ParameterValue value, Clock::time_point expiry) {
  _shared->cache[parameter] = value;
  _shared->guards[parameter] = WriteGuard{value, expiry};
}

net::awaitable<void> ZuvennMixer::write_parameter(std::int64_t parameter, std::int64_t value) {
  Bytes frame = console::write_parameter(parameter, value);  // range errors before anything is sent
  co_await send_raw(std::move(frame));
  // Reached only when the send succeeded; a failed one leaves cache, guard and change count as
  // they were.
  store_written(static_cast<ParameterNumber>(parameter), static_cast<ParameterValue>(value),
                _shared->now() + _timing.write_guard);
  _shared->state_dirty = true;
  ++_shared->changes;
}

// Each run is a frame with its own turn on the send lock, so another sender's frame may go between
// two runs. A run is cached only once sent, so if a later one throws, the cache still matches what
// went out.
net::awaitable<void> ZuvennMixer::write_parameters(std::vector<ParameterWrite> pairs) {
  if (pairs.empty()) throw ValueError("at least one parameter is required");
  // One reading for every run: all guards of one call expire together.
  auto const expiry = _shared->now() + _timing.write_guard;
  for (std::size_t start = 0; start < pairs.size(); start += MAX_WRITE_PARAMETERS) {
    std::span<const ParameterWrite> run(pairs.data() + start, std::min(MAX_WRITE_PARAMETERS, pairs.size() - start));
    co_await send_raw(console::write_parameters(run));
    for (auto const& pair : run) {
      store_written(static_cast<ParameterNumber>(pair.parameter), static_cast<ParameterValue>(pair.value), expiry);
    }
  }
  // One call counts as one change, however many frames it took.
  _shared->state_dirty = true;
  ++_shared->changes;
}

// The comparison uses the console's answer, not the cache, which already holds the new value. Only
// a mismatch leads to the second attempt; a time-out or send error ends the call at once.
net::awaitable<void> ZuvennMixer::write_parameter_verified(std::int64_t parameter, std::int64_t value) {
  ParameterValue received = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    co_await write_parameter(parameter, value);
    std::vector<std::int64_t> read_back{parameter};
    auto values = co_await read_parameter_values(std::move(read_back));
    // The read returns only when every requested parameter has arrived, so the entry exists.
    received = values.at(static_cast<ParameterNumber>(parameter));
    if (received == value) co_return;
  }
  throw ProtocolError("mixer did not apply parameter " + std::to_string(parameter) + ": expected " +
                      std::to_string(value) + ", received " + std::to_string(received));
}

// Takes no receive lock and returns without waiting for the answer.
net::awaitable<void> ZuvennMixer::request_parameters(std::vector<std::int64_t> parameters) {
  co_await send_raw(console::read_parameters(parameters));
}

net::awaitable<ParameterMap> ZuvennMixer::read_parameter_values(std::vector<std::int64_t> parameters,
                                                                std::int64_t chunk_size,
                                                                ExchangeBoundary between_runs) {
  return read_runs(std::move(parameters), chunk_size, _timing.response_timeout, std::move(between_runs));
}

// The limit applies to each run, not to the whole read: 130 parameters in runs of 60 make three
// exchanges of 60, 60 and 10, each with its own deadline.
net::awaitable<ParameterMap> ZuvennMixer::read_runs(std::vector<std::int64_t> parameters, std::int64_t chunk_size,
                                                    Duration limit, ExchangeBoundary between_runs) {
  std::vector<std::int64_t> unique;
  std::unordered_set<std::int64_t> seen;
  for (auto parameter : parameters) {
    // Drops duplicates but keeps the first-seen order: 5, 7, 5 is requested as 5, 7.
    if (seen.insert(parameter).second) unique.push_back(parameter);
  }
  // An empty list succeeds even without a connection or with an invalid chunk size.
  if (unique.empty()) co_return ParameterMap{};
  if (chunk_size < 1 || chunk_size > 60) throw ValueError("chunk_size must be between 1 and 60");
  require_connection();

  ParameterMap result;
  auto const run_size = static_cast<std::size_t>(chunk_size);
  for (std::size_t start = 0; start < unique.size(); start += run_size) {
    // Must run before the lock is taken: an exchange started by the callback would otherwise wait
    // for the lock this read holds.
    if (start > 0 && between_runs) co_await between_runs();
    std::span<const std::int64_t> run(unique.data() + start, std::min(run_size, unique.size() - start));
    // Between runs the lock is free, so meter reads fit into a long state read.
    auto held = co_await _receive_lock.lock();
    co_await send_raw(console::read_parameters(run));
    // Counted from after the send, so time spent waiting for either lock does not shorten the
    // answer's limit.
    auto const deadline = Clock::now() + limit;
    std::unordered_set<std::int64_t> missing(run.begin(), run.end());
    // An answer may be spread over several frames. Other commands are dropped without extending
    // the deadline, and unrequested values in a READ frame also end up in the result.
    while (!missing.empty()) {
      Frame frame = co_await receive_frame_until(deadline);
      if (frame.command != command::READ) continue;
      for (auto const& [parameter, value] : parse_parameter_values(frame)) {
        result[parameter] = value;
        missing.erase(parameter);
      }
    }
  }
  co_return result;
}

// Frames taken while waiting for the identity are discarded.
net::awaitable<MixerIdentity> ZuvennMixer::get_identity() {
  require_connection();
  auto held = co_await _receive_lock.lock();
  co_await send_raw(request_identity());
  auto const deadline = Clock::now() + _timing.response_timeout;
  for (;;) {
    Frame frame = co_await receive_frame_until(deadline);
    if (frame.command == command::IDENTITY) co_return parse_identity(frame);
  }
}

ParameterMap ZuvennMixer::parameter_cache() const { return _shared->cache; }
std::optional<ParameterValue> ZuvennMixer::cached_value(ParameterNumber parameter) const {
  auto const found = _shared->cache.find(parameter);
  if (found == _shared->cache.end()) return std::nullopt;
  return found->second;
}
bool ZuvennMixer::state_synced() const { return _shared->state_synced; }
std::uint64_t ZuvennMixer::changes_seen() const { return _shared->changes; }
ObjectNames ZuvennMixer::object_names() const { return _shared->object_names; }
std::optional<PlayerDetail> ZuvennMixer::media_detail() const { return _shared->media_detail; }

// Nothing suspends between reading and resetting, so on the executor's one thread no change is
// lost in between.
std::pair<bool, bool> ZuvennMixer::consume_state_changes() {
  auto changes = std::make_pair(_shared->state_dirty, _shared->scene_dirty);
  _shared->state_dirty = _shared->scene_dirty = false;
  return changes;
}

net::awaitable<std::optional<Frame>> ZuvennMixer::wait_for_frame(Clock::time_point deadline) {
  require_connection();
  // A flood of frames nobody asked for must not carry an exchange past its limit.
  if (Clock::now() >= deadline) co_return std::nullopt;
  // Held, so a reconnect meanwhile cannot free the queue under this wait.
  auto const queue = _frame_queue;
  co_return co_await queue->next_until(deadline);
}

// The limit starts anew with each call. A limit of 1500 ms reads "1.5s" in the message.
net::awaitable<Frame> ZuvennMixer::_receive_frame(Duration limit) {
  if (auto frame = co_await wait_for_frame(Clock::now() + limit)) co_return std::move(*frame);
  throw TimeoutError("mixer at " + _host + ":" + std::to_string(_port) + " did not respond within " +
                     format_seconds(std::chrono::duration<double>(limit).count()) + "s");
}

net::awaitable<Frame> ZuvennMixer::receive_frame_until(Clock::time_point deadline) {
  // An exchange's overall limit: its expiry is a time-out with an empty message.
  if (auto frame = co_await wait_for_frame(deadline)) co_return std::move(*frame);
  throw TimeoutError("");
}

// Draws from the same queue as the exchanges, so a frame taken here is gone for an exchange
// running at the same time.
net::awaitable<Frame> ZuvennMixer::MessageStream::next() {
  co_return co_await _mixer->_receive_frame(_mixer->_timing.response_timeout);
}

}  // namespace qelvo::console
