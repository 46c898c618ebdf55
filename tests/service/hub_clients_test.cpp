/*
 * Drives the client hub directly, with no server or socket connection, by admitting sockets that
 * record what they are sent. A manual clock fixes the time the hub sees, so deadlines can be
 * compared exactly. Admission lasts no longer than the registration that admit returns, which is
 * why tests hold registrations they never read. From there they follow announcements of the
 * console's status, command revisions, and the choice between whole state documents and patches.
 */
#include "service/hub/clients.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/io_test.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

// Records what the hub queues; refuses once told to.
class RecordingSocket : public ClientSocket {
 public:
  bool send(SharedText text) override {
    if (refuse) return false;
    // The text is copied before the pointer is moved away. Keeping both lets a test compare the
    // content and also see whether two sockets got the very same string.
    texts.push_back(*text);
    shared.push_back(std::move(text));
    return true;
  }
  std::vector<Json> messages() const {
    std::vector<Json> out;
    for (auto const& text : texts) out.push_back(Json::parse(text));
    return out;
  }
  bool refuse = false;
  std::vector<std::string> texts;
  std::vector<SharedText> shared;
};

class ClientsTest : public testing::IoTest {
 protected:
  // Starts 100 s after the epoch, so the epoch value that state_defer_until has before any live
  // move lies in the past.
  ManualClock clock{Clock::time_point{} + 100s};
  // Never connected: these tests stay away from the console.
  MixerBridge bridge{io.get_executor(), "127.0.0.1"};
  // Declared after the clock and the bridge it is built from, so it is destroyed before them.
  Clients hub{io.get_executor(), bridge, HubTiming{}, clock.now_function()};
};

Json status(bool connected, std::string const& message) {
  return Json{{"type", "connection_status"}, {"connected", connected}, {"message", message}};
}

TEST_F(ClientsTest, broadcast_serialises_once_and_drops_the_sockets_that_refuse) {
  RecordingSocket first, refusing, last;
  refusing.refuse = true;
  auto const a = hub.admit(first);
  auto const b = hub.admit(refusing);
  auto const c = hub.admit(last);
  hub.broadcast(Json{{"type", "refresh_hint"}});
  ASSERT_EQ(first.texts, std::vector<std::string>{R"({"type":"refresh_hint"})"});
  ASSERT_EQ(last.shared.size(), 1u);
  EXPECT_EQ(first.shared[0].get(), last.shared[0].get());  // the same bytes for every socket
  // b is still held here, so only the refused send can have removed the middle socket. The other
  // two keep their order of admission.
  EXPECT_EQ(hub.items(), (std::vector<ClientSocket*>{&first, &last}));
}

TEST_F(ClientsTest, a_registration_keeps_its_socket_in_items) {
  RecordingSocket socket;
  {
    // The inner block ends the registration while the socket lives on, so the removal is the
    // registration's doing.
    auto const registration = hub.admit(socket);
    EXPECT_EQ(hub.items().size(), 1u);
  }
  EXPECT_TRUE(hub.items().empty());
}

TEST_F(ClientsTest, the_console_goes_offline_after_four_failures_in_a_row) {
  RecordingSocket socket;
  auto const registration = hub.admit(socket);
  hub.mixer_success();
  EXPECT_EQ(socket.messages(), std::vector<Json>{status(true, "")});
  socket.texts.clear();

  // The return value tells whether the console now counts as offline: false for failures 1 to 3,
  // true from the fourth.
  for (int failure = 1; failure <= 3; ++failure) EXPECT_FALSE(hub.mixer_failure("sem resposta"));
  // The success sets the count back from 3 to 0. Without that, the first failure of the next round
  // would be the fourth and would already report offline.
  hub.mixer_success();  // three failures and a success: nothing to tell
  EXPECT_TRUE(socket.texts.empty());
  EXPECT_EQ(hub.mixer_failures(), 0);

  for (int failure = 1; failure <= 3; ++failure) EXPECT_FALSE(hub.mixer_failure("sem resposta"));
  EXPECT_TRUE(hub.mixer_failure("connection refused"));
  EXPECT_TRUE(hub.mixer_failure("connection refused"));  // still offline, told once
  EXPECT_EQ(socket.messages(), std::vector<Json>{status(false, "connection refused")});
  EXPECT_FALSE(hub.last_control_signature().has_value());
  EXPECT_FALSE(hub.mixer_online());

  socket.texts.clear();
  hub.mixer_success();
  EXPECT_EQ(socket.messages(), std::vector<Json>{status(true, "")});
}

TEST_F(ClientsTest, failures_before_any_success_broadcast_nothing) {
  RecordingSocket socket;
  auto const registration = hub.admit(socket);
  // The return value still turns true at the fourth failure, but nobody was told the console was
  // online, so there is no change to announce.
  for (int failure = 1; failure <= 6; ++failure) EXPECT_EQ(hub.mixer_failure("x"), failure >= 4);
  EXPECT_TRUE(socket.texts.empty());
}

