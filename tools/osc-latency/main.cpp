// qelvo-osc-latency: how long an OSC fader message takes from a cue program to the console.
// `/ch/1/fader ,f <dB>` datagrams go to the service's OSC port (the service in a child process of its
// own) and each is timed until its write frame arrives at the simulated console (in this process),
// first alone, then with 200 WebSockets receiving the 20 Hz meters beside it. The floor is a bare
// loopback UDP round trip to an echoing peer in another process, paced the same way: cue program ->
// service -> console is two hops, like a datagram to the echo peer and back.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "console/parameters/block_offsets.hpp"
#include "console/protocol/commands.hpp"
#include "load_support.hpp"
#include "service/app/service.hpp"
#include "service/osc/osc_packet.hpp"
#include "sim_console.hpp"

namespace {

namespace net = boost::asio;
namespace fs = std::filesystem;
using udp = net::ip::udp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace qelvo::load;

constexpr std::string_view USAGE =
    "Usage: qelvo-osc-latency [options]\n"
    "  --moves <n>        fader messages per measurement (default 2000)\n"
    "  --rate <n>         messages per second (default 50)\n"
    "  --clients <n>      WebSockets receiving meters in the loaded measurement (default 200)\n"
    "  --console-host <a> loopback address for the simulated console (default 127.77.0.5)\n";

// The raw value of move `i`: -90.0 to -0.1 dB; consecutive moves always differ.
std::int64_t raw_of(long i) { return 300 + i % 900; }
float db_of(long i) { return static_cast<float>(raw_of(i)) / 10.0f - 120.0f; }

net::awaitable<void> echo_server(std::uint16_t port) {
  udp::socket socket(co_await net::this_coro::executor, {net::ip::make_address("127.0.0.1"), port});
  std::array<char, 2048> buffer{};
  for (;;) {
    udp::endpoint from;
    auto const size = co_await socket.async_receive_from(net::buffer(buffer), from, net::use_awaitable);
    co_await socket.async_send_to(net::buffer(buffer.data(), size), from, net::use_awaitable);
  }
}

// WebSockets that only read what the service sends (the meters), on a thread that runs only when a
// CPU is free: phones, which take no CPU from the service or the console.
class MeterReaders {
 public:
  void connect(std::uint16_t port, long count) {
    auto opened = net::co_spawn(
        _io,
        [this, port, count]() -> net::awaitable<void> {
          for (long i = 0; i < count; ++i) {
            _sockets.push_back(co_await open_socket(port, "/ws"));
            net::co_spawn(_io, drain(*_sockets.back()), net::detached);
          }
        },
        net::use_future);
    _thread = std::thread([this] {
      run_when_idle();
      _io.run();
    });
    opened.get();
  }
  ~MeterReaders() {
    if (!_thread.joinable()) return;
    net::post(_io, [this] {
      for (auto& socket : _sockets) boost::beast::get_lowest_layer(*socket).close();
    });
    _thread.join();
  }

