/*
 * Drives the hub's WebSocket endpoint as clients would, from admission through commands and state
 * sync to the removal of a peer that stops reading. The tests start the harness, open sockets
 * against the running server and compare the JSON replies, while hub->items() shows who is
 * admitted and hub->control_revision() how far the command count has moved. Replies on one socket
 * arrive in order, which the tests use to show that an earlier message got no answer: they send
 * one with a known reply and expect that reply next. Elsewhere a short receive that yields nothing
 * shows silence.
 */
#include "service/hub/control_socket.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "console/protocol/commands.hpp"
#include "hub_harness.hpp"
#include "service/commands/command_path.hpp"
#include "service/hub/musician_access.hpp"
#include "http_test_client.hpp"
#include "support/raw_ws_client.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class ControlSocketTest : public testing::HubHarness {};

Json command_error(std::string const& message) {
  return Json{{"type", "error"}, {"scope", "command"}, {"message", message}};
}

// Takes the message by value, so a shared expectation such as refused can be given an id for one
// case and stay unchanged for the others.
Json with_request_id(Json message, Json id) {
  message["request_id"] = std::move(id);
  return message;
}

TEST_F(ControlSocketTest, the_pin_in_the_address_admits_at_once_and_nothing_comes_before_sync) {
  start({.access_pin = "2468", .loops = false});
  auto client = open("/ws?pin=2468");
  // An empty result alone could also mean a lost connection; the item count below shows that the
  // client was admitted and is merely not spoken to.
  EXPECT_EQ(receive(*client, 300ms), std::nullopt);
  EXPECT_EQ(hub->items().size(), 1u);
  send(*client, {{"type", "sync"}});
  auto const state = receive(*client);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["type"], "state");
}

TEST_F(ControlSocketTest, a_socket_without_the_pin_must_answer_auth_required) {
  start({.access_pin = "2468", .loops = false});
  // A wrong PIN in the address is not final: the client is asked for it and can still send the
  // right one in an auth message.
  auto client = open("/ws?pin=1111");
  EXPECT_EQ(receive(*client), (Json{{"type", "auth_required"}}));
  EXPECT_TRUE(hub->items().empty());
  send(*client, {{"type", "auth"}, {"pin", "2468"}});
  // A successful auth gets no reply of its own. The error for this unknown command is therefore
  // the next message, and it proves that commands are now accepted.
  send(*client, {{"type", "foo"}});
  EXPECT_EQ(receive(*client), command_error("Comando desconhecido: foo"));
  EXPECT_EQ(hub->items().size(), 1u);
}

TEST_F(ControlSocketTest, a_failed_authentication_closes_with_4401) {
  start({.access_pin = "2468", .loops = false});
  struct Case {
    char const* name;
    std::optional<std::string> text;
    bool binary = false;
  };
  // The right PIN does not help under type sync, inside an array or in a binary frame; the first
  // message must be a proper auth object. In the silence case nothing is sent, so the close has to
  // come from a time limit on the service's side.
  Case const cases[] = {
      {"wrong pin", R"({"type": "auth", "pin": "1357"})"},
      {"no pin", R"({"type": "auth"})"},
      {"another type", R"({"type": "sync", "pin": "2468"})"},
      {"not json", "{"},
      {"not an object", R"(["auth", "2468"])"},
      {"binary", "2468", true},
      {"silence", std::nullopt},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = open();
    EXPECT_EQ(receive(*client), (Json{{"type", "auth_required"}}));
    if (c.text && c.binary) run(client->send_binary(*c.text));
    if (c.text && !c.binary) send_text(*client, *c.text);
    EXPECT_EQ(closed(*client), CLOSE_UNAUTHORISED);
    EXPECT_TRUE(hub->items().empty());
  }
}

