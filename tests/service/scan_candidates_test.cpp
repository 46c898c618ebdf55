/*
 * Checks the pure helpers behind the search for mixers on the network, along with the settings
 * that steer it. Local IPv4 addresses are widened to the hosts of their /24 networks, found mixers
 * are described as JSON and sorted by numeric address, and the environment decides whether
 * scanning is automatic. No network traffic is needed, since the functions work on plain values
 * and environment variables.
 */
#include "service/discovery/scan_candidates.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/models/mixer_model.hpp"
#include "errors.hpp"
#include "service/discovery/discovery_settings.hpp"
#include "support/expect_error.hpp"
#include "temp_env.hpp"

namespace qelvo::service {
namespace {

TEST(ipv4_value, reads_dotted_quads_only) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  // The first octet is the highest byte: 192, 168, 1 and 20 are C0, A8, 01 and 14 in hexadecimal.
  // A leading zero, an octet above 255 and a missing octet are refused.
  const Case cases[] = {{"192.168.1.20", 0xC0A80114},  {"127.0.0.1", 0x7F000001}, {"0.0.0.0", 0},
                        {"255.255.255.255", 0xFFFFFFFF}, {"192.168.01.20", {}},     {"192.168.1.256", {}},
                        {"mixer.local", {}},            {"", {}},                  {"1.2.3", {}}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ipv4_value(c.text), c.value);
    if (c.value) {
      EXPECT_EQ(ipv4_text(*c.value), c.text);
    }
  }
}

TEST(scan_candidates, covers_each_slash_24_once_without_the_configured_console) {
  auto const hosts = scan_candidates({"192.168.1.20", "192.168.1.77", "10.0.0.5", "mixer.local"}, "192.168.1.20", false);
  ASSERT_EQ(hosts.size(), 253u + 254u);
  EXPECT_EQ(hosts.front(), "10.0.0.1");
  EXPECT_EQ(hosts[253], "10.0.0.254");
  EXPECT_EQ(hosts[254], "192.168.1.1");
  EXPECT_EQ(hosts.back(), "192.168.1.254");
  EXPECT_EQ(std::ranges::count(hosts, "192.168.1.20"), 0);
  // Only the configured console is skipped. Another local address, .77, remains a candidate.
  EXPECT_EQ(std::ranges::count(hosts, "192.168.1.77"), 1);
}

TEST(scan_candidates, a_host_name_contributes_nothing) {
  EXPECT_TRUE(scan_candidates({"mixer.local"}, "mixer.local", false).empty());
}

TEST(scan_candidates, loopback_only_drops_every_other_network) {
  auto const hosts = scan_candidates({"10.0.0.5", "127.3.4.5", "192.168.1.20"}, "192.168.1.20", true);
  // The configured console lies outside the 127.3.4 network, so nothing is taken from its 254
  // hosts.
  ASSERT_EQ(hosts.size(), 254u);
  EXPECT_TRUE(std::ranges::all_of(hosts, [](auto const& host) { return is_loopback(host); }));
  EXPECT_EQ(hosts.front(), "127.3.4.1");
}

TEST(sort_by_address, orders_by_the_four_numbers_and_puts_names_last) {
  std::vector<Json> mixers;
  for (auto host : {"mixer.local", "192.168.1.100", "192.168.1.20", "10.0.0.5", "192.168.2.3"}) {
    mixers.push_back(Json{{"host", host}});
  }
  sort_by_address(mixers);
  std::vector<std::string> order;
  for (auto const& mixer : mixers) order.push_back(mixer["host"]);
  EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.5", "192.168.1.20", "192.168.1.100", "192.168.2.3", "mixer.local"}));
}

TEST(discovered_mixer, names_the_model_strictly) {
  auto const mixer = discovered_mixer("192.168.1.20", "Krovel 20");
  auto const& model = console::model_for_name("Krovel 20", true);
  // Comparing the dumps checks the order of the members as well as their values.
  EXPECT_EQ(mixer.dump(), (Json{{"host", "192.168.1.20"},
                                {"model", "Krovel 20"},
                                {"label", "Krovel 20"},
                                {"profile", model.public_profile()}})
                              .dump());
  testing::expect_error<qelvo::ValueError>([] { discovered_mixer("192.168.1.20", "Zuvenn X99"); },
                                    "modelo de mesa não suportado: Zuvenn X99");
}

TEST(parse_discovery_mode, knows_two_words) {
  EXPECT_EQ(parse_discovery_mode("auto"), DiscoveryMode::automatic);
  // Surrounding whitespace is trimmed, but case counts, so "Auto" is not recognised.
  EXPECT_EQ(parse_discovery_mode(" configured\n"), DiscoveryMode::configured);
  EXPECT_EQ(parse_discovery_mode("Auto"), std::nullopt);
  EXPECT_EQ(parse_discovery_mode(""), std::nullopt);
}

TEST(discovery_options_from_environment, defaults_to_auto_and_falls_back_to_configured) {
  struct Case {
    std::optional<std::string> value;
    DiscoveryMode mode;
  };
  // An unset variable means automatic, while an unknown word falls back to configured, so a
  // misspelt value does not start a scan.
  const Case cases[] = {{std::nullopt, DiscoveryMode::automatic},
                        {"auto", DiscoveryMode::automatic},
                        {"configured", DiscoveryMode::configured},
                        {"everything", DiscoveryMode::configured}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    testing::ScopedEnv env(DISCOVERY_ENVIRONMENT, c.value);
    auto const options = discovery_options_from_environment();
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_FALSE(options.loopback_only);
  }
  // A default-constructed DiscoveryOptions is stricter than what the environment yields: loopback
  // only, and no automatic mode.
  EXPECT_TRUE(DiscoveryOptions{}.loopback_only);
  EXPECT_EQ(DiscoveryOptions{}.mode, DiscoveryMode::configured);
}

TEST(connection_limit, stays_within_a_quarter_of_the_descriptors) {
  // The limit is a quarter of the descriptors, kept between 1 and 256: 20000 / 4 = 5000 is cut to
  // 256, and 3 / 4 = 0 is raised to 1.
  const std::pair<std::uint64_t, std::size_t> cases[] = {{1024, 256}, {20000, 256}, {256, 64}, {3, 1}, {0, 1}};
  for (auto [descriptors, limit] : cases) EXPECT_EQ(connection_limit(descriptors), limit) << descriptors;
}

}  // namespace
}  // namespace qelvo::service
