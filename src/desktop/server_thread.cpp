/*
 * Runs the service's io_context on one thread and carries its outcome back to the launcher. The
 * thread and the ServerThread object share one State: the flags and the trace in it are guarded by
 * its mutex, and ended_signal wakes those waiting for the end. A stop is posted to the io_context,
 * so the service's stop runs on the server thread, and run() returns once that has completed.
 */
#include "desktop/server_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "desktop/launcher_constants.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

namespace net = boost::asio;

namespace {

// The error's message and the nested errors that led to it, one per line.
std::string trace_of(std::exception const& error) {
  // Calls itself for each nested exception, so the outermost message comes first and the root
  // cause last. A nested object that is not a std::exception ends the trace quietly.
  std::string trace = error.what();
  try {
    std::rethrow_if_nested(error);
  } catch (std::exception const& cause) {
    trace += "\ncausado por: " + trace_of(cause);
  } catch (...) {
  }
  return trace;
}

}  // namespace

ServerThread::ServerThread(service::ServiceOptions options) {
  _state->service = std::make_unique<service::Service>(_state->io.get_executor(), std::move(options));
}

// Joins only once ended is set, which is the thread's last step, so the join is short. Joining a
// thread that still serves would block here without limit.
ServerThread::~ServerThread() {
  if (!_thread.joinable()) return;
  std::unique_lock lock(_state->mutex);
  if (_state->ended) {
    lock.unlock();
    _thread.join();
  } else {
    _thread.detach();
  }
}

void ServerThread::start() {
  // Captures the shared state and not this, so the thread can go on after the object is gone.
  _thread = std::thread([state = _state] { run(state); });
  if (int const error = ::pthread_setname_np(_thread.native_handle(), SERVER_THREAD_NAME); error != 0) {
    service::logger(service::DESKTOP_LOGGER)->warn("A thread do servidor ficou sem nome: {}", std::strerror(error));
  }
}

void ServerThread::run(std::shared_ptr<State> state) {
  auto const log = service::logger(service::DESKTOP_LOGGER);
  std::optional<std::string> trace;
  bool port_taken = false;
  try {
    state->service->start();
    state->io.run();
  } catch (boost::system::system_error const& error) {
    log->error("Servidor encerrado por erro: {}", trace_of(error));
    // A port held by another program is told by the readiness wait, which names the port.
    port_taken = error.code() == net::error::address_in_use;
    if (!port_taken) trace = trace_of(error);
  } catch (std::exception const& error) {
    log->error("Servidor encerrado por erro: {}", trace_of(error));
    trace = trace_of(error);
  }
  std::lock_guard lock(state->mutex);
  // The results and ended are set under one lock, so whoever sees ended also sees the final
  // port_taken and trace.
  if (trace && !state->error_trace) state->error_trace = std::move(trace);
  state->port_taken = port_taken;
  state->ended = true;
  state->ended_signal.notify_all();
}

// Only the first request posts a stop, and one made after the end does nothing. A request made
// before the thread runs the io_context stays queued until it does.
void ServerThread::request_stop() {
  {
    std::lock_guard lock(_state->mutex);
    if (_state->stop_requested || _state->ended) return;
    _state->stop_requested = true;
  }
  net::post(_state->io, [state = _state] {
    // Stops the io_context even when stop() threw, as other pending work would otherwise keep
    // run() from returning.
    net::co_spawn(state->io, state->service->stop(), [state](std::exception_ptr) { state->io.stop(); });
  });
}

bool ServerThread::wait(std::chrono::milliseconds limit) { return state_within(limit) != ServerState::running; }

ServerState ServerThread::state_within(std::chrono::milliseconds limit) {
  std::unique_lock lock(_state->mutex);
  // The predicate makes a wait begun after the end return at once, and ignores spurious wake-ups.
  if (!_state->ended_signal.wait_for(lock, limit, [this] { return _state->ended; })) return ServerState::running;
  return _state->port_taken ? ServerState::port_taken : ServerState::ended;
}

std::optional<std::string> ServerThread::error_trace() const {
  std::lock_guard lock(_state->mutex);
  return _state->error_trace;
}

}  // namespace qelvo::desktop
