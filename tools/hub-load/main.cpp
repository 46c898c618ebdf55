// qelvo-hub-load: many front-end sockets against the service, with the console simulator behind
// it. Runs the service in a child process of its own (listening on loopback only) so that its CPU
// time and peak RSS can be read apart, the simulator and the sockets in this process; changes
// the console now and then, and reports the service's CPU share and peak RSS, the meter interval
// seen by the sockets, and the sockets it dropped.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/parameters/state_parameters.hpp"
#include "service/app/service.hpp"
#include "load_support.hpp"
#include "sim_console.hpp"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace qelvo::load;

constexpr std::string_view USAGE =
    "Usage: qelvo-hub-load [options]\n"
    "  --seconds <n>     how long to measure once every socket is open (default 60)\n"
    "  --clients <n>     sockets to open (default 200)\n"
    "  --model <name>    simulated console model (default vantrel16)\n"
    "  --changes <n>     console changes per second, each a state update (default 2)\n"
    "  --patches         each socket syncs asking for state patches (default: whole updates)\n"
    "  --console-host <a> loopback address for the simulated console (default 127.77.0.1)\n"
    "  --writes-per-turn <n> socket writes a broadcast starts per loop turn (default: the service's)\n";

struct Options {
  long seconds = 60;
  long clients = 200;
  std::string model = "vantrel16";
  long changes = 2;
  bool patches = false;
  std::string console_host = "127.77.0.1";
  long writes_per_turn = 0;  // 0: the service's default
};

bool parse_long(std::string_view text, long& out) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out >= 0;
}

// The child: the service on 127.0.0.1:<port> until SIGTERM.
[[noreturn]] void serve(std::uint16_t port, long writes_per_turn) {
  net::io_context io(1);
  qelvo::service::ServiceOptions options;
  options.listen_address = "127.0.0.1";
  options.port = port;
  if (writes_per_turn > 0) options.hub_timing.writes_per_turn = static_cast<std::size_t>(writes_per_turn);
  qelvo::service::Service service(io.get_executor(), options);
  service.start();
  net::signal_set signals(io, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) {
    net::co_spawn(io, service.stop(), [&](std::exception_ptr) { io.stop(); });
  });
  io.run();
  std::_Exit(0);
}

// What one socket saw.
struct Tally {
  std::vector<double> meter_intervals_ms;
  Clock::time_point last_meter{};
  long state_updates = 0;
  long state_patches = 0;
  std::uint64_t state_bytes = 0;  // of the changes (updates and patches) seen while measuring
  bool dropped = false;
  bool open = false;
};

