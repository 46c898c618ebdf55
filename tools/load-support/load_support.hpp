#pragma once
// Helpers shared by the load programs: the service's address, its health, a child's CPU time and
// peak RSS, a thread that yields every CPU, a child process with its own event loop, a client
// WebSocket, and percentiles.
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <charconv>
#include <string_view>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qelvo::load {

// CPU seconds of a process: the scheduler's own count of the time each of its threads ran, to
// the nanosecond. The user and system times of /proc/<pid>/stat are sampled at each clock tick,
// which blurs a process that runs in bursts shorter than a tick, as an event loop does.
inline double cpu_seconds(pid_t pid) {
  std::uint64_t nanoseconds = 0;
  std::error_code error;
  for (auto const& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ran = 0;
    if (in >> ran) nanoseconds += ran;
  }
  return static_cast<double>(nanoseconds) / 1e9;
}

// Peak resident set of a process, in MiB.
inline double peak_rss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Lets the calling thread run only on a CPU that nothing else wants: a thread that stands in for
// other devices (the front-ends' phones, a packet capture) must not hold a CPU that the service
// needs. A niced thread is not enough: the scheduler lets a running thread finish its time slice,
// some milliseconds, before a woken thread of any priority gets its CPU.
inline void run_when_idle() {
  sched_param const none{};
  ::sched_setscheduler(0, SCHED_IDLE, &none);  // 0: this thread alone
}

inline std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

inline bool healthy(std::uint16_t port) {
  try {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    boost::beast::http::request<boost::beast::http::empty_body> request{boost::beast::http::verb::get, "/api/health", 11};
    request.set(boost::beast::http::field::host, "127.0.0.1");
    boost::beast::http::write(stream, request);
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> response;
    boost::beast::http::read(stream, buffer, response);
    return response.result_int() == 200;
  } catch (std::exception const&) {
    return false;
  }
}

// Whether the service answers /api/health within `limit` (a service starting in a child process).
inline bool wait_healthy(std::uint16_t port, std::chrono::steady_clock::duration limit = std::chrono::seconds(12)) {
  for (auto const ready_by = std::chrono::steady_clock::now() + limit; !healthy(port);) {
    if (std::chrono::steady_clock::now() > ready_by) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// A child process running `body` on its own event loop until SIGTERM.
template <class Body>
pid_t run_child(Body body) {
  pid_t const pid = ::fork();
  if (pid != 0) return pid;
  boost::asio::io_context io(1);
  body(io);
  boost::asio::signal_set signals(io, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) { io.stop(); });
  io.run();
  std::_Exit(0);
}

// A WebSocket to the service on loopback, without Nagle's delay (a front-end's messages go out at once).
inline boost::asio::awaitable<std::unique_ptr<WebSocket>> open_socket(std::uint16_t port, std::string target) {
  namespace net = boost::asio;
  auto ws = std::make_unique<WebSocket>(co_await net::this_coro::executor);
  auto& stream = boost::beast::get_lowest_layer(*ws);
  co_await stream.async_connect({net::ip::make_address("127.0.0.1"), port}, net::use_awaitable);
  stream.socket().set_option(net::ip::tcp::no_delay(true));
  co_await ws->async_handshake("127.0.0.1:" + std::to_string(port), target, net::use_awaitable);
  co_return ws;
}

// A whole number of at least `minimum`, written as plain digits.
inline bool parse_count(std::string_view text, long& out, long minimum = 0) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out >= minimum;
}

// Walks the command line: `take(name, value)` for each argument, where value() takes the next one
// as that option's value; false as soon as take refuses one.
template <class Take>
bool read_arguments(int argc, char** argv, Take take) {
  for (int at = 1; at < argc; ++at) {
    auto value = [&]() -> std::string_view { return at + 1 < argc ? argv[++at] : ""; };
    if (!take(std::string_view(argv[at]), value)) return false;
  }
  return true;
}

// For a co_spawn's completion: a failure is printed and makes the run's status 1.
inline void note_failure(std::exception_ptr failure, int& status) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (std::exception const& error) {
    std::cerr << "failed: " << error.what() << "\n";
  }
  status = 1;
}

inline double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  auto const at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
  return values[at];
}

}  // namespace qelvo::load
