#include <gtest/gtest.h>

#include "service/osc/osc_addresses.hpp"

namespace qelvo::service {
namespace {

using namespace std::string_literals;

console::MixerModel const& vantrel16() { return console::model_for_name("vantrel16", true); }

Json command_for(std::string const& address, std::vector<OscArgument> arguments) {
  auto const route = resolve_osc_address(address, vantrel16());
  if (!route) return "unknown";
  auto made = osc_command(*route, address, arguments);
  if (made.refusal) return *made.refusal;
  return made.command ? *made.command : Json(nullptr);
}

TEST(OscAddresses, each_family_stands_for_its_control_socket_command) {
  struct Case {
    std::string address;
    std::vector<OscArgument> arguments;
    Json command;
  };
  for (auto const& [address, arguments, command] : std::vector<Case>{
           {"/ch/3/fader", {-10.0f},
            {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "fader"}, {"value", -10.0}, {"live", true}}},
           {"/ch/3/mute", {std::int32_t{1}},
            {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "mute"}, {"value", true}}},
           {"/ch/16/solo", {false},
            {{"type", "control"}, {"entity", "input"}, {"index", 16}, {"action", "solo"}, {"value", false}}},
           {"/ch/1/pan", {-0.25f},
            {{"type", "control"}, {"entity", "input"}, {"index", 1}, {"action", "pan"}, {"value", -0.25}, {"live", true}}},
           {"/ch/2/aux/8/level", {0.1f},
            {{"type", "send"}, {"entity", "input"}, {"index", 2}, {"bus", "AUX8"}, {"value", 0.1}, {"live", true}}},
           {"/ch/2/aux/1/pre", {1.0f}, {{"type", "send_pre"}, {"entity", "input"}, {"index", 2}, {"bus", "AUX1"}, {"value", true}}},
           {"/ch/2/fx/2/level", {std::int32_t{-3}},
            {{"type", "send"}, {"entity", "input"}, {"index", 2}, {"bus", "FX2"}, {"value", -3.0}, {"live", true}}},
           {"/ch/2/fx/1/pre", {std::int32_t{0}}, {{"type", "send_pre"}, {"entity", "input"}, {"index", 2}, {"bus", "FX1"}, {"value", false}}},
           {"/ch/4/name", {"Voz"s}, {{"type", "object_name"}, {"entity", "input"}, {"index", 4}, {"object_index", 3}, {"value", "Voz"}}},
           {"/digital/fader", {std::int32_t{0}},
            {{"type", "control"}, {"entity", "digital"}, {"index", 1}, {"action", "fader"}, {"value", 0.0}, {"live", true}}},
           {"/fxr/2/aux/3/level", {-20.0},
            {{"type", "send"}, {"entity", "fx_return"}, {"index", 2}, {"bus", "AUX3"}, {"value", -20.0}, {"live", true}}},
           {"/aux/5/mute", {true}, {{"type", "control"}, {"entity", "aux"}, {"index", 5}, {"action", "mute"}, {"value", true}}},
           {"/aux/5/name", {"Ana"s}, {{"type", "object_name"}, {"entity", "aux"}, {"index", 5}, {"object_index", 32}, {"value", "Ana"}}},
           {"/main/r/fader", {-5.5f},
            {{"type", "control"}, {"entity", "master_r"}, {"index", 1}, {"action", "fader"}, {"value", -5.5}, {"live", true}}},
           {"/dca/4/on", {std::int32_t{1}}, {{"type", "control"}, {"entity", "dca"}, {"index", 4}, {"action", "enabled"}, {"value", true}}},
           {"/mutegroup/2", {std::int32_t{1}}, {{"type", "group_active"}, {"entity", "mute_group"}, {"index", 2}, {"value", true}}},
           {"/scene/recall", {std::int32_t{7}}, {{"type", "scene"}, {"action", "call"}, {"index", 7}}},
           {"/media/play", {}, {{"type", "media"}, {"action", "player_play"}}},
           {"/media/next", {1.0f}, {{"type", "media"}, {"action", "next"}}},
           {"/media/record", {OscImpulse{}}, {{"type", "media"}, {"action", "record_toggle"}}},
           // A button's release does nothing.
           {"/media/next", {0.0f}, nullptr},
       }) {
    EXPECT_EQ(command_for(address, arguments), command) << address;
  }
}

TEST(OscAddresses, addresses_outside_the_model_or_the_space_are_unknown) {
  for (auto const* address : {"/ch/17/fader", "/ch/0/fader", "/ch/01/fader", "/ch/+1/fader", "/ch/1/fader/x", "/ch/1",
                              "/aux/9/fader", "/ch/1/aux/9/level", "/ch/1/fx/3/pre", "/fxr/1/fx/1/level", "/fxr/3/fader",
                              "/dca/1/mute", "/dca/5/fader", "/aux/1/pan", "/main/c/fader", "/main/l/on", "/mutegroup/5",
                              "/media/stop", "/scene/recall/1", "/", "", "ch/1/fader"}) {
    EXPECT_FALSE(resolve_osc_address(address, vantrel16())) << address;
  }
  // The 32-channel model has more of each.
  auto const& vantrel32 = console::model_for_name("vantrel32", true);
  EXPECT_TRUE(resolve_osc_address("/aux/14/fader", vantrel32));
  EXPECT_TRUE(resolve_osc_address("/dca/8/on", vantrel32));
}

TEST(OscAddresses, arguments_that_do_not_fit_are_refused_before_any_command) {
  EXPECT_EQ(command_for("/ch/1/fader", {"alto"s}), "Argumento inválido para /ch/1/fader: esperado um número");
  EXPECT_EQ(command_for("/ch/1/fader", {true}), "Argumento inválido para /ch/1/fader: esperado um número");
  EXPECT_EQ(command_for("/ch/1/fader", {std::numeric_limits<float>::quiet_NaN()}),
            "Argumento inválido para /ch/1/fader: esperado um número");
  EXPECT_EQ(command_for("/ch/1/mute", {OscNil{}}), "Argumento inválido para /ch/1/mute: esperado 0 ou 1");
  EXPECT_EQ(command_for("/ch/1/name", {std::int32_t{3}}), "Argumento inválido para /ch/1/name: esperado um texto");
  EXPECT_EQ(command_for("/scene/recall", {2.5f}), "Argumento inválido para /scene/recall: esperado um número inteiro");
  EXPECT_EQ(command_for("/media/play", {"x"s}), "Argumento inválido para /media/play: esperado nenhum ou um número");
  // Only a name has no value to read, so it needs its argument.
  EXPECT_EQ(command_for("/ch/1/name", {}), "Argumento inválido para /ch/1/name: esperado um valor");
}

TEST(OscAddresses, state_values_are_read_where_the_document_keeps_them) {
  Json document = {{"inputs", {{{"fader", -10.0}, {"mute", true}, {"aux", {-100.0, 2.5}}, {"aux_pre", {false, true}}}}},
                   {"mute_groups", {{{"active", false}}, {{"active", true}}}},
                   {"active_scene", 4}};
  auto const value = [&](char const* address) { return osc_state_value(*resolve_osc_address(address, vantrel16()), document); };
  EXPECT_EQ(value("/ch/1/fader"), OscArgument(-10.0f));
  EXPECT_EQ(value("/ch/1/mute"), OscArgument(std::int32_t{1}));
  EXPECT_EQ(value("/ch/1/aux/2/level"), OscArgument(2.5f));
  EXPECT_EQ(value("/ch/1/aux/2/pre"), OscArgument(std::int32_t{1}));
  EXPECT_EQ(value("/mutegroup/2"), OscArgument(std::int32_t{1}));
  EXPECT_EQ(value("/scene/recall"), OscArgument(std::int32_t{4}));
  EXPECT_FALSE(value("/ch/2/fader"));  // not in this document
  EXPECT_FALSE(value("/ch/1/name"));
}

TEST(OscAddresses, every_readable_address_resolves_and_names_no_trigger) {
  auto const addresses = readable_osc_addresses(vantrel16());
  // 16 strips x (fader, mute, solo, pan, 8 aux x 2, 2 fx x 2), the digital input alike, 2 FX returns
  // x (fader, mute, solo, 8 aux x 2), 8 aux and 2 mains x (fader, mute, solo except aux), 4 DCAs x 2,
  // 4 mute groups and the scene.
  EXPECT_EQ(addresses.size(), 16u * 24 + 24 + 2 * 19 + 8 * 2 + 2 * 3 + 4 * 2 + 4 + 1);
  for (auto const& address : addresses) {
    auto const route = resolve_osc_address(address, vantrel16());
    ASSERT_TRUE(route) << address;
    EXPECT_FALSE(route->state_pointer.empty()) << address;
  }
}

}  // namespace
}  // namespace qelvo::service
