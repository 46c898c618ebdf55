// qelvo-slow-load: /api/health while thousands of connections dribble request headers.
// Runs the service in a child process of its own (loopback only, no console behind it). The slow
// peers connect from their own loopback addresses, send a request header one byte every few
// seconds and open a new connection as soon as one is closed or refused, so the service always
// faces --connections of them. A probe from 127.0.0.1, in a process of its own, asks /api/health
// ten times a second on a new connection each time and reports how long the answers took.
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "load_support.hpp"
#include "service/app/service.hpp"

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
using namespace qelvo::load;
using namespace std::chrono_literals;
using namespace net::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using tcp = net::ip::tcp;

constexpr std::string_view USAGE =
    "Usage: qelvo-slow-load [options]\n"
    "  --connections <n>      slow connections kept up (default 10000)\n"
    "  --peers <n>            loopback addresses they come from, 127.0.1.1 on (default 4)\n"
    "  --seconds <n>          how long to measure once they are up (default 30)\n"
    "  --byte-every <ms>      pause between two bytes of a slow header (default 2000)\n"
    "  --max-connections <n>  the service's cap of open connections (default: its own)\n"
    "  --per-peer <n>         the service's cap per peer address (default: its own)\n";

struct Options {
  long connections = 10'000;
  long peers = 4;
  long seconds = 30;
  long byte_every_ms = 2000;
  long max_connections = 0;
  long per_peer = 0;
};

bool parse_long(std::string_view text, long& out) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out >= 0;
}

// As many descriptors as the hard limit allows: the slow peers hold one each.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

[[noreturn]] void serve(std::uint16_t port, Options const& options) {
  net::io_context io(1);
  qelvo::service::ServiceOptions service_options;
  service_options.listen_address = "127.0.0.1";
  service_options.port = port;
  if (options.max_connections > 0) service_options.http_limits.max_connections = static_cast<std::size_t>(options.max_connections);
  if (options.per_peer > 0) service_options.http_limits.max_connections_per_peer = static_cast<std::size_t>(options.per_peer);
  qelvo::service::Service service(io.get_executor(), service_options);
  service.start();
  net::signal_set signals(io, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) {
    net::co_spawn(io, service.stop(), [&](std::exception_ptr) { io.stop(); });
  });
  io.run();
  std::_Exit(0);
}

struct Tally {
  long open = 0;          // connected now, not yet closed by the service
  long opened = 0;        // connections made
  long closed = 0;        // closed or refused by the service
  long failed = 0;        // could not connect
};

net::awaitable<void> sleep(Clock::duration span) {
  net::steady_timer timer(co_await net::this_coro::executor, span);
  co_await timer.async_wait(net::as_tuple(net::use_awaitable));
}

// Ends when the service closes the connection (after a refusal, a 503 or its header deadline).
net::awaitable<void> watch(tcp::socket& socket) {
  char byte;
  for (;;) {
    auto [error, count] = co_await socket.async_read_some(net::buffer(&byte, 1), net::as_tuple(net::use_awaitable));
    if (error) co_return;
  }
}

net::awaitable<void> dribble(tcp::socket& socket, Clock::duration every) {
  static constexpr std::string_view HEADER = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  for (std::size_t at = 0;; ++at) {
    char const byte = at < HEADER.size() ? HEADER[at] : 'a';  // never the blank line that ends it
    auto [error, count] = co_await net::async_write(socket, net::buffer(&byte, 1), net::as_tuple(net::use_awaitable));
    if (error) co_return;
    co_await sleep(every);
  }
}

net::awaitable<void> slow_peer(tcp::endpoint service, net::ip::address source, Clock::duration every, Tally& tally) {
  auto const executor = co_await net::this_coro::executor;
  for (;;) {
    tcp::socket socket(executor);
    boost::system::error_code error;
    socket.open(tcp::v4(), error);
    if (!error) socket.bind({source, 0}, error);
    if (!error) std::tie(error) = co_await socket.async_connect(service, net::as_tuple(net::use_awaitable));
    if (error) {
      ++tally.failed;
      co_await sleep(200ms);
      continue;
    }
    ++tally.opened;
    ++tally.open;
    co_await (watch(socket) || dribble(socket, every));
    --tally.open;
    ++tally.closed;
    co_await sleep(100ms);  // then straight back, as a peer that wants to hold its places would
  }
}

struct Probe {
  std::vector<double> latencies_ms;
  long failures = 0;
};

net::awaitable<void> probe(tcp::endpoint service, Probe& result, Clock::time_point const* start) {
  auto const executor = co_await net::this_coro::executor;
  for (;;) {
    co_await sleep(100ms);
    auto const began = Clock::now();
    bool ok = false;
    {
      beast::tcp_stream stream(executor);
      stream.expires_after(2s);
      auto [connect_error] = co_await stream.async_connect(service, net::as_tuple(net::use_awaitable));
      if (!connect_error) {
        beast::http::request<beast::http::empty_body> request{beast::http::verb::get, "/api/health", 11};
        request.set(beast::http::field::host, "127.0.0.1");
        request.keep_alive(false);
        auto [write_error, written] = co_await beast::http::async_write(stream, request, net::as_tuple(net::use_awaitable));
        beast::flat_buffer buffer;
        beast::http::response<beast::http::string_body> response;
        auto [read_error, read] = co_await beast::http::async_read(stream, buffer, response, net::as_tuple(net::use_awaitable));
        ok = !write_error && !read_error && response.result_int() == 200;
      }
    }
    if (began < *start) continue;
    if (ok) {
      result.latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    } else {
      ++result.failures;
    }
  }
}

