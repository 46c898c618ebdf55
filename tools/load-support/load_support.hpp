#pragma once
// Helpers shared by the load programs: the service's address, its health, a child's CPU time and
// peak RSS, a thread that yields every CPU, and percentiles.
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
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

inline double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  auto const at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
  return values[at];
}

}  // namespace qelvo::load
