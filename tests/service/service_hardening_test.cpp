// The service facing hostile peers: PIN guessing, deeply nested JSON, stale temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "http_test_client.hpp"
#include "hub_harness.hpp"
#include "service/app/service.hpp"
#include "service/http/json_response.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using qelvo::testing::HttpConnection;
using qelvo::testing::Reply;
using qelvo::testing::ScopedEnv;
using qelvo::testing::TempDir;
using qelvo::testing::WsTestClient;
namespace fs = std::filesystem;

constexpr char const* ACCESS_PIN = "2468";

// Depth 2 gives {"x":[[]],"z":1}; the enclosing object adds one level to the arrays. The text is
// well formed, so a refusal comes from its depth and not from its syntax.
std::string deep_member(std::size_t depth) {
  return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"z\":1}";
}

Json error(std::string_view message) { return Json{{"ok", false}, {"error", message}}; }

// Runs a whole Service on a loopback port chosen by the system and talks to it over real HTTP and
// WebSocket connections. A test first places its files, then calls start(), since the environment
// and the data directory are read at that point. Lockout time comes from a manual clock, so it
// passes only when a test advances it.
class ServiceHardeningTest : public qelvo::testing::IoTest {
 protected:
  void start(std::optional<std::string> access_pin = ACCESS_PIN) {
    // An empty optional leaves the variable unset, which starts the service without an access PIN.
    pin_env.emplace("KESTO_PIN", std::move(access_pin));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // service is created.
    std::ofstream(data / "musicians.json") << testing::MUSICIANS_FILE;
    ServiceOptions options;
    options.listen_address = "127.0.0.1";
    // Port 0 lets the system pick a free port; the helpers ask service->port() for the real one.
    options.port = 0;
    options.resource_dir = resources.path();
    options.pin_hash_iterations = 1000;
    options.mixer_factory = testing::quick_mixers(io.get_executor());
    options.hub_timing = testing::quick_timing();
    options.clock = clock.now_function();
    service.emplace(io.get_executor(), options);
    service->start();
  }
  void TearDown() override {
    // The service is stopped on the io loop before the members go away. A test that ended before
    // start() has nothing to stop.
    if (service) run(service->stop());
  }

  // The head must hold the request line and any extra headers, each ended by CRLF, but not the
  // blank line, which is added here after the common headers.
  Reply request(std::string head, std::string body = {}) {
    auto bytes = head + "Host: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty()) bytes += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += "\r\n" + body;
    // Port and bytes are passed as parameters, not captured, so the coroutine keeps its own
    // copies.
    return run([](std::uint16_t port, std::string bytes) -> net::awaitable<Reply> {
      auto connection = co_await HttpConnection::open(port);
      co_return co_await connection.raw(std::move(bytes));
    }(service->port(), std::move(bytes)));
  }
  Reply export_with_pin(std::string pin) {
    return request("GET /api/musicos/exportar HTTP/1.1\r\nX-Qelvo-Pin: " + pin + "\r\n");
  }
  Reply login(std::string body) { return request("POST /api/musico/login HTTP/1.1\r\n", std::move(body)); }

  std::shared_ptr<WsTestClient> open(std::string target = "/ws") {
    return run(WsTestClient::open(service->port(), std::move(target)));
  }
  // The client's own 2 s limit runs out before the 4 s given to run, so silence comes back as an
  // empty optional.
  std::optional<Json> receive(WsTestClient& client) { return run(client.receive(2s), 4s); }
  std::optional<std::uint16_t> closed(WsTestClient& client) { return run(client.closed(2s), 4s); }
  // A socket that had to authenticate and sent `auth` with `pin`: its close code, or nothing if admitted.
  std::optional<std::uint16_t> authenticate(std::string pin) {
    auto client = open();
    EXPECT_EQ(receive(*client), (Json{{"type", "auth_required"}}));
    run(client->send(Json{{"type", "auth"}, {"pin", pin}}));
    run(client->send(Json{{"type", "meters"}}));
    // An admitted socket stays open, so the wait has to run its full 300 ms to give nothing. The
    // short limit keeps successful logins quick.
    return run(client->closed(300ms), 2s);
  }