TEST_F(ControlSocketTest, a_peer_that_stops_reading_is_dropped_and_the_others_go_on) {
  auto timing = testing::quick_timing();
  // A short queue lets the stalled peer overflow after few broadcasts once its TCP buffers are
  // full.
  timing.send_queue_limit = 4;
  start({.timing = timing, .loops = false});
  // The raw client connects synchronously, so it connects from a thread of its own while the
  // service runs here.
  std::optional<qelvo::testing::RawWsClient> stalled;
  // Atomic because the connecting thread sets it while this thread polls it.
  std::atomic<bool> connected = false;
  std::thread connecting([&, port = server->port()] {
    stalled.emplace("127.0.0.1", port, 3s, "/ws");
    connected = true;
  });
  bool const admitted = run_until([&] { return connected && hub->items().size() == 1; });
  // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable terminates the process.
  connecting.join();
  ASSERT_TRUE(admitted);
  auto reader = open();
  // The loop below runs while there are two items, so it would end at once if the reader were not
  // yet admitted.
  ASSERT_TRUE(run_until([&] { return hub->items().size() == 2; }));
  // Large enough that the stalled peer's TCP buffers fill and its queue overflows.
  Json const bulky{{"type", "refresh_hint"}, {"padding", std::string(256 * 1024, 'x')}};
  int broadcasts = 0;
  // Ends when the hub drops the stalled peer. The cap of 400 broadcasts, 256 KiB each or about 100
  // MiB in total, keeps the test finite if that never happens.
  for (; broadcasts < 400 && hub->items().size() == 2; ++broadcasts) {
    hub->broadcast(bulky);
    // Waiting for the reader after each broadcast keeps its own queue from filling up to the limit
    // of 4, so the stalled peer is the one to be dropped.
    ASSERT_TRUE(of_type(*reader, "refresh_hint").has_value());  // the reading peer keeps up
  }
  ASSERT_EQ(hub->items().size(), 1u) << "after " << broadcasts << " broadcasts";
  hub->broadcast(Json{{"type", "probe"}});
  EXPECT_TRUE(of_type(*reader, "probe", 5s).has_value());  // the reading peer still gets everything
}

TEST_F(ControlSocketTest, musician_access_needs_an_enabled_profile_and_its_pin) {
  start({.loops = false});
  struct Case {
    char const* target;
    bool admitted;
  };
  // For ana, a wrong PIN and a missing PIN both fail, while caio gets in without one. With
  // musico=0 the id no longer matters: zoe is refused as a musician but admitted here.
  Case const cases[] = {
      {"/ws?musico=1&id=ana&pin=1234", true},
      {"/ws?musico=1&id=caio", true},  // a profile without a PIN
      {"/ws?musico=1&id=ana&pin=9999", false},
      {"/ws?musico=1&id=ana", false},
      {"/ws?musico=1&id=bia", false},  // disabled
      {"/ws?musico=1&id=zoe", false},
      {"/ws?musico=1", false},
      {"/ws?musico=0&id=zoe", true},  // not a musician connection; no access PIN configured
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.target);
    auto client = open(c.target);
    if (c.admitted) {
      send(*client, {{"type", "sync"}});
      auto const state = receive(*client);
      ASSERT_TRUE(state);
      EXPECT_EQ((*state)["type"], "state");
      run(client->close());
    } else {
      EXPECT_EQ(closed(*client), CLOSE_UNAUTHORISED);
    }
  }
}

