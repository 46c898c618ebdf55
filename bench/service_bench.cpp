// The service program over loopback: time from launch to the first good /api/health, and
// /api/health requests per second on one keep-alive connection.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// The server is looked up beside the benchmark's own executable, so the working directory does not
// matter but both programs must be in one directory.
fs::path server_program() { return fs::read_symlink("/proc/self/exe").parent_path() / "qelvo-mixer-server"; }

// Binding to port 0 makes the system choose a port. The acceptor closes on return, which releases
// the port for the server to bind.
std::uint16_t free_port() {
  net::io_context io;
  tcp::acceptor probe(io, {net::ip::make_address("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

// The program in its own process, with data and logs in a scratch directory.
class ServerProcess {
 public:
  explicit ServerProcess(std::uint16_t port) : _directory(fs::temp_directory_path() / ("qelvo-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(_directory);
    std::vector<std::string> settings{
        "QELVO_MIXER_PORT=" + std::to_string(port), "QELVO_MIXER_DATA_DIR=" + _directory.string(),
        "QELVO_MIXER_LOG_DIR=" + (_directory / "logs").string(), "QELVO_MIXER_HOST=127.0.0.1"};
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      // Inherited settings with this prefix are left out, so the caller's environment cannot
      // compete with the ones set above.
      if (!std::string_view(*entry).starts_with("QELVO_MIXER_")) environment.push_back(*entry);
    }
    // The array holds bare pointers into these strings. They are taken once settings is complete,
    // and settings must stay unchanged until posix_spawn has returned.
    for (auto& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's output is discarded so that it does not mix with the benchmark report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto const program = server_program().string();
    char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    // posix_spawn returns an error number directly, and 0 means the child was created.
    if (posix_spawn(&_pid, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServerProcess() {
    ::kill(_pid, SIGTERM);
    // Waiting reaps the child and makes sure it has exited before its data and log directory is
    // removed.
    int status = 0;
    ::waitpid(_pid, &status, 0);
    std::error_code ignored;
    // The overload with an error code reports a failed removal without throwing, as a destructor
    // must not throw.
    fs::remove_all(_directory, ignored);
  }

 private:
  fs::path _directory;
  pid_t _pid = -1;
};

// A blocking client that keeps its connection.
class HealthClient {
 public:
  // The calls on this socket are synchronous, so _io is never run.
  explicit HealthClient(std::uint16_t port) : _socket(_io), _port(port) {}

  bool try_connect() {
    boost::system::error_code error;
    _socket.connect({net::ip::make_address("127.0.0.1"), _port}, error);
    // A failed connect leaves the socket open, so a new one takes its place for the next attempt.
    // This also covers a connection whose health request failed: connecting again gives an error,
    // the socket is replaced, and the attempt after that starts afresh.
    if (error) _socket = tcp::socket(_io);
    return !error;
  }

  bool healthy() {
    http::request<http::empty_body> request{http::verb::get, "/api/health", 11};
    request.set(http::field::host, "127.0.0.1");
    request.keep_alive(true);
    boost::system::error_code error;
    http::write(_socket, request, error);
    if (error) return false;
    http::response<http::string_body> response;
    // A read may take in bytes past the end of the response, so the buffer belongs to the
    // connection and is kept between calls.
    http::read(_socket, _buffer, response, error);
    // The body must name the service as well, so a 200 from some other program on the port does
    // not count.
    return !error && response.result() == http::status::ok &&
           response.body().find("\"service\":\"qelvo-mixer\"") != std::string::npos;
  }

 private:
  net::io_context _io;
  tcp::socket _socket;
  boost::beast::flat_buffer _buffer;
  std::uint16_t _port;
};

void cold_start_to_first_health(benchmark::State& state) {
  for (auto _ : state) {
    auto const port = free_port();
    // The clock starts before the process is created, so the scratch directory, the environment
    // and the spawn are all part of the figure.
    auto const started = Clock::now();
    ServerProcess server(port);
    HealthClient client(port);
    // A health request is sent only once a connection succeeds. The 200 microsecond pause between
    // tries limits how finely the start time is resolved.
    while (!(client.try_connect() && client.healthy())) {
      if (Clock::now() - started > std::chrono::seconds(5)) {
        state.SkipWithError("the service did not answer within 5 s");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Manual time is given in seconds. It is set before server goes out of scope, so shutdown and
    // clean-up are not counted.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
  }
}
BENCHMARK(cold_start_to_first_health)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void health_requests_keep_alive(benchmark::State& state) {
  auto const port = free_port();
  ServerProcess server(port);
  HealthClient client(port);
  auto const deadline = Clock::now() + std::chrono::seconds(5);
  while (!(client.try_connect() && client.healthy())) {
    if (Clock::now() > deadline) {
      state.SkipWithError("the service did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Startup is over by now, and every timed request goes over the connection that the last
  // successful try opened.
  for (auto _ : state) {
    if (!client.healthy()) {
      state.SkipWithError("a request failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(health_requests_keep_alive)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace
