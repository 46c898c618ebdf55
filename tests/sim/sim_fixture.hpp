#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "console/protocol/frame.hpp"
#include "sim_console.hpp"
#include "support/hex.hpp"
#include "support/raw_ws_client.hpp"

namespace qelvo::testing {

using namespace std::chrono_literals;
using console::Bytes;
using console::sim::SimConsole;
using console::sim::SimOptions;

// A loopback address of this test's own (127.77.x.y, from the test's name), so test processes
// that ctest runs side by side never share an address; `offset` picks a neighbour for a second sim.
inline std::string test_host(int offset = 0) {
  auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto const hash = std::hash<std::string>{}(std::string(info->test_suite_name()) + "." + info->name());
  int const third = static_cast<int>(hash % 250) + 1;
  int const fourth = static_cast<int>((hash / 250) % 240) + 2 + offset;
  return "127.77." + std::to_string(third) + "." + std::to_string(fourth);
}

// One simulator on its own thread, plus raw clients on it.
class SimTest : public ::testing::Test {
 protected:
  void start(SimOptions options = {}) {
    options.host = test_host();
    sim = std::make_unique<SimConsole>(std::move(options));
    sim->start_in_thread();
  }
  std::unique_ptr<RawWsClient> connect() {
    auto client = std::make_unique<RawWsClient>(sim->host(), sim->port());
    return client;
  }
  // The next frame from the console, parsed.
  static console::Frame next(RawWsClient& client, std::chrono::milliseconds limit = 2s) {
    return console::parse_frame(client.expect(limit));
  }

  std::unique_ptr<SimConsole> sim;
};

}  // namespace qelvo::testing
