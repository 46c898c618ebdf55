/*
 * Checks which address musicians are told to open and the monitor URL built from it. The address
 * sources are passed in as two callbacks, one for the route to the console and one for the
 * machine's own addresses, so the choice is tested without depending on the host's network. One
 * test does use a real socket on loopback.
 */
#include "service/musicians/musician_address.hpp"

#include <gtest/gtest.h>

namespace qelvo::service {
namespace {

TEST(musician_address, prefers_the_route_to_the_console_then_an_outside_own_address) {
  struct Case {
    std::string_view name;
    std::optional<std::string> routed;
    std::vector<std::string> own;
    std::string_view address;
  };
  Case const cases[] = {
      {"routed", "192.168.100.20", {"10.0.0.2"}, "192.168.100.20"},
      {"first outside loopback", {}, {"127.0.1.1", "10.0.0.2", "10.0.0.3"}, "10.0.0.2"},
      {"only loopback", {}, {"127.0.1.1"}, "127.0.0.1"},
      {"nothing", {}, {}, "127.0.0.1"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string asked;
    AddressCandidates const candidates{
        [&](std::string const& host) {
          asked = host;
          return c.routed;
        },
        [&] { return c.own; }};
    EXPECT_EQ(musician_address("192.168.100.3", candidates), c.address);
    EXPECT_EQ(asked, "192.168.100.3");
  }
}

TEST(musician_address, a_connected_datagram_socket_gives_the_local_address) {
  auto const local = local_address_towards("127.0.0.9");
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(local->starts_with("127.")) << *local;
  // A host name and an IPv6 address both give no result.
  EXPECT_EQ(local_address_towards("console.local"), std::nullopt);
  EXPECT_EQ(local_address_towards("::1"), std::nullopt);
}

TEST(musician_access_url, names_the_address_and_the_given_port) {
  AddressCandidates const candidates{[](std::string const&) { return std::optional<std::string>("10.1.1.1"); },
                                     [] { return std::vector<std::string>{}; }};
  EXPECT_EQ(_musician_access_url("127.0.0.1", 8765, candidates), "http://10.1.1.1:8765/monitor");
  EXPECT_EQ(_musician_access_url("127.0.0.1", 9000, candidates), "http://10.1.1.1:9000/monitor");
}

}  // namespace
}  // namespace qelvo::service
