#include <gtest/gtest.h>

#include "service/osc/osc_allow_list.hpp"
#include "service/osc/osc_settings.hpp"

namespace qelvo::service {
namespace {

namespace ip = boost::asio::ip;

TEST(OscAllowList, serves_only_the_listed_addresses_and_networks) {
  auto const parsed = OscAllowList::parse({"127.0.0.0/8", "::1", "192.168.1.20", "10.1.0.0/16"});
  ASSERT_TRUE(parsed.list);
  auto const& list = *parsed.list;
  for (auto const* allowed : {"127.0.0.1", "127.9.9.9", "::1", "192.168.1.20", "10.1.255.3", "::ffff:192.168.1.20"}) {
    EXPECT_TRUE(list.allows(ip::make_address(allowed))) << allowed;
  }
  for (auto const* refused : {"192.168.1.21", "10.2.0.1", "128.0.0.1", "::2", "fe80::1", "0.0.0.0"}) {
    EXPECT_FALSE(list.allows(ip::make_address(refused))) << refused;
  }
  EXPECT_TRUE(OscAllowList::parse({"0.0.0.0/0"}).list->allows(ip::make_address("203.0.113.9")));
  EXPECT_FALSE(OscAllowList::parse({}).list->allows(ip::make_address("127.0.0.1")));
  for (auto const* invalid : {"localhost", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/8x", "::1/129", "1.2.3"}) {
    auto const refused = OscAllowList::parse({"127.0.0.1", invalid});
    EXPECT_FALSE(refused.list) << invalid;
    EXPECT_EQ(refused.invalid_entry, invalid);
  }
}

TEST(OscSettings, the_environment_port_wins_over_the_saved_one) {
  Json const saved = {{"osc_port", 9000}, {"osc_allowed", {"192.168.1.0/24"}}};
  EXPECT_EQ(resolve_osc_settings(Json::object(), std::nullopt), OscSettings{});
  EXPECT_EQ(resolve_osc_settings(saved, std::nullopt), (OscSettings{9000, {"192.168.1.0/24"}}));
  EXPECT_EQ(resolve_osc_settings(saved, "9100"), (OscSettings{9100, {"192.168.1.0/24"}}));
  EXPECT_EQ(resolve_osc_settings(saved, "0"), (OscSettings{0, {"192.168.1.0/24"}}));
  EXPECT_EQ(resolve_osc_settings(saved, "off"), (OscSettings{std::nullopt, {"192.168.1.0/24"}}));
  EXPECT_EQ(resolve_osc_settings(saved, ""), (OscSettings{std::nullopt, {"192.168.1.0/24"}}));
  // Saved values that make no sense are left at their defaults.
  EXPECT_EQ(resolve_osc_settings({{"osc_port", 70000}, {"osc_allowed", {"anywhere"}}}, std::nullopt), OscSettings{});

  Json document = Json::object();
  put_osc_settings(document, {std::nullopt, {"127.0.0.1"}});
  EXPECT_EQ(document, (Json{{"osc_port", nullptr}, {"osc_allowed", {"127.0.0.1"}}}));
}

TEST(OscSettings, a_change_keeps_what_it_does_not_name_and_refuses_bad_values) {
  OscSettings const current{9000, {"127.0.0.0/8"}};
  auto const changed = [&](Json request) { return change_osc_settings(current, request); };
  EXPECT_EQ(changed({{"allowed", {" 192.168.1.7 ", ""}}}).settings, (OscSettings{9000, {"192.168.1.7"}}));
  EXPECT_EQ(changed({{"enabled", false}}).settings, (OscSettings{std::nullopt, {"127.0.0.0/8"}}));
  EXPECT_EQ(changed({{"enabled", true}, {"port", 8000}}).settings, (OscSettings{8000, {"127.0.0.0/8"}}));
  EXPECT_EQ(change_osc_settings({}, {{"enabled", true}}).error, "Porta OSC inválida: use um número de 1 a 65535");
  EXPECT_EQ(changed({{"port", 0}}).error, "Porta OSC inválida: use um número de 1 a 65535");
  EXPECT_EQ(changed({{"port", "9000"}}).error, "Porta OSC inválida: use um número de 1 a 65535");
  EXPECT_EQ(changed({{"enabled", "sim"}}).error, "O campo enabled deve ser verdadeiro ou falso");
  EXPECT_EQ(changed({{"allowed", "127.0.0.1"}}).error, "A lista de endereços permitidos deve ser uma lista de textos");
  EXPECT_EQ(changed({{"allowed", {"127.0.0.1", "palco"}}}).error, "Endereço permitido inválido: palco");
}

}  // namespace
}  // namespace qelvo::service