 private:
  static net::awaitable<void> drain(WebSocket& ws) {
    boost::beast::flat_buffer buffer;
    for (;;) {
      auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
      if (error) co_return;
      buffer.consume(size);
    }
  }
  net::io_context _io{1};
  std::vector<std::unique_ptr<WebSocket>> _sockets;
  std::thread _thread;
};

struct Series {
  std::vector<double> micros;
  long missing = 0;
};

// Sends `moves` datagrams at `period`, each a fader message from `first` on; the send times.
net::awaitable<std::vector<Clock::time_point>> send_moves(udp::socket& socket, udp::endpoint to, long first, long moves,
                                                           Clock::duration period) {
  std::vector<Clock::time_point> sent;
  net::steady_timer pace(co_await net::this_coro::executor);
  auto next = Clock::now();
  for (long i = first; i < first + moves; ++i) {
    next += period;
    pace.expires_at(next);
    co_await pace.async_wait(net::use_awaitable);
    auto const datagram = qelvo::service::encode_osc_message({"/ch/1/fader", {db_of(i)}});
    sent.push_back(Clock::now());
    co_await socket.async_send_to(net::buffer(datagram), to, net::use_awaitable);
  }
  co_return sent;
}

// Arrival of each move's write frame at the console, matched in order by its raw value.
Series arrivals(qelvo::console::sim::SimConsole const& sim, int fader_word, long first,
                std::vector<Clock::time_point> const& sent) {
  Series series;
  std::size_t next = 0;
  for (auto const& entry : sim.traffic()) {
    if (entry.bytes.size() < 3 || entry.bytes[2] != qelvo::console::command::WRITE) continue;
    for (auto const& [word, value] : qelvo::console::parse_write_values(std::span<const std::uint8_t>(entry.bytes))) {
      if (word != fader_word || next == sent.size()) continue;
      // A move the service replaced with a later one before it was sent counts as missing.
      while (next < sent.size() && value != raw_of(first + static_cast<long>(next))) {
        ++series.missing;
        ++next;
      }
      if (next == sent.size()) break;
      series.micros.push_back(std::chrono::duration<double, std::micro>(entry.at - sent[next]).count());
      ++next;
    }
  }
  series.missing += static_cast<long>(sent.size() - next);
  return series;
}

net::awaitable<Series> echo_trips(udp::socket& socket, udp::endpoint to, long count, Clock::duration period) {
  Series series;
  net::steady_timer pace(co_await net::this_coro::executor);
  auto const datagram = qelvo::service::encode_osc_message({"/ch/1/fader", {db_of(0)}});
  std::array<char, 2048> buffer{};
  auto next = Clock::now();
  for (long i = 0; i < count; ++i) {
    next += period;
    pace.expires_at(next);
    co_await pace.async_wait(net::use_awaitable);
    auto const start = Clock::now();
    co_await socket.async_send_to(net::buffer(datagram), to, net::use_awaitable);
    udp::endpoint from;
    co_await socket.async_receive_from(net::buffer(buffer), from, net::use_awaitable);
    series.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  co_return series;
}

void report(char const* name, Series& series) {
  std::printf("%-46s p50 %7.1f us   p99 %7.1f us   (%zu samples, %ld missing)\n", name, percentile(series.micros, 0.5),
              percentile(series.micros, 0.99), series.micros.size(), series.missing);
}

}  // namespace

int main(int argc, char** argv) {
  long moves = 2000, rate = 50, clients = 200;
  std::string console_host = "127.77.0.5";
  bool const read = read_arguments(argc, argv, [&](std::string_view name, auto value) {
    if (name == "--moves") return parse_count(value(), moves, 1);
    if (name == "--rate") return parse_count(value(), rate, 1);
    if (name == "--clients") return parse_count(value(), clients, 0);
    if (name == "--console-host") return !(console_host = std::string(value())).empty();
    return false;
  });
  if (!read) {
    std::cerr << USAGE;
    return 2;
  }

  auto const data = fs::temp_directory_path() / ("qelvo-osc-latency-" + std::to_string(::getpid()));
  fs::create_directories(data);
  auto const service_port = free_port();
  auto const osc_port = free_port();
  auto const echo_port = free_port();
  ::setenv("QELVO_MIXER_HOST", console_host.c_str(), 1);
  ::setenv("QELVO_MIXER_DATA_DIR", data.c_str(), 1);
  ::setenv("QELVO_MIXER_LOG_DIR", data.c_str(), 1);
  ::setenv("QELVO_MIXER_OSC_PORT", std::to_string(osc_port).c_str(), 1);
  ::unsetenv("KESTO_PIN");

  pid_t const echo = run_child([echo_port](net::io_context& io) { net::co_spawn(io, echo_server(echo_port), net::detached); });
  std::unique_ptr<qelvo::service::Service> service;
  pid_t const server = run_child([&](net::io_context& io) {
    qelvo::service::ServiceOptions service_options;
    service_options.listen_address = "127.0.0.1";
    service_options.port = service_port;
    service = std::make_unique<qelvo::service::Service>(io.get_executor(), service_options);
    service->start();
  });

  qelvo::console::sim::SimOptions sim_options;
  sim_options.host = console_host;
  qelvo::console::sim::SimConsole sim(sim_options);
  sim.start_in_thread();
  int const fader_word = sim.model().input_processing_base(sim.model().channel_numbers().front()) +
                         sim.model().input_processing_offset(qelvo::console::InputOffset::FADER);
  auto const stop_children = [&] {
    kill(server, SIGTERM);
    kill(echo, SIGTERM);
    waitpid(server, nullptr, 0);
    waitpid(echo, nullptr, 0);
    sim.stop();
    fs::remove_all(data);
  };
  if (!wait_healthy(service_port)) {
    std::cerr << "the service did not answer /api/health\n";
    stop_children();
    return 1;
  }

  net::io_context io(1);
  Clock::duration const period = std::chrono::microseconds(1'000'000 / rate);
  int status = 0;
  net::co_spawn(
      io,
      [&]() -> net::awaitable<void> {
        auto const loopback = net::ip::make_address("127.0.0.1");
        udp::socket cue(io, {loopback, 0});
        udp::endpoint const door(loopback, osc_port);
        // The acks are read and dropped, as a cue program that ignores them would.
        net::co_spawn(io, [&]() -> net::awaitable<void> {
          std::array<char, 2048> buffer{};
          udp::endpoint from;
          for (;;) co_await cue.async_receive_from(net::buffer(buffer), from, net::use_awaitable);
        }, net::detached);
        net::steady_timer settle(io);
        // The console link is up once the first move got through.
        co_await send_moves(cue, door, 0, 10, 50ms);
        settle.expires_after(500ms);
        co_await settle.async_wait(net::use_awaitable);

        sim.clear_traffic();
        auto const quiet = co_await send_moves(cue, door, 10, moves, period);
        settle.expires_after(500ms);
        co_await settle.async_wait(net::use_awaitable);
        auto quiet_series = arrivals(sim, fader_word, 10, quiet);

        udp::socket echo_socket(io, {loopback, 0});
        udp::endpoint const echo_peer(loopback, echo_port);
        auto quiet_floor = co_await echo_trips(echo_socket, echo_peer, moves, period);

        Series loaded_series, loaded_floor;
        {
          MeterReaders readers;
          readers.connect(service_port, clients);
          settle.expires_after(1s);
          co_await settle.async_wait(net::use_awaitable);
          sim.clear_traffic();
          auto const loaded = co_await send_moves(cue, door, 10 + moves, moves, period);
          settle.expires_after(500ms);
          co_await settle.async_wait(net::use_awaitable);
          loaded_series = arrivals(sim, fader_word, 10 + moves, loaded);
          loaded_floor = co_await echo_trips(echo_socket, echo_peer, moves, period);
        }

        std::printf("OSC fader messages per measurement %ld, at %ld per second; %ld meter sockets in the loaded one\n",
                    moves, rate, clients);
        report("OSC message -> console frame, quiet", quiet_series);
        report("floor: UDP echo round trip, quiet", quiet_floor);
        report("OSC message -> console frame, meter load", loaded_series);
        report("floor: UDP echo round trip, meter load", loaded_floor);
        std::printf("ratios: quiet p50 %.2f x, p99 %.2f x; meter load p50 %.2f x, p99 %.2f x\n",
                    percentile(quiet_series.micros, 0.5) / percentile(quiet_floor.micros, 0.5),
                    percentile(quiet_series.micros, 0.99) / percentile(quiet_floor.micros, 0.99),
                    percentile(loaded_series.micros, 0.5) / percentile(loaded_floor.micros, 0.5),
                    percentile(loaded_series.micros, 0.99) / percentile(loaded_floor.micros, 0.99));
        if (quiet_series.missing != 0 || loaded_series.missing != 0) status = 1;
        cue.close();
      },
      [&](std::exception_ptr failure) {
        note_failure(failure, status);
        io.stop();
      });
  io.run();
  stop_children();
  return status;
}
