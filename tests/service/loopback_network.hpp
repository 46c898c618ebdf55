#pragma once
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim_console.hpp"

namespace qelvo::testing {

// A /24 network of 127.0.0.0/8 that one test scans alone. Its second number lies in 210-249, above
// the addresses that single-simulator tests take (10-209), and the network is claimed by listening
// on its .0 address (never scanned), so parallel test processes never share one.
class LoopbackNetwork {
 public:
  explicit LoopbackNetwork(net::io_context& io, unsigned index = 0) : _claim(io) {
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string const name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
      auto const hash = std::hash<std::string>{}(name + "#" + std::to_string(index)) + attempt * 2654435761U;
      _prefix = "127." + std::to_string(210 + hash % 40) + "." + std::to_string((hash >> 8) % 256) + ".";
      boost::system::error_code error;
      _claim.open(net::ip::tcp::v4(), error);
      if (!error) _claim.bind({net::ip::make_address_v4(host(0)), 8088}, error);
      if (!error) _claim.listen(1, error);
      if (!error) return;
      _claim.close(error);
    }
    throw std::runtime_error("no free loopback network for a discovery test");
  }

  std::string host(unsigned last) const { return _prefix + std::to_string(last); }

  // A console simulator at host(last), port 8088.
  std::unique_ptr<console::sim::SimConsole> simulator(unsigned last, console::sim::SimOptions options = {}) {
    options.host = host(last);
    options.port = 8088;
    auto sim = std::make_unique<console::sim::SimConsole>(options);
    sim->start_in_thread();
    return sim;
  }

 private:
  std::string _prefix;
  net::ip::tcp::acceptor _claim;
};

}  // namespace qelvo::testing
