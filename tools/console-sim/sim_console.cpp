/*
 * Runs a simulated console behind a WebSocket server and offers a thread-safe interface for
 * driving and inspecting it. Client frames arrive on the event loop, are recorded, parsed and
 * given to the device, and the answers return to the server. Changes made through the public
 * methods take the other way: they alter the device under the mutex and then push the resulting
 * frames on the loop. The loop is either a private one with its own thread or one the caller runs,
 * and this decides whether calls wait for their work. Stopping is final: a stopped console cannot
 * be started again.
 */
#include "sim_console.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "errors.hpp"
#include "control_interface.hpp"
#include "sim_device.hpp"
#include "sim_server.hpp"

namespace qelvo::console::sim {
namespace {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// A frame whose checksum is wrong: the identity request with 00 00 in place of its CRC.
Bytes malformed_frame() {
  Bytes bytes = request_identity();
  // Only the last two bytes change, so the rest of the frame stays well formed and the checksum is
  // what makes it unreadable.
  bytes[bytes.size() - 2] = 0x00;
  bytes[bytes.size() - 1] = 0x00;
  return bytes;
}

// The message spells out the upper limit, so it must change together with PROTOCOL_OBJECT_COUNT.
void check_object_index(int index) {
  if (index < 0 || index >= PROTOCOL_OBJECT_COUNT) throw ValueError("object index must be between 0 and 63");
}

void check_scene_index(int index) {
  if (!SceneBank::valid(index)) throw ValueError("scene index must be between 1 and 12");
}

}  // namespace

// The device and the record are shared between the loop (client traffic) and callers on any
// thread (the test API), so both live under one mutex. The server is touched only on the loop.
struct SimConsole::Impl : std::enable_shared_from_this<SimConsole::Impl> {
  Impl(SimOptions o)
      : options(std::move(o)),
        model(model_for_name(options.model, true)),
        device(model, DeviceSettings{options.seed, options.host, options.identity_name,
                                     options.timing.meter_period, options.library_chunk_size}) {}

  void start(net::io_context& loop);
  // Runs fn on the loop: now when already there; else posted, and waited for in own-thread mode.
  template <class F>
  void on_loop(F fn);
  std::vector<Outgoing> receive(std::uint64_t connection, Bytes message);
  void push(std::vector<Outgoing> frames);
  // A change made on the console itself: applied under the lock, then pushed unless silent.
  template <class F>
  void change_on_console(F change);

  // Members are initialised in declaration order: the model reads the options and the device reads
  // both, so these must stay ahead of the device.
  SimOptions options;
  MixerModel model;

  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // traffic arrived or the connection count moved
  SimDevice device;
  TrafficRecord record;
  std::size_t connections = 0;
  std::size_t accepted = 0;  // every connection ever accepted, WebSocket or not

