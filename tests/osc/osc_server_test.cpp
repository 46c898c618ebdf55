// The OSC door against the console simulator: commands, replies, feedback and the allow-list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "osc_service_fixture.hpp"

namespace qelvo::testing {
namespace {

using service::OscArgument;
using service::OscMessage;
using namespace std::string_literals;

// The words where two console states differ, for a failure's message.
std::string differences(std::map<int, int> const& a, std::map<int, int> const& b) {
  std::string text;
  for (auto const& [word, value] : a) {
    auto const found = b.find(word);
    if (found == b.end() || found->second != value) text += fmt::format(" {}: {} / {}", word, value, found == b.end() ? 0 : found->second);
  }
  for (auto const& [word, value] : b) {
    if (!a.contains(word)) text += fmt::format(" {}: 0 / {}", word, value);
  }
  return text;
}

TEST_F(OscServiceTest, each_address_family_sets_the_console_as_its_control_socket_command_does) {
  // A second console and service take the same commands through the control socket.
  other.emplace(io, std::nullopt);
  auto const before = console->console_state();
  ASSERT_EQ(before, other->console_state());
  auto peer = client();
  struct Case {
    OscMessage osc;
    Json command;
  };
  for (auto const& [osc, command] : std::vector<Case>{
           {{"/ch/3/fader", {-10.0f}}, {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "fader"}, {"value", -10}}},
           {{"/ch/3/mute", {std::int32_t{1}}}, {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "mute"}, {"value", true}}},
           {{"/ch/3/solo", {true}}, {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "solo"}, {"value", true}}},
           {{"/ch/3/pan", {0.5f}}, {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "pan"}, {"value", 0.5}}},
           {{"/ch/3/aux/2/level", {-6.0f}}, {{"type", "send"}, {"entity", "input"}, {"index", 3}, {"bus", "AUX2"}, {"value", -6}}},
           {{"/ch/3/aux/2/pre", {std::int32_t{0}}}, {{"type", "send_pre"}, {"entity", "input"}, {"index", 3}, {"bus", "AUX2"}, {"value", false}}},
           {{"/ch/3/fx/1/level", {-12.5f}}, {{"type", "send"}, {"entity", "input"}, {"index", 3}, {"bus", "FX1"}, {"value", -12.5}}},
           {{"/ch/3/fx/1/pre", {std::int32_t{1}}}, {{"type", "send_pre"}, {"entity", "input"}, {"index", 3}, {"bus", "FX1"}, {"value", true}}},
           {{"/ch/3/name", {"Voz"s}}, {{"type", "object_name"}, {"object_index", 2}, {"value", "Voz"}}},
           {{"/digital/fader", {-3.0f}}, {{"type", "control"}, {"entity", "digital"}, {"action", "fader"}, {"value", -3}}},
           {{"/fxr/1/fader", {-4.0f}}, {{"type", "control"}, {"entity", "fx_return"}, {"index", 1}, {"action", "fader"}, {"value", -4}}},
           {{"/fxr/2/aux/3/level", {-8.0f}}, {{"type", "send"}, {"entity", "fx_return"}, {"index", 2}, {"bus", "AUX3"}, {"value", -8}}},
           {{"/aux/4/fader", {-2.0f}}, {{"type", "control"}, {"entity", "aux"}, {"index", 4}, {"action", "fader"}, {"value", -2}}},
           {{"/aux/4/mute", {std::int32_t{1}}}, {{"type", "control"}, {"entity", "aux"}, {"index", 4}, {"action", "mute"}, {"value", true}}},
           {{"/main/l/fader", {-1.0f}}, {{"type", "control"}, {"entity", "master_l"}, {"action", "fader"}, {"value", -1}}},
           {{"/main/r/mute", {std::int32_t{1}}}, {{"type", "control"}, {"entity", "master_r"}, {"action", "mute"}, {"value", true}}},
           {{"/dca/2/fader", {-7.0f}}, {{"type", "control"}, {"entity", "dca"}, {"index", 2}, {"action", "fader"}, {"value", -7}}},
           {{"/dca/2/on", {std::int32_t{0}}}, {{"type", "control"}, {"entity", "dca"}, {"index", 2}, {"action", "enabled"}, {"value", false}}},
           {{"/mutegroup/2", {std::int32_t{1}}}, {{"type", "group_active"}, {"entity", "mute_group"}, {"index", 2}, {"value", true}}},
           {{"/scene/recall", {std::int32_t{3}}}, {{"type", "scene"}, {"action", "call"}, {"index", 3}}},
           {{"/media/play", {}}, {{"type", "media"}, {"action", "player_play"}}},
           {{"/media/repeat_one", {1.0f}}, {{"type", "media"}, {"action", "repeat_one"}}},
       }) {
    auto const earlier = console->console_state();
    send(*peer, osc);
    auto const answer = reply(*peer);
    ASSERT_TRUE(answer) << osc.address;
    EXPECT_EQ(*answer, (OscMessage{"/ack", {"Comando aplicado"s, osc.address}}));
    EXPECT_EQ(ws_reply(*other->service, command).value("type", ""), "ack") << osc.address;
    EXPECT_TRUE(run_until([&] { return console->console_state() == other->console_state(); }, 3s))
        << osc.address << ": " << differences(console->console_state(), other->console_state());
    EXPECT_NE(console->console_state(), earlier) << osc.address << " changed nothing";
  }
}