// The probe in a process of its own, so that its answers are not timed by the slow peers' event
// loop: it probes from `warm_up` on for `span` and writes each latency (ms, or -1 for a failure)
// to `file`, one a line.
pid_t spawn_probe(tcp::endpoint service, Clock::duration warm_up, Clock::duration span, fs::path const& file) {
  pid_t const pid = ::fork();
  if (pid != 0) return pid;
  net::io_context io(1);
  Probe result;
  Clock::time_point const start = Clock::now() + warm_up;
  net::co_spawn(io, probe(service, result, &start), net::detached);
  io.run_until(start + span);
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out != nullptr) {
    for (double latency : result.latencies_ms) std::fprintf(out, "%.3f\n", latency);
    for (long i = 0; i < result.failures; ++i) std::fprintf(out, "-1\n");
    std::fclose(out);
  }
  std::_Exit(0);
}

Probe read_probe(fs::path const& file) {
  Probe result;
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return result;
  double latency = 0;
  while (std::fscanf(in, "%lf", &latency) == 1) {
    if (latency < 0) ++result.failures;
    else result.latencies_ms.push_back(latency);
  }
  std::fclose(in);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    std::string_view const arg = argv[at];
    auto value = [&]() -> std::string_view { return at + 1 < argc ? argv[++at] : ""; };
    bool ok = true;
    if (arg == "--connections") ok = parse_long(value(), options.connections);
    else if (arg == "--peers") ok = parse_long(value(), options.peers);
    else if (arg == "--seconds") ok = parse_long(value(), options.seconds);
    else if (arg == "--byte-every") ok = parse_long(value(), options.byte_every_ms);
    else if (arg == "--max-connections") ok = parse_long(value(), options.max_connections);
    else if (arg == "--per-peer") ok = parse_long(value(), options.per_peer);
    else ok = false;
    if (!ok || options.seconds == 0 || options.peers == 0 || options.peers > 250) {
      std::cerr << USAGE;
      return 2;
    }
  }
  raise_descriptor_limit();

  auto const data = fs::temp_directory_path() / ("qelvo-slow-load-" + std::to_string(::getpid()));
  fs::create_directories(data);
  auto const port = free_port();
  ::setenv("QELVO_MIXER_HOST", "127.0.0.1", 1);  // nothing is asked of a console here
  ::setenv("QELVO_MIXER_DATA_DIR", data.c_str(), 1);
  ::setenv("QELVO_MIXER_LOG_DIR", data.c_str(), 1);
  ::unsetenv("KESTO_PIN");
  pid_t const pid = ::fork();
  if (pid < 0) {
    std::cerr << "cannot fork the service\n";
    return 1;
  }
  if (pid == 0) serve(port, options);

  if (!wait_healthy(port)) {
    std::cerr << "the service did not answer /api/health\n";
    kill(pid, SIGTERM);
    return 1;
  }

  tcp::endpoint const service(net::ip::make_address("127.0.0.1"), port);
  auto const probe_file = data / "probe.txt";
  pid_t const probe_pid = spawn_probe(service, 10s, std::chrono::seconds(options.seconds), probe_file);
  if (probe_pid < 0) {
    std::cerr << "cannot fork the probe\n";
    kill(pid, SIGTERM);
    return 1;
  }

  net::io_context io(1);
  Tally tally;
  for (long peer = 0; peer < options.connections; ++peer) {
    auto const source = net::ip::make_address_v4("127.0.1." + std::to_string(1 + peer % options.peers));
    net::co_spawn(io, slow_peer(service, source, std::chrono::milliseconds(options.byte_every_ms), tally), net::detached);
  }

  io.run_for(10s);  // let the connections come up and the first header deadlines pass
  auto const start = Clock::now();
  double const cpu_before = cpu_seconds(pid);
  long open_min = tally.open, open_max = tally.open;
  long const opened_before = tally.opened;
  auto const end = start + std::chrono::seconds(options.seconds);
  while (Clock::now() < end) {
    io.run_for(250ms);
    open_min = std::min(open_min, tally.open);
    open_max = std::max(open_max, tally.open);
  }
  auto const wall = std::chrono::duration<double>(Clock::now() - start).count();
  double const cpu = cpu_seconds(pid) - cpu_before;
  double const rss = peak_rss_mib(pid);
  long const opened = tally.opened - opened_before;

  waitpid(probe_pid, nullptr, 0);
  auto const result = read_probe(probe_file);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(data);

  auto latencies = result.latencies_ms;
  double const worst = latencies.empty() ? 0 : *std::ranges::max_element(latencies);
  std::printf("slow peers            %ld from %ld addresses, a byte every %ld ms\n", options.connections,
              options.peers, options.byte_every_ms);
  std::printf("open at a time        %ld to %ld (connections made meanwhile: %ld, failed connects: %ld)\n",
              open_min, open_max, opened, tally.failed);
  std::printf("measured              %.1f s\n", wall);
  std::printf("/api/health           %zu answers, median %.2f ms, p99 %.2f ms, max %.2f ms, %ld failed\n",
              result.latencies_ms.size(), percentile(latencies, 0.5), percentile(latencies, 0.99), worst,
              result.failures);
  std::printf("service CPU           %.1f %% of one core, peak RSS %.1f MiB\n", 100.0 * cpu / wall, rss);
  return 0;
}
