#pragma once
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "sim_console.hpp"

namespace qelvo::testing {

// A loopback address of this test's own (the console port is fixed at 8088, and ctest runs
// tests in parallel processes): derived from the test's name, moved on when taken.
inline std::string loopback_address_for_test(unsigned attempt) {
  auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  auto hash = std::hash<std::string>{}(name) + attempt * 2654435761U;
  return "127." + std::to_string(10 + (hash >> 16) % 200) + "." + std::to_string((hash >> 8) % 256) + "." +
         std::to_string(2 + hash % 250);
}

// Starts a simulator on its own thread at a free loopback address.
inline std::unique_ptr<console::sim::SimConsole> start_simulator(console::sim::SimOptions options = {}) {
  for (unsigned attempt = 0; attempt < 32; ++attempt) {
    options.host = loopback_address_for_test(attempt);
    auto sim = std::make_unique<console::sim::SimConsole>(options);
    try {
      sim->start_in_thread();
      return sim;
    } catch (boost::system::system_error const&) {
    }
  }
  throw std::runtime_error("no free loopback address for the console simulator");
}

}  // namespace qelvo::testing