TEST_F(OscServiceTest, a_linked_partner_follows_as_it_does_from_the_front_end) {
  auto const& model = sim().model();
  sim().set_parameter(model.input_link_parameter(), 1);  // pair 1-2
  auto peer = client();
  // The link reaches the bridge with the state a sync reads.
  ASSERT_EQ(ws_reply(service(), {{"type", "control"}, {"entity", "input"}, {"index", 3}, {"action", "mute"}, {"value", false}})
                .value("type", ""),
            "ack");
  auto socket = run(WsTestClient::open(service().port(), "/ws"));
  run(socket->send(Json{{"type", "sync"}}));
  ASSERT_TRUE(run(socket->receive_type("state", 3s), 5s));
  send(*peer, {"/ch/2/pan", {0.25f}});
  ASSERT_EQ(reply(*peer).value().address, "/ack");
  auto const pan_word = [&](int channel) { return sim().parameter(model.input_processing_base(channel) + 9); };
  EXPECT_TRUE(run_until([&] { return pan_word(2) == 125 && pan_word(1) == 75; }, 3s));
}

TEST_F(OscServiceTest, refusals_come_back_as_errors_and_never_reach_the_console) {
  auto peer = client();
  auto const before = console->console_state();
  // The console's own range rule, in the service's words.
  auto const range = ws_reply(service(), {{"type", "control"}, {"entity", "input"}, {"index", 1}, {"action", "fader"}, {"value", 50}});
  ASSERT_EQ(range.value("type", ""), "error");
  send(*peer, {"/ch/1/fader", {50.0f}});
  EXPECT_EQ(reply(*peer), (OscMessage{"/error", {range.value("message", ""), "/ch/1/fader"s}}));
  send(*peer, {"/ch/1/fader", {"alto"s}});
  EXPECT_EQ(reply(*peer),
            (OscMessage{"/error", {"Argumento inválido para /ch/1/fader: esperado um número"s, "/ch/1/fader"s}}));
  send(*peer, {"/ch/99/fader", {0.0f}});
  EXPECT_EQ(reply(*peer), (OscMessage{"/error", {"Endereço OSC desconhecido: /ch/99/fader"s, "/ch/99/fader"s}}));
  // Malformed bytes get no answer; the door goes on serving.
  run(peer->send_bytes("/ch/1/fader\0,f\0"s));
  run(peer->send_bytes("#bundle\0garbage!"s));
  send(*peer, {"/ch/1/mute", {}});
  auto const query = receive(*peer, "/ch/1/mute");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->arguments.size(), 1u);
  EXPECT_EQ(console->console_state(), before);
}