TEST_F(ControlSocketTest, a_musician_may_only_send_from_its_sources_into_its_aux) {
  start({.loops = false});
  auto client = open("/ws?musico=1&id=ana&pin=1234");
  auto const refused = command_error(MUSICIAN_REFUSED);
  // The next message that is not about the console link, which the first command opens.
  auto const reply = [&] {
    auto message = receive(*client);
    while (message && (*message)["type"] == "connection_status") message = receive(*client);
    return message;
  };
  struct Case {
    char const* message;
    std::vector<Json> replies;
    int revisions;
  };
  // Input 5 into aux 3 is the permitted pair; the second case changes the aux, the third the
  // input, and the last two are other kinds of command. The permitted case must stay first,
  // because its ack names control_revision 1. The id "r7" comes back in the refusal, but 0 does
  // not.
  Case const cases[] = {
      // Permitted: it takes the command branch (and a revision) like any command.
      {R"({"type": "send", "entity": "input", "index": 5, "bus": "aux3", "value": -10})",
       {Json{{"type", "ack"}, {"message", "Comando aplicado"}, {"control_revision", 1}}, Json{{"type", "refresh_hint"}}},
       1},
      {R"({"type": "send", "entity": "input", "index": 5, "bus": "AUX4", "value": -10, "request_id": "r7"})",
       {with_request_id(refused, "r7")}, 0},
      {R"({"type": "send", "entity": "input", "index": 6, "bus": "AUX3", "value": -10, "request_id": 0})", {refused}, 0},
      {R"({"type": "control", "entity": "input", "index": 5, "action": "fader", "value": 0})", {refused}, 0},
      {R"({"type": "media_library_reload"})", {refused}, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    // Taken before each case so that the difference shows whether this command used up a revision;
    // refused ones must not.
    auto const before = hub->control_revision();
    send_text(*client, c.message);
    for (auto const& expected : c.replies) EXPECT_EQ(reply(), expected);
    EXPECT_EQ(hub->control_revision() - before, c.revisions);
  }
  // The state must be the next reply, which shows that the refusals left the socket open and no
  // further answer behind.
  send(*client, {{"type", "sync"}});
  EXPECT_EQ(reply().value()["type"], "state");
}

TEST_F(ControlSocketTest, malformed_messages) {
  start({.loops = false});
  auto client = open();
  // Text that does not parse gets an error and the socket stays open. Below, "[1]" is valid JSON
  // but not an object, and that closes it.
  send_text(*client, "{");
  EXPECT_EQ(receive(*client), (Json{{"type", "error"}, {"scope", "protocol"}, {"message", "Mensagem JSON inválida"}}));
  send(*client, {{"type", "auth"}, {"pin", "0000"}});  // ignored once admitted
  send(*client, {{"type", "meters"}});                 // ignored
  send(*client, {{"type", "foo"}});
  EXPECT_EQ(receive(*client), command_error("Comando desconhecido: foo"));
  send_text(*client, "[1]");
  EXPECT_EQ(closed(*client), CLOSE_UNSUPPORTED_DATA);

  auto binary = open();
  run(binary->send_binary("\x80\x03\x01"));
  EXPECT_EQ(closed(*binary), CLOSE_UNSUPPORTED_DATA);
  // Polled, because the hub may remove a client slightly after the client has seen its close.
  EXPECT_TRUE(run_until([&] { return hub->items().empty(); }));
}

TEST_F(ControlSocketTest, the_handshake_answer_names_the_service_not_the_library) {
  start({.loops = false});
  // Sent as raw HTTP so that the headers of the 101 answer can be checked. The coroutine uses the
  // lambda's captures, and the lambda is a temporary, so run has to finish it within this same
  // statement.
  auto const reply = run([&]() -> net::awaitable<qelvo::testing::Reply> {
    auto connection = co_await qelvo::testing::HttpConnection::open(server->port());
    co_return co_await connection.raw(
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  }());
  EXPECT_EQ(reply.status, 101u);
  // The WebSocket standard derives this value from the key in the request, so a fixed key gives a
  // fixed answer.
  EXPECT_EQ(reply.header(boost::beast::http::field::sec_websocket_accept), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(reply.header(boost::beast::http::field::server), "qelvo-mixer");
}

TEST_F(ControlSocketTest, sync_answers_the_whole_state) {
  start({.model = "krovel20", .loops = false});
  auto client = open();
  // Unknown commands use up a revision as well: these two bring it to 2, which the state must
  // report. Their two errors are read first, so that the next message is the state.
  send(*client, {{"type", "foo"}});
  send(*client, {{"type", "bar"}});
  receive(*client);
  receive(*client);
  send(*client, {{"type", "sync"}});
  auto const state = receive(*client);
  ASSERT_TRUE(state);
  // Json keeps insertion order here; sorted by name, control_revision would come before type.
  EXPECT_EQ(state->begin().key(), "type");
  EXPECT_EQ((*state)["type"], "state");
  EXPECT_EQ((*state)["control_revision"], 2);
  EXPECT_EQ(std::prev(state->end()).key(), "control_revision");
  EXPECT_EQ((*state)["inputs"].size(), 18u);
  EXPECT_EQ((*state)["object_names"].size(), 50u);
  EXPECT_EQ((*state)["object_names"]["3"], sim->object_name(3));

  auto const& model = sim->model();
  auto const& device = (*state)["device"];
  EXPECT_EQ(device["model"], sim->identity_name());
  // A missing firmware or build text shows as a dash, whereas a missing ETH_IP shows as an empty
  // string.
  EXPECT_EQ(device["firmware"], sim->text_field("FW_VER").value_or("\u2014"));
  EXPECT_EQ(device["build"], sim->text_field("FW_BUILD").value_or("\u2014"));
  EXPECT_EQ(device["latency"], "LAN");
  EXPECT_EQ(device["host"], sim->host());
  EXPECT_EQ(device["network"]["ETH_IP"], sim->text_field("ETH_IP").value_or(""));
  EXPECT_EQ(device["profile"], model.public_profile());

  // Stops the test on a wrong count before the loop indexes the array. Scenes count from 1 and the
  // array from 0, so scene 1 is at position 0.
  ASSERT_EQ((*state)["scenes"].size(), 12u);
  for (int index = 1; index <= console::SCENE_COUNT; ++index) {
    EXPECT_EQ((*state)["scenes"][index - 1], (Json{{"index", index}, {"name", sim->scene_name(index)}}));
  }
  EXPECT_TRUE(hub->mixer_online());
}

TEST_F(ControlSocketTest, a_failed_sync_counts_only_while_the_console_is_offline) {
  start({.loops = false, .console = false});
  auto client = open();
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    send(*client, {{"type", "sync"}});
    auto const retry = receive(*client);  // and never a connection_status: the console was never online
    ASSERT_TRUE(retry);
    EXPECT_EQ((*retry)["type"], "sync_retry");
    EXPECT_FALSE((*retry)["message"].get<std::string>().empty());
    // Attempts 1 to 3 report offline as false; from the fourth failure on it is true.
    EXPECT_EQ((*retry)["offline"], attempt >= 4);
  }
  EXPECT_EQ(receive(*client, 200ms), std::nullopt);

  // Marks the console online by hand, though none is running, and clears the count of five
  // failures. The next sync fails too, but now leaves the count at 0 and reports offline as false.
  hub->mixer_success();
  EXPECT_EQ(receive(*client).value()["connected"], true);
  send(*client, {{"type", "sync"}});
  EXPECT_EQ(receive(*client).value()["offline"], false);  // online: not held against the console
  EXPECT_EQ(hub->mixer_failures(), 0);
}

// A branch that always works, for the replies of a successful command.
net::awaitable<std::optional<std::string>> accept_command(console::ZuvennMixer&, Json const&) {
  // With no text returned, the ack carries the standard COMMAND_APPLIED message.
  co_return std::nullopt;
}

TEST_F(ControlSocketTest, command_replies_and_the_refresh_hint) {
  start({.loops = false});
  command_table()["hub_test_ok"] = &accept_command;
  // The command table outlives the test, so the entry is erased in a destructor, which also runs
  // when an ASSERT returns early.
  struct Cleanup {
    ~Cleanup() { command_table().erase("hub_test_ok"); }
  } const cleanup;
  auto sender = open();
  auto other = open();
  // Both must be admitted before the first command, or other could miss the broadcasts expected
  // below.
  ASSERT_TRUE(run_until([&] { return hub->items().size() == 2; }));

  send(*sender, {{"type", "foo"}, {"request_id", "r1"}});
  EXPECT_EQ(receive(*sender), with_request_id(command_error("Comando desconhecido: foo"), "r1"));
  // An id of 0 is not echoed, while "r1" above and 5 below are.
  send(*sender, {{"type", "foo"}, {"request_id", 0}});
  EXPECT_EQ(receive(*sender), command_error("Comando desconhecido: foo"));

  // The two unknown commands took revisions 1 and 2, so this ack carries 3.
  send(*sender, {{"type", "hub_test_ok"}, {"request_id", 5}});
  // The first success since the start tells everyone that the console is online.
  Json const online{{"type", "connection_status"}, {"connected", true}, {"message", ""}};
  EXPECT_EQ(receive(*sender), online);
  EXPECT_EQ(receive(*sender), (Json{{"type", "ack"}, {"message", COMMAND_APPLIED}, {"control_revision", 3}, {"request_id", 5}}));
  EXPECT_EQ(receive(*sender), (Json{{"type", "refresh_hint"}}));
  EXPECT_EQ(receive(*other), online);
  EXPECT_EQ(receive(*other), (Json{{"type", "refresh_hint"}}));

  // A live command is acknowledged, with revision 4, but sends no refresh hint to anyone.
  send(*sender, {{"type", "hub_test_ok"}, {"live", true}});
  EXPECT_EQ(receive(*sender), (Json{{"type", "ack"}, {"message", COMMAND_APPLIED}, {"control_revision", 4}}));
  EXPECT_EQ(receive(*sender, 200ms), std::nullopt);
  // A short wait will do, since the 200 ms spent on the sender have already given a stray hint
  // time to arrive.
  EXPECT_EQ(receive(*other, 50ms), std::nullopt);
}

}  // namespace
}  // namespace qelvo::service