  // Declared before the work guard and the server so that it is destroyed after them; both depend
  // on the loop.
  std::unique_ptr<net::io_context> own_io;  // own-thread mode only
  // Keeps run() from returning while the loop has nothing to do.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::thread thread;
  net::io_context* io = nullptr;  // the loop the server runs on (own or the caller's)
  // Non-null means started. It is not reset by stop(), which is why a second start throws.
  std::unique_ptr<SimServer> server;
  std::atomic<bool> stopped = false;  // read by callers on any thread and by the control interface
};

void SimConsole::Impl::start(net::io_context& loop) {
  if (server) throw std::logic_error("the simulator is already started");
  io = &loop;
  // The server stores these handlers and is owned by Impl, so a shared pointer in them would form
  // a cycle and neither would be freed. Each handler locks the weak pointer and gives an empty or
  // neutral result once Impl is gone.
  std::weak_ptr<Impl> weak = weak_from_this();
  ServerHandler handler{
      [weak](std::uint64_t connection, Bytes message) -> std::vector<Outgoing> {
        auto self = weak.lock();
        return self ? self->receive(connection, std::move(message)) : std::vector<Outgoing>{};
      },
      [weak](std::string const& command) -> std::string {
        auto self = weak.lock();
        if (!self) return "error: stopped";
        // The control interface speaks through the public API, which a bare Impl lacks.
        SimConsole facade(self);
        // The facade is marked as such, so its destructor does not stop the simulator when this
        // call returns.
        return run_control_command(facade, command);
      },
      [weak]() {
        auto self = weak.lock();
        if (!self) return std::chrono::milliseconds{};
        // The delay can be changed from any thread, so it is read under the lock for each request.
        std::lock_guard lock(self->mutex);
        return self->device.faults().answer_delay;
      },
      [weak](std::size_t count) {
        if (auto self = weak.lock()) {
          std::lock_guard lock(self->mutex);
          // Sessions come one at a time, so each rise is one accepted connection.
          if (count > self->connections) self->accepted += count - self->connections;
          // Stored after the comparison, which needs the old count: going from 0 to 1 adds one
          // accepted connection, while going back to 0 adds none.
          self->connections = count;
          self->changed.notify_all();
        }
      }};
  auto starting = std::make_unique<SimServer>(loop.get_executor(), std::move(handler));
  starting->listen(options.host, options.port);  // throws when the address is taken
  // Only a listening server counts as started, so stop() after a failed start has nothing to wait for.
  server = std::move(starting);
}

template <class F>
void SimConsole::Impl::on_loop(F fn) {
  // Before a successful start and after a stop the work is silently dropped, so callers need no
  // check of their own.
  if (!server || stopped) return;
  // Posting and then waiting from the loop's own thread would block the one thread able to run the
  // work.
  if (io->get_executor().running_in_this_thread()) {
    fn();
    return;
  }
  // A borrowed loop may be run by the very thread that calls, so this does not wait. The captured
  // shared pointer keeps Impl alive until the work has run.
  if (!own_io) {
    net::post(*io, [self = shared_from_this(), fn = std::move(fn)]() mutable { fn(); });
    return;
  }
  // Capturing the promise by reference works because this thread stays here until it is set. The
  // work must not throw, since the exception would leave run() on the loop thread and end the
  // process. Callers must not hold the mutex either: the loop may need it before it reaches this
  // work.
  std::promise<void> done;
  auto finished = done.get_future();
  net::post(*io, [&done, fn = std::move(fn)]() mutable {
    fn();
    done.set_value();
  });
  finished.wait();
}

std::vector<Outgoing> SimConsole::Impl::receive(std::uint64_t connection, Bytes message) {
  auto const now = Clock::now();
  std::lock_guard lock(mutex);
  if (options.record_traffic) {
    // Recorded before parsing and by copy, since the message is moved away below. Unreadable
    // frames therefore count as traffic too.
    record.add({now, connection, message});
    changed.notify_all();
  }
  Frame frame;
  try {
    frame = parse_frame(std::move(message));
  } catch (ProtocolError const&) {
    return {};  // the console ignores what it cannot read
  }
  // The device processes the frame even when silent; only its answers are withheld, so a write
  // still takes effect.
  auto out = device.handle(frame, now);
  if (device.faults().silent) out.clear();
  return out;
}

void SimConsole::Impl::push(std::vector<Outgoing> frames) {
  // Many changes produce nothing to send; this spares them a trip to the loop.
  if (frames.empty()) return;
  on_loop([this, frames = std::move(frames)]() mutable { server->deliver(std::move(frames)); });
}

template <class F>
void SimConsole::Impl::change_on_console(F change) {
  std::vector<Outgoing> frames;
  {
    std::lock_guard lock(mutex);
    // The callback runs here, before the method returns, so callers may capture their arguments by
    // reference.
    frames = change(device);
    if (device.faults().silent) frames.clear();
  }
  // Sent after the lock is released, because the push may wait for the loop while the loop waits
  // for the mutex in receive().
  push(std::move(frames));
}

SimConsole::SimConsole(SimOptions options) : _impl(std::make_shared<Impl>(std::move(options))) {}

SimConsole::SimConsole(std::shared_ptr<Impl> impl) : _impl(std::move(impl)), _facade(true) {}

// A facade shares Impl with the real console, and its end must not shut the server down.
SimConsole::~SimConsole() {
  if (!_facade) stop();
}

void SimConsole::start_in_thread() {
  if (_impl->server) throw std::logic_error("the simulator is already started");
  _impl->own_io = std::make_unique<net::io_context>(1);
  // Listening happens before the thread exists, so an address in use throws in the caller and
  // leaves no thread behind.
  _impl->start(*_impl->own_io);
  _impl->work.emplace(_impl->own_io->get_executor());
  // The raw pointer stays valid because stop() joins the thread before Impl can be destroyed.
  _impl->thread = std::thread([io = _impl->own_io.get()] { io->run(); });
}

void SimConsole::start(net::io_context& io) { _impl->start(io); }

// Does nothing before a start or on a second call. With a private loop it must not be called from
// the loop's own thread, which cannot join itself.
void SimConsole::stop() {
  auto& impl = *_impl;
  if (!impl.server || impl.stopped) return;
  // Must precede setting the flag, since on_loop() drops work once stopped is true. On a borrowed
  // loop called from outside it, the shutdown is merely queued when this returns.
  impl.on_loop([&impl] { impl.server->stop(); });
  impl.stopped = true;
  if (impl.own_io) {
    // Releasing the guard lets run() return when the remaining handlers are done; without it the
    // join would wait forever.
    impl.work.reset();
    if (impl.thread.joinable()) impl.thread.join();
  }
}

MixerModel const& SimConsole::model() const { return _impl->model; }
std::string const& SimConsole::host() const { return _impl->options.host; }
std::uint16_t SimConsole::port() const { return _impl->options.port; }
std::string SimConsole::uri() const { return "ws://" + host() + ":" + std::to_string(port()) + "/"; }

ParameterValue SimConsole::parameter(ParameterNumber parameter) const {
  std::lock_guard lock(_impl->mutex);
  return _impl->device.parameter(parameter, Clock::now());
}

std::string SimConsole::object_name(int index) const {
  check_object_index(index);
  std::lock_guard lock(_impl->mutex);
  return _impl->device.object_name(index);
}

std::string SimConsole::scene_name(int index) const {
  check_scene_index(index);
  std::lock_guard lock(_impl->mutex);
  return _impl->device.scenes().name(index);
}

std::optional<std::string> SimConsole::text_field(std::string const& key) const {
  std::lock_guard lock(_impl->mutex);
  return _impl->device.text_fields().value(key);
}

std::map<std::string, std::string> SimConsole::pending_text_fields() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->device.text_fields().pending();
}

