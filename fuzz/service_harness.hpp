#pragma once
// The whole service on loopback for the fuzz targets: a data directory of its own, an access PIN,
// musician profiles, and console clients that always point at a loopback port where nothing
// listens, whatever address a request configures.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "async/clock.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "service/app/service.hpp"

namespace qelvo::fuzzing {

inline constexpr char const* ACCESS_PIN = "2468";
inline constexpr int NO_CONSOLE_PORT = 9;  // discard: nothing listens on loopback

inline constexpr char const* MUSICIANS_FILE = R"({"schema_version": 1, "profiles": [
  {"id": "ana", "name": "Ana", "auxiliary": 3, "sources": ["input:5", "digital:1"], "enabled": true, "pin": "1234"},
  {"id": "caio", "name": "Caio", "auxiliary": 2, "sources": ["input:2"], "enabled": true}
]})";

class ServiceHarness {
 public:
  ServiceHarness() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelvo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    _directory = pattern;
    std::ofstream(_directory / "musicians.json") << MUSICIANS_FILE;
    ::setenv("QELVO_MIXER_DATA_DIR", _directory.c_str(), 1);
    ::setenv("QELVO_MIXER_HOST", "127.0.0.1", 1);
    ::setenv("KESTO_PIN", ACCESS_PIN, 1);

    service::ServiceOptions options;
    options.listen_address = "127.0.0.1";
    options.port = 0;
    options.resource_dir = _directory;
    options.pin_hash_iterations = 1;
    options.pin_attempts.free_failures = 1 << 30;  // a lockout would hide the rest of the inputs
    auto executor = io.get_executor();
    options.mixer_factory = [executor](std::string const&) {
      console::ConsoleTiming timing;
      timing.response_timeout = std::chrono::milliseconds(200);
      timing.connection_timeout = std::chrono::milliseconds(200);
      return std::make_unique<console::ZuvennMixer>(executor, "127.0.0.1", NO_CONSOLE_PORT, timing);
    };
    service.emplace(io.get_executor(), options);
    service->start();
  }
  ~ServiceHarness() {
    run(service->stop());
    service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(_directory, ignored);
  }
  ServiceHarness(ServiceHarness const&) = delete;
  ServiceHarness& operator=(ServiceHarness const&) = delete;

  std::uint16_t port() const { return service->port(); }

  // Runs `task` to its end while the service keeps working; false when it overran `limit`.
  bool run(net::awaitable<void> task, Duration limit = std::chrono::seconds(5)) {
    auto done = std::make_shared<bool>(false);
    net::co_spawn(io, std::move(task), [done](std::exception_ptr) { *done = true; });
    auto const end = Clock::now() + limit;
    while (!*done && Clock::now() < end) {
      if (io.stopped()) io.restart();
      io.run_one_for(std::chrono::milliseconds(10));
    }
    return *done;
  }

  net::io_context io{1};
  std::optional<service::Service> service;

 private:
  std::filesystem::path _directory;
};

}  // namespace qelvo::fuzzing
