// Syncs arriving together: 30 front-end sockets send `sync` at once to the service, whose
// console is a simulated 32-channel model on loopback. Reports the time until the last socket
// has its `state`, against one socket's sync alone in the same run (goal: at most 2 x).
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "service/app/service.hpp"
#include "sim_console.hpp"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int CROWD = 30;
constexpr char const* CONSOLE_HOST = "127.77.3.1";

// The service on its own event-loop thread, as in the real program, pointed at the simulator.
class ServiceThread {
 public:
  explicit ServiceThread(std::string const& console_host)
      : _directory(fs::temp_directory_path() / ("qelvo-sync-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(_directory);
    ::setenv("QELVO_MIXER_DATA_DIR", _directory.c_str(), 1);
    ::setenv("QELVO_MIXER_LOG_DIR", (_directory / "logs").c_str(), 1);
    ::setenv("QELVO_MIXER_HOST", console_host.c_str(), 1);
    ::unsetenv("KESTO_PIN");
    std::promise<std::uint16_t> bound;
    auto port = bound.get_future();
    _thread = std::thread([this, &bound] {
      qelvo::service::ServiceOptions options;
      options.listen_address = "127.0.0.1";
      options.port = 0;
      qelvo::service::Service service(_io.get_executor(), options);
      service.start();
      _service = &service;
      bound.set_value(service.port());
      _io.run();
    });
    _port = port.get();
  }

  // The loop runs until the stopped service has no work left, so no coroutine outlives it.
  ~ServiceThread() {
    net::post(_io, [this] { net::co_spawn(_io, _service->stop(), [this](std::exception_ptr) { _guard.reset(); }); });
    _thread.join();
    std::error_code ignored;
    fs::remove_all(_directory, ignored);
  }

  std::uint16_t port() const { return _port; }

 private:
  fs::path _directory;
  net::io_context _io{1};
  net::executor_work_guard<net::io_context::executor_type> _guard{_io.get_executor()};
  qelvo::service::Service* _service = nullptr;
  std::uint16_t _port = 0;
  std::thread _thread;
};

// One front-end socket, blocking: this side only measures.
class Socket {
 public:
  Socket(net::io_context& io, std::uint16_t port) : _ws(io) {
    tcp::endpoint const service(net::ip::make_address("127.0.0.1"), port);
    _ws.next_layer().connect(service);
    _ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
    _ws.text(true);
  }

  void send_sync() { _ws.write(net::buffer(std::string(R"({"type":"sync"})"))); }

  // Reads past meters and other broadcasts until the `state` answer.
  void wait_for_state() {
    for (;;) {
      _buffer.clear();
      _ws.read(_buffer);
      auto const text = beast::buffers_to_string(_buffer.data());
      if (text.starts_with(R"({"type":"state",)")) return;
      if (text.starts_with(R"({"type":"sync_retry")")) throw std::runtime_error("sync failed: " + text);
    }
  }

 private:
  websocket::stream<tcp::socket> _ws;
  beast::flat_buffer _buffer;
};

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void measure_sync_crowd(benchmark::State& state) {
  qelvo::console::sim::SimOptions sim_options;
  sim_options.model = "vantrel32";
  sim_options.host = CONSOLE_HOST;
  sim_options.record_traffic = false;
  qelvo::console::sim::SimConsole sim(sim_options);
  sim.start_in_thread();
  ServiceThread service(CONSOLE_HOST);

  net::io_context io;
  std::vector<std::unique_ptr<Socket>> sockets;
  for (int n = 0; n < CROWD; ++n) sockets.push_back(std::make_unique<Socket>(io, service.port()));
  sockets[0]->send_sync();  // connects the bridge: not part of either figure
  sockets[0]->wait_for_state();

  double alone_total = 0;
  double crowd_total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    sockets[0]->send_sync();
    sockets[0]->wait_for_state();
    double const alone = milliseconds_since(start);

    start = Clock::now();
    for (auto& socket : sockets) socket->send_sync();
    for (auto& socket : sockets) socket->wait_for_state();
    double const crowd = milliseconds_since(start);

    state.SetIterationTime(crowd / 1000.0);
    alone_total += alone;
    crowd_total += crowd;
  }
  auto const iterations = static_cast<double>(state.iterations());
  state.counters["alone_ms"] = alone_total / iterations;
  state.counters["crowd_ms"] = crowd_total / iterations;
  state.counters["ratio"] = crowd_total / alone_total;
}

void BM_sync_crowd(benchmark::State& state) {
  try {
    measure_sync_crowd(state);
  } catch (std::exception const& error) {
    state.SkipWithError(error.what());
  }
}

BENCHMARK(BM_sync_crowd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
