#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/protocol/frame.hpp"
#include "sim_console.hpp"
#include "support/hex.hpp"
#include "support/raw_ws_client.hpp"
#include "support/sim_fixture.hpp"

namespace qelvo::testing {

using namespace std::chrono_literals;
using console::Bytes;
using console::sim::SimConsole;
using console::sim::SimOptions;

// One simulator on its own thread, plus raw clients on it.
class SimTest : public ::testing::Test {
 protected:
  void start(SimOptions options = {}) { sim = start_simulator(std::move(options)); }
  std::unique_ptr<RawWsClient> connect() { return std::make_unique<RawWsClient>(sim->host(), sim->port()); }
  // The next frame from the console, parsed.
  static console::Frame next(RawWsClient& client, std::chrono::milliseconds limit = 2s) {
    return console::parse_frame(client.expect(limit));
  }

  std::unique_ptr<SimConsole> sim;
};

}  // namespace qelvo::testing
