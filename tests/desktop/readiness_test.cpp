/*
 * Tests the wait for the local service, using fake servers and ports without a listener. The wait
 * either recognises our own health answer, blames another service for holding the port, or reports
 * that nothing answered. An optional callback reports the state of the server being started and
 * can end the wait before its deadline.
 */
#include "desktop/readiness.hpp"

#include <gtest/gtest.h>

#include "desktop/fake_http_server.hpp"

namespace qelvo::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;

// Small enough that the cases which wait out the whole deadline cost about 600 ms each.
constexpr ReadinessTiming QUICK{.deadline = 600ms, .request_timeout = 100ms, .connect_timeout = 50ms, .retry_pause = 20ms};

std::string port_message(std::uint16_t port) {
  return "A porta " + std::to_string(port) + " já está sendo usada por outro serviço.";
}

TEST(Readiness, OurHealthAnswerIsReady) {
  FakeHttpServer server(R"({"ok": true, "service": "qelvo-mixer", "version": "0.1.0"})");
  auto const result = wait_until_ready(server.port, QUICK);
  EXPECT_TRUE(result.ready);
  EXPECT_EQ(result.error, "");
  // A good answer settles it in the first turn, with no second connection to probe the port.
  EXPECT_EQ(server.requests, 1);
}

TEST(Readiness, OtherServicesOnThePortAreNamed) {
  struct Case {
    std::optional<std::string> body;
    int status;
  };
  // Near misses, each wrong in one respect: another service name, a 1 where true is required, an
  // array instead of an object, a body that is not JSON, and the right body with status 503.
  Case const cases[] = {
      {R"({"ok": true, "service": "another"})", 200},
      {R"({"ok": 1, "service": "qelvo-mixer"})", 200},
      {R"(["ok"])", 200},
      {"<html>not json</html>", 200},
      {R"({"ok": true, "service": "qelvo-mixer"})", 503},
      {std::nullopt, 0},  // accepts and never answers
  };
  for (auto const& [body, status] : cases) {
    FakeHttpServer server(body, status);
    auto const result = wait_until_ready(server.port, QUICK);
    EXPECT_FALSE(result.ready);
    EXPECT_EQ(result.error, port_message(server.port)) << body.value_or("(silent)");
    // A retry pause between turns, whatever the answer was. A turn connects twice when the
    // answer is not JSON: the request, then the check that something listens.
    EXPECT_LE(server.requests, 2 * (QUICK.deadline / QUICK.retry_pause + 1)) << body.value_or("(silent)");
  }
}

TEST(Readiness, AServerThatEndedStopsTheWaitAtOnce) {
  struct Case {
    ServerState state;
    std::string error;
  };
  auto const port = testing::unused_port();
  auto const unanswered =
      "O servidor não respondeu em http://127.0.0.1:" + std::to_string(port) + " dentro do tempo esperado.";
  // Nothing listens on the port in either case, so the reported state alone must choose the error
  // text.
  Case const cases[] = {
      {ServerState::port_taken, port_message(port)},
      {ServerState::ended, unanswered},
  };
  constexpr ReadinessTiming PATIENT{
      .deadline = 30s, .request_timeout = 100ms, .connect_timeout = 50ms, .retry_pause = 20ms};
  for (auto const& c : cases) {
    int asked = 0;
    auto const started = std::chrono::steady_clock::now();
    // Returns immediately instead of using the time it is offered. The wait must act on the state
    // and not ask again, which the count of 1 confirms.
    auto const result = wait_until_ready(port, PATIENT, [&](std::chrono::milliseconds) {
      ++asked;
      return c.state;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(result.ready);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(asked, 1);
  }
}

TEST(Readiness, NothingListeningTimesOut) {
  auto const port = testing::unused_port();
  auto const started = std::chrono::steady_clock::now();
  auto const result = wait_until_ready(port, QUICK);
  // A refused connection is no reason to give up, since a server may still be starting, so the
  // full deadline has to pass.
  EXPECT_GE(std::chrono::steady_clock::now() - started, QUICK.deadline);
  EXPECT_FALSE(result.ready);
  EXPECT_EQ(result.error, "O servidor não respondeu em http://127.0.0.1:" + std::to_string(port) +
                              " dentro do tempo esperado.");
}

}  // namespace
}  // namespace qelvo::desktop