TEST_F(OscServiceTest, subscribers_follow_changes_made_on_the_console_and_queries_answer_the_value) {
  auto const& model = sim().model();
  auto const fader_word = model.input_processing_base(1) + 10;
  sim().set_parameter(fader_word, 1100);  // -10 dB
  auto peer = client();
  send(*peer, {"/ch/1/fader", {}});
  EXPECT_EQ(receive(*peer, "/ch/1/fader"), (OscMessage{"/ch/1/fader", {-10.0f}}));

  send(*peer, {"/subscribe", {}});
  EXPECT_EQ(receive(*peer, "/subscribed"), (OscMessage{"/subscribed", {5.0f}}));
  // A new subscriber gets every value first.
  EXPECT_EQ(receive(*peer, "/ch/1/fader"), (OscMessage{"/ch/1/fader", {-10.0f}}));
  sim().set_parameter(fader_word, 1150);  // a change on the console itself
  EXPECT_EQ(receive(*peer, "/ch/1/fader"), (OscMessage{"/ch/1/fader", {-5.0f}}));

  // A change from a front-end reaches the subscriber as well.
  ASSERT_EQ(ws_reply(service(), {{"type", "control"}, {"entity", "aux"}, {"index", 2}, {"action", "mute"}, {"value", true}})
                .value("type", ""),
            "ack");
  EXPECT_EQ(receive(*peer, "/aux/2/mute"), (OscMessage{"/aux/2/mute", {std::int32_t{1}}}));

  // Unsubscribing ends it long before its time would (one for another port names that port).
  auto listener = client();
  send(*peer, {"/subscribe", {static_cast<std::int32_t>(listener->port())}});
  ASSERT_TRUE(receive(*listener, "/subscribed"));
  ASSERT_EQ(service().osc().subscribers().items().size(), 2u);
  send(*peer, {"/unsubscribe", {static_cast<std::int32_t>(listener->port())}});
  send(*peer, {"/unsubscribe", {}});
  EXPECT_TRUE(run_until([&] { return service().osc().subscribers().empty(); }, 2s));
}

TEST_F(OscServiceTest, a_subscription_not_renewed_falls_away) {
  run(service().stop());
  console.reset();
  console.emplace(io, "0", quick_osc_timing(400ms));
  auto const& model = sim().model();
  auto const fader_word = model.input_processing_base(2) + 10;
  auto const sockets_before = service().clients().items().size();
  auto peer = client();
  send(*peer, {"/subscribe", {}});
  ASSERT_TRUE(receive(*peer, "/subscribed"));
  EXPECT_EQ(service().clients().items().size(), sockets_before + 1);
  // Renewed for longer than one lifetime, it stays.
  for (int renewal = 0; renewal < 4; ++renewal) {
    ASSERT_TRUE(run_until([&, start = Clock::now()] { return Clock::now() - start > 150ms; }));
    send(*peer, {"/subscribe", {}});
    ASSERT_TRUE(receive(*peer, "/subscribed"));
  }
  sim().set_parameter(fader_word, 1000);
  EXPECT_TRUE(receive(*peer, "/ch/2/fader"));
  // Left alone, it goes, and the service stops following the console for it.
  EXPECT_TRUE(run_until([&] { return service().osc().subscribers().empty(); }, 3s));
  EXPECT_EQ(service().clients().items().size(), sockets_before);
  sim().set_parameter(fader_word, 1010);
  EXPECT_FALSE(receive(*peer, "/ch/2/fader", 500ms));
}

TEST_F(OscServiceTest, meter_subscribers_get_the_levels_by_strip) {
  auto peer = client();
  send(*peer, {"/subscribe/meters", {}});
  auto const inputs = receive(*peer, "/meters/inputs");
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->arguments.size(), static_cast<std::size_t>(sim().model().strip_count()));
  EXPECT_TRUE(receive(*peer, "/meters/main"));
  // A plain subscriber gets no meters.
  auto plain = client();
  send(*plain, {"/subscribe", {}});
  ASSERT_TRUE(receive(*plain, "/subscribed"));
  EXPECT_FALSE(receive(*plain, "/meters/inputs", 400ms));
}

TEST_F(OscServiceTest, senders_outside_the_allow_list_are_ignored) {
#if defined(_WIN32)
  // Under Wine a datagram from a socket bound to another loopback address reaches the service as
  // from 127.0.0.1, so no second address can stand for another machine there. The list itself is
  // the same code on every system (OscAllowList's tests).
  GTEST_SKIP() << "Wine reports every loopback sender as 127.0.0.1";
#endif
  auto const set = run(fetch(service().port(), "POST", "/api/osc", Json{{"allowed", {"127.0.0.1/32"}}}.dump()));
  ASSERT_EQ(set.status, 200u) << set.body;
  EXPECT_EQ(set.json()["allowed"], Json::array({"127.0.0.1/32"}));
  auto const before = console->console_state();
  // Another loopback address is another machine as far as the list goes.
  auto stranger = client(loopback_address_for_test(40));
  send(*stranger, {"/ch/1/mute", {std::int32_t{0}}});
  send(*stranger, {"/subscribe", {}});
  EXPECT_FALSE(run(stranger->receive({}, 500ms), 3s));
  EXPECT_TRUE(service().osc().subscribers().empty());
  EXPECT_EQ(console->console_state(), before);
  auto friendly = client("127.0.0.1");
  send(*friendly, {"/ch/1/mute", {std::int32_t{0}}});
  auto const answer = reply(*friendly);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->address, "/ack");
}

TEST_F(OscServiceTest, the_settings_turn_the_door_on_and_off_and_are_kept) {
  auto const view = run(fetch(service().port(), "GET", "/api/osc"));
  EXPECT_EQ(view.json()["enabled"], true);
  EXPECT_EQ(view.json()["listening_port"], service().osc().port());
  EXPECT_EQ(view.json()["allowed"], Json::array({"127.0.0.0/8", "::1"}));
  EXPECT_EQ(view.json()["port_from_environment"], true);

  auto const off = run(fetch(service().port(), "POST", "/api/osc", Json{{"enabled", false}}.dump()));
  ASSERT_EQ(off.status, 200u) << off.body;
  EXPECT_FALSE(service().osc().running());
  auto const saved = Json::parse(std::ifstream(data.path() / "config.json"));
  EXPECT_FALSE(saved.contains("osc_port"));  // off with the default list: the file as it always was
  EXPECT_EQ(saved["mixer_host"], sim().host());

  auto const bad = run(fetch(service().port(), "POST", "/api/osc", Json{{"allowed", {"palco"}}}.dump()));
  EXPECT_EQ(bad.status, 400u);
  EXPECT_EQ(bad.json()["error"], "Endereço permitido inválido: palco");

  // A port that another program holds is refused and changes nothing.
  net::ip::udp::socket holder(io, net::ip::udp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  auto const taken = holder.local_endpoint().port();
  auto const busy = run(fetch(service().port(), "POST", "/api/osc", Json{{"enabled", true}, {"port", taken}}.dump()));
  EXPECT_EQ(busy.status, 409u);
  EXPECT_FALSE(service().osc().running());
  holder.close();
  auto const on = run(fetch(service().port(), "POST", "/api/osc", Json{{"enabled", true}, {"port", taken}}.dump()));
  ASSERT_EQ(on.status, 200u) << on.body;
  EXPECT_EQ(service().osc().port(), taken);
  EXPECT_EQ(Json::parse(std::ifstream(data.path() / "config.json"))["osc_port"], taken);
  // The console address saved later keeps the OSC settings.
  auto const host = run(fetch(service().port(), "POST", "/api/config", Json{{"mixer_host", sim().host()}}.dump()));
  ASSERT_EQ(host.status, 200u);
  EXPECT_EQ(Json::parse(std::ifstream(data.path() / "config.json"))["osc_port"], taken);
}

TEST_F(OscServiceTest, a_settings_change_needs_the_access_pin_when_one_is_set) {
  ASSERT_EQ(run(fetch(service().port(), "POST", "/api/config", Json{{"pin", "2468"}}.dump())).status, 200u);
  auto const refused = run(fetch(service().port(), "POST", "/api/osc", Json{{"enabled", false}}.dump()));
  EXPECT_EQ(refused.status, 401u);
  EXPECT_TRUE(service().osc().running());
  auto const accepted =
      run(fetch(service().port(), "POST", "/api/osc", Json{{"enabled", false}, {"current_pin", "2468"}}.dump()));
  EXPECT_EQ(accepted.status, 200u);
  EXPECT_FALSE(service().osc().running());
}

}  // namespace
}  // namespace qelvo::testing
