// The media loop, the library reload and the media command, against the simulator over /ws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "hub_harness.hpp"
#include "support/hex.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using qelvo::testing::hex;

class HubMediaTest : public testing::HubHarness {
 protected:
  static Options media_options(std::string model = "krovel20", Duration media_period = 60ms) {
    Options options;
    options.model = std::move(model);
    options.timing.media_period = media_period;
    options.console_timing.media_status_limit = 150ms;
    options.console_timing.library_first_entry = 300ms;
    options.console_timing.library_next_entry = 200ms;
    return options;
  }

  // Status requests (the raw write of the request word) the console received since the last clear.
  std::size_t status_requests() {
    auto const request = hex("80 07 03 0C 75 00 01 35 0C");
    auto const traffic = sim->traffic();
    return static_cast<std::size_t>(
        std::ranges::count_if(traffic, [&](auto const& entry) { return entry.bytes == request; }));
  }

  std::vector<std::string> keys(Json const& object) {
    std::vector<std::string> names;
    for (auto const& [key, value] : object.items()) names.push_back(key);
    return names;
  }

  // The next reply to this socket, past the broadcasts about the console link, commands and state
  // changes (the state loop may push one at any moment).
  std::optional<Json> reply(testing::WsTestClient& client, Duration limit = 3s) {
    static constexpr std::array broadcasts{"connection_status", "refresh_hint", "state_update", "state_patch"};
    auto message = event(client, limit);
    while (message && std::ranges::find(broadcasts, (*message)["type"].get<std::string>()) != broadcasts.end()) {
      message = event(client, limit);
    }
    return message;
  }

  std::optional<Json> command(testing::WsTestClient& client, Json const& message) {
    send(client, message);
    return of_type(client, "ack");
  }

  // The 0x72 payloads the console received since the last clear, once `count` of them arrived
  // (or after a short wait, for a check that none came).
  std::vector<std::string> media_payloads(std::size_t count) {
    auto const received = [&] {
      std::vector<std::string> payloads;
      for (auto const& entry : sim->traffic()) {
        if (entry.bytes.size() > 5 && entry.bytes[2] == console::command::MEDIA_CONTROL) {
          payloads.push_back(qelvo::testing::to_hex(console::Bytes(entry.bytes.begin() + 3, entry.bytes.end() - 2)));
        }
      }
      return payloads;
    };
    if (count == 0) {
      pause(200ms);
    } else {
      (void)run_until([&] { return received().size() >= count; }, 2s);
    }
    return received();
  }
};

TEST_F(HubMediaTest, status_goes_to_every_socket_with_the_players_detail) {
  start(media_options());
  auto first = open();
  auto second = open();
  auto const status = of_type(*first, "media_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(keys(*status), (std::vector<std::string>{"type", "source", "code", "connected", "playing", "recording",
                                                     "track_index", "elapsed_seconds", "repeat_one"}));
  EXPECT_EQ((*status)["source"], "player");
  EXPECT_TRUE(of_type(*second, "media_status"));

  // A track change brings the detail; the next reports carry it.
  send(*first, {{"type", "media"}, {"action", "next"}});
  for (;;) {
    auto const next = of_type(*second, "media_status");
    ASSERT_TRUE(next);
    if (!next->contains("file_id")) continue;
    EXPECT_EQ((*next)["track_index"], 1);
    EXPECT_EQ((*next)["duration_seconds"], 534);  // "Oceanos (Ao Vivo).mp3"
    EXPECT_EQ((*next)["file_id"], 0x0202);
    EXPECT_EQ(keys(*next).back(), "file_id");
    break;
  }
}

TEST_F(HubMediaTest, no_status_is_asked_for_without_a_socket) {
  start(media_options("vantrel16"));
  run(bridge->liveness_scene());  // connected: only the missing socket holds the loop back
  sim->clear_traffic();
  pause(400ms);
  EXPECT_EQ(status_requests(), 0u);
  auto client = open();
  EXPECT_TRUE(of_type(*client, "media_status"));
}

TEST_F(HubMediaTest, no_status_is_asked_for_from_a_32_channel_console) {
  start(media_options("vantrel32"));
  auto client = open();
  send(*client, {{"type", "sync"}});  // the console's model becomes known
  ASSERT_TRUE(of_type(*client, "state"));
  pause(200ms);
  sim->clear_traffic();
  EXPECT_EQ(of_type(*client, "media_status", 500ms), std::nullopt);
  EXPECT_EQ(status_requests(), 0u);
}

TEST_F(HubMediaTest, a_source_without_a_status_keeps_the_link) {
  start(media_options());
  auto client = open();
  ASSERT_TRUE(of_type(*client, "media_status"));
  auto const ack = command(*client, {{"type", "media"}, {"action", "source"}, {"value", "usb_audio"}});
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["message"], "Fonte de mídia selecionada");
  auto const connections = sim->accepted_connections();
  sim->clear_traffic();
  // Many polls long: each one times out with the console answering, and none reconnects.
  EXPECT_EQ(of_type(*client, "media_status", 2s), std::nullopt);
  EXPECT_GE(status_requests(), 5u);
  EXPECT_EQ(sim->accepted_connections(), connections);
  EXPECT_TRUE(bridge->connected());
}

TEST_F(HubMediaTest, a_silent_console_is_reconnected) {
  start(media_options());
  auto client = open();
  ASSERT_TRUE(of_type(*client, "media_status"));
  auto const connections = sim->accepted_connections();
  sim->set_silent(true);
  pause(500ms);
  sim->set_silent(false);
  EXPECT_TRUE(run_until([&] { return sim->accepted_connections() > connections; }, 3s));
  EXPECT_TRUE(of_type(*client, "media_status"));
}

TEST_F(HubMediaTest, library_reload_answers_the_asking_socket) {
  auto options = media_options("vantrel16", 1h);
  // The whole library must arrive even on a busy machine: a late entry would end its folder early.
  options.console_timing.library_first_entry = 3s;
  options.console_timing.library_next_entry = 3s;
  start(options);
  auto client = open();
  send(*client, {{"type", "media_library_reload"}});
  EXPECT_EQ(reply(*client), (Json{{"type", "media_library_loading"}, {"loading", true}}));
  auto const library = reply(*client, 5s);
  ASSERT_TRUE(library && library->is_object());
  EXPECT_EQ(keys(*library), (std::vector<std::string>{"type", "items"}));
  EXPECT_EQ((*library)["type"], "media_library");
  auto const& items = (*library)["items"];
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(keys(items[0]), (std::vector<std::string>{"id", "name", "kind", "flags", "position", "children"}));
  EXPECT_EQ(items[1]["name"], "GRAVAÇÕES");
  EXPECT_EQ(items[4], (Json{{"id", 0x020B}, {"name", "Ambiente.mp3"}, {"kind", "track"}, {"flags", 1}, {"position", 6}}));
  // No further loading message; the socket goes on.
  send(*client, {{"type", "sync"}});
  EXPECT_EQ(reply(*client).value()["type"], "state");
}

TEST_F(HubMediaTest, library_reload_past_its_limit_keeps_the_link_and_frees_the_bridge) {
  auto options = media_options("vantrel16", 1h);
  options.timing.media_library_limit = 400ms;
  start(options);
  auto client = open();
  ASSERT_TRUE(command(*client, {{"type", "media"}, {"action", "player_pause"}}));
  auto const connections = sim->accepted_connections();
  sim->set_answer_delay(60ms);  // each entry answers in time; the whole walk does not
  send(*client, {{"type", "media_library_reload"}});
  EXPECT_EQ(reply(*client), (Json{{"type", "media_library_loading"}, {"loading", true}}));
  EXPECT_EQ(reply(*client), (Json{{"type", "media_library_loading"}, {"loading", false}}));
  EXPECT_EQ(reply(*client), (Json{{"type", "error"}, {"scope", "media_library"}, {"message", ""}}));
  EXPECT_TRUE(bridge->connected());
  sim->set_answer_delay(0ms);
  // The lock was let go: the next command runs, on the same connection.
  EXPECT_TRUE(command(*client, {{"type", "media"}, {"action", "player_play"}}));
  EXPECT_EQ(sim->accepted_connections(), connections);
}

TEST_F(HubMediaTest, media_commands) {
  start(media_options("vantrel16", 1h));
  auto client = open();
  struct Case {
    Json message;
    char const* frame;  // the 0x72 payload sent, or nothing
    Json reply;
  };
  auto const applied = [](int revision) {
    return Json{{"type", "ack"}, {"message", "Comando aplicado"}, {"control_revision", revision}};
  };
  Case const cases[] = {
      {{{"type", "media"}, {"action", "select_entry"}, {"index", 7}, {"value", 3}}, "00 00 D1 07 00 D2 01 00 D0",
       applied(1)},
      {{{"type", "media"}, {"action", "select_entry"}, {"value", 3}}, "00 00 D1 03 00 D2 01 00 D0", applied(2)},
      {{{"type", "media"}, {"action", "repeat_one"}}, "00 00 AA", applied(3)},
      {{{"type", "media"}, {"action", "record_toggle"}}, "00 00 E0", applied(4)},
      {{{"type", "media"}, {"action", "source"}, {"value", "Coax"}}, "03 00 C3",
       {{"type", "ack"}, {"message", "Fonte de mídia selecionada"}, {"control_revision", 5}}},
      {{{"type", "media"}, {"action", "stop"}, {"request_id", "m1"}}, nullptr,
       {{"type", "error"}, {"scope", "command"}, {"message", "Comando de mídia inválido"}, {"request_id", "m1"}}},
      {{{"type", "media"}, {"action", "source"}, {"value", "usb"}}, nullptr,
       {{"type", "error"}, {"scope", "command"},
        {"message", "media source must be player, recorder, bluetooth, usb_audio, optical, or coax"}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message.dump());
    sim->clear_traffic();
    send(*client, c.message);
    auto const answer = reply(*client);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.reply);
    EXPECT_EQ(media_payloads(c.frame ? 1 : 0), c.frame ? std::vector<std::string>{c.frame} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qelvo::service