TEST_F(ClientsTest, a_new_console_address_resets_the_status_and_says_so) {
  RecordingSocket socket;
  auto const registration = hub.admit(socket);
  hub.mixer_success();
  hub.mixer_failure("x");
  socket.texts.clear();
  hub.mixer_host_changed("10.0.0.7");
  // Compared as raw text, so the order of the members and the extra "expected" flag are checked
  // too.
  EXPECT_EQ(socket.texts, std::vector<std::string>{
                              R"({"type":"connection_status","connected":false,"expected":true,)"
                              R"("message":"Endereço alterado para 10.0.0.7; reconectando…"})"});
  EXPECT_FALSE(hub.mixer_online());
  EXPECT_EQ(hub.mixer_failures(), 0);
  socket.texts.clear();
  hub.mixer_success();  // the first success on the new console is news again
  EXPECT_EQ(socket.messages(), std::vector<Json>{status(true, "")});
}

TEST_F(ClientsTest, every_command_takes_a_revision_and_live_moves_defer_the_state) {
  auto const start = clock.now();
  EXPECT_EQ(hub.begin_control(), 1);
  EXPECT_EQ(hub.state_defer_until(), Clock::time_point{});
  EXPECT_EQ(hub.begin_control(true), 2);
  // With the start at 100 s, the live move at revision 2 holds the state until 100.45 s.
  EXPECT_EQ(hub.state_defer_until(), start + 450ms);
  clock.advance(100ms);
  EXPECT_EQ(hub.begin_control(true, true), 3);  // the final move: 250 ms, but never earlier than before
  // At 100.1 s the final move alone would give 100.35 s; the earlier deadline of 100.45 s is later
  // and stays.
  EXPECT_EQ(hub.state_defer_until(), start + 450ms);
  clock.advance(300ms);
  hub.begin_control(true, true);
  // At 100.4 s the final move gives 100.65 s, which passes 100.45 s and so replaces it.
  EXPECT_EQ(hub.state_defer_until(), start + 400ms + 250ms);
  EXPECT_EQ(hub.control_revision(), 4);
}

TEST_F(ClientsTest, state_changes_reach_each_socket_in_the_form_it_can_take) {
  RecordingSocket plain, holder, late, stale;
  // These three opt in to patches; the plain socket keeps the default and must never see a
  // version.
  for (auto* socket : {&holder, &late, &stale}) socket->wants_patches = true;
  auto const a = hub.admit(plain);
  auto const b = hub.admit(holder);
  // The second argument is the control revision stamped on the message. The document version is
  // counted apart from it and starts at 1.
  hub.broadcast_state(Json{{"fader", 1}, {"mute", false}}, 4);
  // Nobody holds a document yet: the patch sockets get it whole, with its version.
  EXPECT_EQ(plain.texts.back(), R"({"type":"state_update","fader":1,"mute":false,"control_revision":4})");
  EXPECT_EQ(holder.texts.back(), R"({"type":"state_update","fader":1,"mute":false,"control_revision":4,"version":1})");
  EXPECT_EQ(holder.document_version, 1);

  auto const c = hub.admit(late);    // joined without a document
  auto const d = hub.admit(stale);   // holds another one
  // A patch from version 1 to 2 fits only a socket that holds version 1. This one claims 7, so it
  // must get the whole document.
  stale.document_version = 7;
  hub.broadcast_state(Json{{"fader", 2}, {"mute", false}}, 5);
  EXPECT_EQ(plain.texts.back(), R"({"type":"state_update","fader":2,"mute":false,"control_revision":5})");
  EXPECT_EQ(holder.texts.back(),
            R"({"type":"state_patch","control_revision":5,"from":1,"version":2,"ops":[{"op":"replace","path":"/fader","value":2}]})");
  for (auto* socket : {&late, &stale}) {
    EXPECT_EQ(socket->texts.back(), R"({"type":"state_update","fader":2,"mute":false,"control_revision":5,"version":2})");
    EXPECT_EQ(socket->document_version, 2);
  }
  EXPECT_EQ(late.shared.back().get(), stale.shared.back().get());  // each form made once

  // All three patch sockets now hold version 2, whichever form brought them there, so a single
  // patch from 2 to 3 serves them all.
  hub.broadcast_state(Json{{"fader", 2}, {"mute", true}}, 6);
  for (auto* socket : {&holder, &late, &stale}) {
    EXPECT_EQ(socket->texts.back(),
              R"({"type":"state_patch","control_revision":6,"from":2,"version":3,"ops":[{"op":"replace","path":"/mute","value":true}]})");
  }
  EXPECT_EQ(holder.shared.back().get(), stale.shared.back().get());
}

}  // namespace
}  // namespace qelvo::service