  ManualClock clock{Clock::time_point{} + 1h};
  TempDir data, resources;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ScopedEnv host_env{"QELVO_MIXER_HOST", qelvo::testing::loopback_address_for_test(0)};
  // Filled by start(), because the PIN differs from test to test and must be in place before the
  // service reads it.
  std::optional<ScopedEnv> pin_env;
  // Declared last and therefore destroyed first, while the clock, the directories and the
  // environment it was started with still exist.
  std::optional<Service> service;
};

TEST_F(ServiceHardeningTest, the_eleventh_wrong_access_pin_is_refused_until_the_lockout_passes) {
  TempDir logs;
  configure_logging(logs / "qelvo-mixer.log");
  // Declared after logs, so logging stops before that directory goes, also when an ASSERT leaves
  // the test early.
  struct Stop {
    ~Stop() { stop_logging(); }
  } stop;
  start();
  for (int attempt = 1; attempt <= 10; ++attempt) {
    auto const reply = export_with_pin("1111");
    ASSERT_EQ(reply.status, 401u) << attempt;
    EXPECT_EQ(reply.json(), error("PIN de acesso inválido"));
  }
  auto const locked = error("Muitas tentativas incorretas. Tente novamente em 1 s.");
  auto const eleventh = export_with_pin("1111");
  EXPECT_EQ(eleventh.status, 429u);
  EXPECT_EQ(eleventh.json(), locked);
  // While the lockout lasts the PIN is not judged at all, so the right one gets the same answer as
  // a wrong one.
  EXPECT_EQ(export_with_pin(ACCESS_PIN).json(), locked) << "the right PIN waits too";
  // After 0.4 s of the 1 s lockout, 0.6 s remain and the answer still says 1 s. The refused tries
  // in between do not prolong it: the further 600 ms below are enough to end it.
  clock.advance(400ms);
  auto const config = request("POST /api/config HTTP/1.1\r\n", R"({"current_pin": "2468"})");
  EXPECT_EQ(config.status, 429u);
  EXPECT_EQ(config.json(), locked);
  EXPECT_EQ(authenticate(ACCESS_PIN), CLOSE_UNAUTHORISED) << "the control socket shares the count";
  auto with_pin = open("/ws?pin=2468");
  // With no lockout this URL admits the socket directly. Here its PIN is not accepted, and the
  // socket is asked to authenticate like one that brought none.
  EXPECT_EQ(receive(*with_pin), (Json{{"type", "auth_required"}}));

  auto const log = qelvo::testing::contents(logs / "qelvo-mixer.log");
  EXPECT_NE(log.find("WARNING qelvo_mixer.backend: Tentativa de PIN recusada de 127.0.0.1 em "
                     "GET /api/musicos/exportar: bloqueado por mais 1 s"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("em POST /api/config"), std::string::npos);
  EXPECT_NE(log.find("em /ws"), std::string::npos);
  // One of the refused sockets carried the PIN in its query, so this also shows that the query is
  // kept out of the log.
  EXPECT_EQ(log.find("2468"), std::string::npos) << "never the PIN";
  EXPECT_EQ(log.find("1111"), std::string::npos);

  clock.advance(600ms);
  EXPECT_EQ(export_with_pin(ACCESS_PIN).status, 200u);
  // Had the ten earlier failures still counted, this wrong PIN would meet a lockout and get 429
  // instead of 401.
  EXPECT_EQ(export_with_pin("1111").status, 401u) << "a right PIN starts the count afresh";
  EXPECT_EQ(authenticate(ACCESS_PIN), std::nullopt);
}

TEST_F(ServiceHardeningTest, wrong_pins_on_the_control_socket_lock_the_peer_out) {
  start();
  for (int attempt = 1; attempt <= 10; ++attempt) ASSERT_EQ(authenticate("1357"), CLOSE_UNAUTHORISED);
  // The failures came in over the WebSocket and the refusal shows on an HTTP route, so both draw
  // on one count for the peer.
  EXPECT_EQ(export_with_pin(ACCESS_PIN).status, 429u);
  clock.advance(1s);
  EXPECT_EQ(authenticate(ACCESS_PIN), std::nullopt);
}

TEST_F(ServiceHardeningTest, the_musician_login_and_socket_are_locked_out_after_ten_wrong_pins) {
  start(std::nullopt);
  for (int attempt = 1; attempt <= 10; ++attempt) {
    auto const reply = login(R"({"id": "ana", "pin": "0000"})");
    ASSERT_EQ(reply.status, 401u) << attempt;
    EXPECT_EQ(reply.json(), error("PIN incorreto"));
  }
  // 1234 is the musician's right PIN, as the login after the lockout proves, yet the eleventh try
  // is refused all the same.
  auto const eleventh = login(R"({"id": "ana", "pin": "1234"})");
  EXPECT_EQ(eleventh.status, 429u);
  EXPECT_EQ(eleventh.json(), error("Muitas tentativas incorretas. Tente novamente em 1 s."));
  auto socket = open("/ws?musico=1&id=ana&pin=1234");
  EXPECT_EQ(closed(*socket), CLOSE_UNAUTHORISED);
  // No access PIN is set here, so an empty header is enough, and the musician lockout for the same
  // peer does not reach this route.
  EXPECT_EQ(export_with_pin("").status, 200u) << "the access PIN keeps its own count";

  clock.advance(1s);
  EXPECT_EQ(login(R"({"id": "ana", "pin": "1234"})").status, 200u);
}

TEST_F(ServiceHardeningTest, deeply_nested_json_is_refused_before_any_login) {
  start();
  auto const deep = deep_member(50'000);
  // None of these requests carries a valid PIN, and still they get 422 rather than 401: the body
  // is parsed and refused before credentials are looked at.
  for (auto const* route : {"POST /api/musico/login HTTP/1.1\r\n", "POST /api/config HTTP/1.1\r\n",
                            "POST /api/musicos/importar HTTP/1.1\r\n"}) {
    SCOPED_TRACE(route);
    auto const reply = request(route, deep);
    EXPECT_EQ(reply.status, 422u);
    EXPECT_EQ(reply.json(), error(BODY_NOT_OBJECT));
  }

  auto before_auth = open();
  EXPECT_EQ(receive(*before_auth), (Json{{"type", "auth_required"}}));
  run(before_auth->send(deep));
  EXPECT_EQ(closed(*before_auth), CLOSE_UNAUTHORISED);

  auto admitted = open("/ws?pin=2468");
  run(admitted->send(deep));
  // Before authentication the same message closes the socket. Once admitted, the client gets a
  // protocol error and can go on sending, as the next message shows.
  EXPECT_EQ(receive(*admitted), (Json{{"type", "error"}, {"scope", "protocol"}, {"message", INVALID_JSON}}));
  run(admitted->send(deep_member(MAX_JSON_DEPTH - 2)));  // the deepest allowed still reaches the command path
  EXPECT_EQ(receive(*admitted).value()["scope"], "command");

  // The process must have survived parsing 50,000 levels, which could exhaust the stack of a
  // recursive parser.
  EXPECT_EQ(request("GET /api/health HTTP/1.1\r\n").json()["ok"], true);
}

TEST_F(ServiceHardeningTest, stale_temporary_files_are_removed_at_start) {
  // The names removed have a leading dot, a known file name, six characters and .tmp. With four
  // characters, as in a1B2, or with none, the file is kept.
  qelvo::testing::write(data / ".config.json.a1B2c3.tmp", "{");
  qelvo::testing::write(data / ".musicians.json.Zz9Yy8.tmp", "{");
  for (auto const* kept : {"notes.tmp", ".config.json.tmp", ".config.json.a1B2.tmp", "config.json"}) {
    qelvo::testing::write(data / kept, "{}");
  }
  start();
  std::vector<std::string> left;
  for (auto const& entry : fs::directory_iterator(data.path())) left.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  // musicians.json is there because start() writes it.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{".config.json.a1B2.tmp", ".config.json.tmp", "config.json",
                                            "musicians.json", "notes.tmp"}));
}

}  // namespace
}  // namespace qelvo::service