// Meter intervals count from *start on (time_point::max() until the measurement begins).
net::awaitable<void> run_socket(std::uint16_t port, bool patches, Tally& tally, Clock::time_point const* start) {
  websocket::stream<beast::tcp_stream> ws(co_await net::this_coro::executor);
  auto& stream = beast::get_lowest_layer(ws);
  co_await stream.async_connect({net::ip::make_address("127.0.0.1"), port}, net::use_awaitable);
  co_await ws.async_handshake("127.0.0.1:" + std::to_string(port), "/ws", net::use_awaitable);
  if (patches) co_await ws.async_write(net::buffer(std::string_view(R"({"type":"sync","patches":true})")), net::use_awaitable);
  tally.open = true;
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) {
      tally.dropped = true;
      tally.open = false;
      co_return;
    }
    auto const now = Clock::now();
    std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
    if (text.starts_with(R"({"type":"meters")")) {
      if (tally.last_meter != Clock::time_point{} && now >= *start) {
        tally.meter_intervals_ms.push_back(std::chrono::duration<double, std::milli>(now - tally.last_meter).count());
      }
      tally.last_meter = now;
    } else if (text.starts_with(R"({"type":"state_update")")) {
      ++tally.state_updates;
      if (now >= *start) tally.state_bytes += size;
    } else if (text.starts_with(R"({"type":"state_patch")")) {
      ++tally.state_patches;
      if (now >= *start) tally.state_bytes += size;
    }
    buffer.consume(size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    std::string_view const arg = argv[at];
    auto value = [&]() -> std::string_view { return at + 1 < argc ? argv[++at] : ""; };
    bool ok = true;
    if (arg == "--seconds") ok = parse_long(value(), options.seconds);
    else if (arg == "--clients") ok = parse_long(value(), options.clients);
    else if (arg == "--changes") ok = parse_long(value(), options.changes);
    else if (arg == "--patches") options.patches = true;
    else if (arg == "--model") options.model = value();
    else if (arg == "--console-host") options.console_host = value();
    else if (arg == "--writes-per-turn") ok = parse_long(value(), options.writes_per_turn);
    else ok = false;
    if (!ok || options.seconds == 0 || options.clients == 0) {
      std::cerr << USAGE;
      return 2;
    }
  }

  auto const data = fs::temp_directory_path() / ("qelvo-hub-load-" + std::to_string(::getpid()));
  fs::create_directories(data);
  auto const port = free_port();
  // Settled before the fork: the child reads them when the service loads its configuration.
  ::setenv("QELVO_MIXER_HOST", options.console_host.c_str(), 1);
  ::setenv("QELVO_MIXER_DATA_DIR", data.c_str(), 1);
  ::setenv("QELVO_MIXER_LOG_DIR", data.c_str(), 1);
  ::unsetenv("KESTO_PIN");
  pid_t const pid = ::fork();
  if (pid < 0) {
    std::cerr << "cannot fork the service\n";
    return 1;
  }
  if (pid == 0) serve(port, options.writes_per_turn);

  // The service dials port 8088, so the simulator takes a loopback address of its own.
  qelvo::console::sim::SimOptions sim_options;
  sim_options.model = options.model;
  sim_options.host = options.console_host;
  sim_options.record_traffic = false;
  qelvo::console::sim::SimConsole sim(sim_options);
  sim.start_in_thread();

  if (!wait_healthy(port)) {
    std::cerr << "the service did not answer /api/health\n";
    kill(pid, SIGTERM);
    return 1;
  }

  net::io_context io(1);
  std::vector<Tally> tallies(static_cast<std::size_t>(options.clients));
  Clock::time_point start = Clock::time_point::max();
  for (auto& tally : tallies) {
    net::co_spawn(io, run_socket(port, options.patches, tally, &start), net::detached);
  }
  // Console changes that the state loop turns into state updates.
  auto const parameters = qelvo::console::state_parameters(sim.model());
  auto const changed = parameters.at(parameters.size() / 2);
  net::steady_timer changes(io);
  std::function<void()> change = [&] {
    if (options.changes == 0) return;
    sim.set_parameter(changed, static_cast<qelvo::console::ParameterValue>(sim.parameter(changed) ^ 1U));
    changes.expires_after(std::chrono::milliseconds(1000 / options.changes));
    changes.async_wait([&](boost::system::error_code error) {
      if (!error) change();
    });
  };

  // Open every socket, then measure.
  auto const open_by = Clock::now() + 20s;
  while (Clock::now() < open_by &&
         std::ranges::count_if(tallies, [](Tally const& tally) { return tally.open; }) < options.clients) {
    io.run_for(50ms);
  }
  auto const opened = std::ranges::count_if(tallies, [](Tally const& tally) { return tally.open; });
  io.run_for(1s);  // let the first full read and the first meters settle
  change();
  start = Clock::now();
  double const cpu_before = cpu_seconds(pid);
  io.run_for(std::chrono::seconds(options.seconds));
  auto const wall = std::chrono::duration<double>(Clock::now() - start).count();
  double const cpu = cpu_seconds(pid) - cpu_before;
  double const rss = peak_rss_mib(pid);
  changes.cancel();

  std::vector<double> intervals;
  long dropped = 0, updates = 0, patches = 0;
  std::uint64_t state_bytes = 0;
  for (auto const& tally : tallies) {
    intervals.insert(intervals.end(), tally.meter_intervals_ms.begin(), tally.meter_intervals_ms.end());
    dropped += tally.dropped ? 1 : 0;
    updates += tally.state_updates;
    patches += tally.state_patches;
    state_bytes += tally.state_bytes;
  }
  double const median = percentile(intervals, 0.5);
  double const p99 = percentile(intervals, 0.99);

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  sim.stop();
  fs::remove_all(data);

  std::printf("sockets opened       %ld of %ld\n", static_cast<long>(opened), options.clients);
  std::printf("measured             %.1f s\n", wall);
  std::printf("service CPU          %.2f %% of one core\n", 100.0 * cpu / wall);
  std::printf("service peak RSS     %.1f MiB\n", rss);
  std::printf("meter interval       median %.1f ms, p99 %.1f ms (%zu intervals)\n", median, p99, intervals.size());
  std::printf("state updates seen   %ld, patches %ld\n", updates, patches);
  std::printf("state traffic        %.2f KB/s per socket\n",
              static_cast<double>(state_bytes) / 1000.0 / wall / static_cast<double>(std::max(opened, 1L)));
  std::printf("sockets dropped      %ld\n", dropped);
  return 0;
}