MediaSnapshot SimConsole::media() const {
  std::lock_guard lock(_impl->mutex);
  // Checked under the lock and before media() is used, which makes sense only on models that have
  // the unit.
  if (!_impl->device.has_media_unit()) throw ValueError("the 32-channel consoles have no media unit");
  return _impl->device.media().snapshot(Clock::now());
}

void SimConsole::set_media_library(LibraryEntry root) {
  std::lock_guard lock(_impl->mutex);
  if (!_impl->device.has_media_unit()) throw ValueError("the 32-channel consoles have no media unit");
  _impl->device.media().set_library(std::move(root));
}

void SimConsole::set_media_status_reply(std::vector<Bytes> payloads) {
  std::lock_guard lock(_impl->mutex);
  if (!_impl->device.has_media_unit()) throw ValueError("the 32-channel consoles have no media unit");
  _impl->device.media().set_status_reply(std::move(payloads));
}

std::string SimConsole::identity_name() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->device.identity_name();
}

void SimConsole::set_parameter(ParameterNumber parameter, ParameterValue value) { set_parameters({{parameter, value}}); }

void SimConsole::set_parameters(ParameterPairs const& pairs) {
  _impl->change_on_console([&](SimDevice& device) { return device.set_on_console(pairs); });
}

void SimConsole::recall_scene(int index) {
  check_scene_index(index);
  _impl->change_on_console([&](SimDevice& device) { return device.recall_scene(index); });
}

void SimConsole::rename_object(int index, std::string const& name) {
  check_object_index(index);
  _impl->change_on_console([&](SimDevice& device) { return device.rename_object_on_console(index, name); });
}

// Changes the device alone; no frame is pushed, so connected clients are not told.
void SimConsole::set_identity_name(std::optional<std::string> name) {
  std::lock_guard lock(_impl->mutex);
  _impl->device.set_identity_name(std::move(name));
}

// Restarts the text fields and drops the clients; parameters are not touched here. The lock ends
// before the connections are closed because that step may wait for the loop.
void SimConsole::restart() {
  {
    std::lock_guard lock(_impl->mutex);
    _impl->device.text_fields().restart();
  }
  close_connections();
}

// Withholds answers and console-side changes while it is set. Bytes given to send_raw() still go
// out.
void SimConsole::set_silent(bool silent) {
  std::lock_guard lock(_impl->mutex);
  _impl->device.faults().silent = silent;
}

void SimConsole::set_answer_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(_impl->mutex);
  _impl->device.faults().answer_delay = delay;
}

// Replaces the previous count, whereas ignore_next_write() adds up: two calls for one parameter
// ignore two writes.
void SimConsole::drop_read_answers(int count) {
  std::lock_guard lock(_impl->mutex);
  _impl->device.faults().read_answers_to_drop = count;
}

void SimConsole::ignore_next_write(ParameterNumber parameter) {
  std::lock_guard lock(_impl->mutex);
  ++_impl->device.faults().ignored_writes[parameter];
}

void SimConsole::send_malformed_frame() { send_raw(malformed_frame()); }

// Bypasses the device and the traffic record and hands the bytes to the server as they are.
void SimConsole::send_raw(Bytes bytes) {
  _impl->on_loop([impl = _impl.get(), bytes = std::move(bytes)]() mutable { impl->server->send_raw(std::move(bytes)); });
}

void SimConsole::close_connections() {
  _impl->on_loop([impl = _impl.get()] { impl->server->close_connections(); });
}

void SimConsole::refuse_connections(bool refuse) {
  _impl->on_loop([impl = _impl.get(), refuse] { impl->server->set_refusing(refuse); });
}

std::vector<TrafficEntry> SimConsole::traffic() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->record.entries();
}

void SimConsole::clear_traffic() {
  std::lock_guard lock(_impl->mutex);
  _impl->record.clear();
}

// Counts entries since the last clear and returns at once if enough are there; false means the
// time ran out. With recording switched off no entries arrive. Calling it on the loop thread would
// hold up the very traffic it waits for.
bool SimConsole::wait_for_traffic(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(_impl->mutex);
  return _impl->changed.wait_for(lock, limit, [&] { return _impl->record.size() >= count; });
}

std::size_t SimConsole::connection_count() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->connections;
}

std::size_t SimConsole::accepted_connections() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->accepted;
}

// Waits for an exact count, not a minimum: with two clients connected, waiting for 1 lasts until
// one leaves or the limit passes.
bool SimConsole::wait_for_connections(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(_impl->mutex);
  return _impl->changed.wait_for(lock, limit, [&] { return _impl->connections == count; });
}

std::string SimConsole::control(std::string_view command) { return run_control_command(*this, command); }

}  // namespace qelvo::console::sim
