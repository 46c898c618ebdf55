// qelvo-service-figures --port P [--runs R] [--syncs N] -- <program> [arguments]
// Starts the service program R times (the environment passes through: console address, data
// directory, port), and for each start reports the time from the start to the first good
// /api/health, then N times the time from a fresh control socket's `sync` to its `state`.
// Any program that serves the API will do, the Windows one under Wine (scripts/wine-run.sh) too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto START_LIMIT = std::chrono::seconds(60);
constexpr auto POLL_PAUSE = std::chrono::milliseconds(1);

tcp::endpoint service_at(std::uint16_t port) { return {net::ip::make_address("127.0.0.1"), port}; }

bool health_answers(net::io_context& io, std::uint16_t port) {
  try {
    tcp::socket socket(io);
    socket.connect(service_at(port));
    http::request<http::empty_body> request(http::verb::get, "/api/health", 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response.result() == http::status::ok;
  } catch (std::exception const&) {
    return false;  // not listening yet
  }
}

double sync_to_state(net::io_context& io, std::uint16_t port) {
  websocket::stream<tcp::socket> socket(io);
  socket.next_layer().connect(service_at(port));
  socket.handshake("127.0.0.1", "/ws");
  auto const start = Clock::now();
  socket.write(net::buffer(std::string(R"({"type":"sync"})")));
  for (;;) {
    beast::flat_buffer buffer;
    socket.read(buffer);
    auto const message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (message.is_object() && message.value("type", "") == "state") break;
    if (message.is_object() && message.value("type", "") == "sync_retry") {
      throw std::runtime_error("the service could not read the console: " + message.dump());
    }
  }
  Millis const took = Clock::now() - start;
  socket.close(websocket::close_code::normal);
  return took.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  int runs = 3, syncs = 5;
  int at = 1;
  for (; at < argc && std::string(argv[at]) != "--"; ++at) {
    std::string const option = argv[at];
    if (at + 1 >= argc) break;
    if (option == "--port") port = static_cast<std::uint16_t>(std::atoi(argv[++at]));
    else if (option == "--runs") runs = std::max(1, std::atoi(argv[++at]));
    else if (option == "--syncs") syncs = std::max(1, std::atoi(argv[++at]));
  }
  if (port == 0 || at + 1 >= argc) {
    std::fprintf(stderr, "usage: qelvo-service-figures --port P [--runs R] [--syncs N] -- <program> [arguments]\n");
    return 2;
  }
  char** const command = argv + at + 1;

  net::io_context io;
  std::vector<double> starts, first_syncs, later_syncs;
  for (int run = 0; run < runs; ++run) {
    if (health_answers(io, port)) {
      std::fprintf(stderr, "something already answers on port %u\n", port);
      return 1;
    }
    auto const start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) != 0) {
      std::perror("posix_spawnp");
      return 1;
    }
    std::optional<double> started;
    while (!started && Clock::now() - start < START_LIMIT) {
      if (health_answers(io, port)) started = Millis(Clock::now() - start).count();
      else std::this_thread::sleep_for(POLL_PAUSE);
    }
    int status = 0;
    if (!started) {
      std::fprintf(stderr, "no /api/health answer within %lld s\n", static_cast<long long>(START_LIMIT.count()));
      ::kill(child, SIGTERM);
      ::waitpid(child, &status, 0);
      return 1;
    }
    starts.push_back(*started);
    std::printf("run %d: cold start to /api/health %.1f ms; sync -> state", run + 1, *started);
    try {
      for (int sync = 0; sync < syncs; ++sync) {
        auto const took = sync_to_state(io, port);
        (sync == 0 ? first_syncs : later_syncs).push_back(took);
        std::printf(" %.1f", took);
      }
    } catch (std::exception const& error) {
      std::printf("\n%s\n", error.what());
      ::kill(child, SIGTERM);
      ::waitpid(child, &status, 0);
      return 1;
    }
    std::printf(" ms\n");
    std::fflush(stdout);
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
    // The port must be free before the next start is timed.
    while (health_answers(io, port)) std::this_thread::sleep_for(POLL_PAUSE);
  }
  std::printf("median of %d starts: cold start %.1f ms, first sync -> state %.1f ms", runs, median(starts),
              median(first_syncs));
  if (!later_syncs.empty()) std::printf(", later syncs %.1f ms", median(later_syncs));
  std::printf("\n");
  return 0;
}
