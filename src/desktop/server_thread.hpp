#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "desktop/readiness.hpp"
#include "service/app/service.hpp"

namespace qelvo::desktop {

// The control service on a thread of its own (named SERVER_THREAD_NAME). The service is made (and its
// configuration read) on the calling thread; the thread binds and serves until asked to stop.
class ServerThread {
 public:
  explicit ServerThread(service::ServiceOptions options);
  ServerThread(ServerThread const&) = delete;
  ServerThread& operator=(ServerThread const&) = delete;
  // Joins the thread when it has ended; otherwise leaves it running on its own state, as the
  // process is ending regardless.
  ~ServerThread();

  void start();
  // From any thread, any number of times.
  void request_stop();
  // True when the thread ended within `limit`.
  bool wait(std::chrono::milliseconds limit);
  // Waits like `wait`, and tells whether the server ended because its port was taken.
  ServerState state_within(std::chrono::milliseconds limit);
  // The trace of the error that ended the server, when one did.
  std::optional<std::string> error_trace() const;

 private:
  // Shared with the thread, so that a thread left behind never outlives what it uses.
  struct State {
    boost::asio::io_context io{1};
    std::unique_ptr<service::Service> service;
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    bool stop_requested = false;
    bool port_taken = false;
    std::optional<std::string> error_trace;
  };
  static void run(std::shared_ptr<State> state);

  std::shared_ptr<State> _state = std::make_shared<State>();
  std::thread _thread;
};

}  // namespace qelvo::desktop
