#include "service/updates/update_api.hpp"

#include <gtest/gtest.h>

#include "http_test_client.hpp"
#include "quick_mixers.hpp"
#include "service/app/service.hpp"
#include "update_fixture.hpp"

namespace qelvo::service {
namespace {

using testing::Answer;

class UpdateApiTest : public testing::UpdateTest {
 protected:
  // Splits the target as a server would: "/api/update/status?force=1" becomes that path and the
  // query "force=1". Path and query are cut out before `target` is moved into the request.
  HttpResponse handle(std::string method, std::string target, std::optional<std::string> pin = {}) {
    HttpRequest request;
    request.method = std::move(method);
    request.path = target.substr(0, target.find('?'));
    if (target.find('?') != std::string::npos) request.query = target.substr(target.find('?') + 1);
    request.target = std::move(target);
    if (pin) request.headers.emplace_back(ACCESS_PIN_HEADER, *pin);
    return run(router.handle(std::move(request)));
  }

  Router router;
};

TEST_F(UpdateApiTest, the_status_route_checks_again_only_when_forced) {
  publish(release("1.2.0", "MZ"));
  register_update_routes(router, start(settings()), {});
  auto const first = handle("GET", "/api/update/status");
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(parse_json(first.body)["latest_version"], "1.2.0");
  // These reuse the answer of the first call, so the count stays at 1; a `force` of "no" or "0" is
  // the same as none.
  for (auto const* target : {"/api/update/status", "/api/update/status?force=no", "/api/update/status?force=0"}) {
    handle("GET", target);
  }
  EXPECT_EQ(server.count(LATEST), 1u);
  for (auto const* target : {"/api/update/status?force=true", "/api/update/status?force=1", "/api/update/status?force=True"}) {
    handle("GET", target);
  }
  // One request from the first call plus one for each of the three forced ones.
  EXPECT_EQ(server.count(LATEST), 4u);
}

TEST_F(UpdateApiTest, the_install_route_answers_the_status_with_its_message) {
  publish(release("1.2.0", "MZ installer"));
  bool asked = false;
  register_update_routes(router, start(settings()),
                         {[&asked](std::string, std::string, std::optional<std::string> pin) -> net::awaitable<PinVerdict> {
                           asked = true;
                           co_return PinVerdict{pin == "2468" ? PinResult::right : PinResult::wrong, std::nullopt};
                         }});
  auto const refused = handle("POST", "/api/update/install", "1357");
  EXPECT_TRUE(asked);
  EXPECT_EQ(refused.status, 401u);
  EXPECT_EQ(refused.body, R"({"ok":false,"error":"PIN de acesso inválido"})");
  // A wrong PIN ends the call before the release server is contacted.
  EXPECT_TRUE(server.requests().empty());

  auto const done = handle("POST", "/api/update/install", "2468");
  EXPECT_EQ(done.status, 200u);
  auto const body = parse_json(done.body);
  EXPECT_EQ(body["message"], "Atualização verificada. O instalador foi iniciado.");
  // `ok` must come last, after the 18 status fields, which makes 19 in all.
  EXPECT_EQ(body.back(), true);
  EXPECT_EQ((--body.end()).key(), "ok");
  EXPECT_EQ(body.size(), 19u);

  // Installing checks again instead of relying on the release found a moment ago, so the 404 takes
  // effect at once.
  server.on(LATEST, Answer{404, "", "text/plain"});
  auto const none = handle("POST", "/api/update/install", "2468");
  EXPECT_EQ(none.status, 503u);
  EXPECT_EQ(none.body, R"({"ok":false,"error":"Nenhuma atualização está disponível para esta versão."})");
}

// The service guards installation with its own access PIN check, before anything else happens.
TEST_F(UpdateApiTest, the_service_asks_for_the_access_pin) {
  publish(release("9.9.9", "MZ"));
  testing::TempDir data;
  // Declared before the service, so the variables and the directory outlive it.
  testing::ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  testing::ScopedEnv pin_env{"KESTO_PIN", "2468"};
  ServiceOptions options;
  options.listen_address = "127.0.0.1";
  // Port 0 lets the system choose a free port, which `service.port()` then reports.
  options.port = 0;
  options.resource_dir = data.path();
  options.pin_hash_iterations = 1000;
  options.mixer_factory = testing::quick_mixers(io.get_executor());
  options.update_base_url = server.url();
  Service service(io.get_executor(), options);
  service.start();
  auto post = [&](std::optional<std::string> pin) {
    std::string request = "POST /api/update/install HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n";
    if (pin) request += "X-Qelvo-Pin: " + *pin + "\r\n";
    request += "Connection: close\r\n\r\n";
    // Port and bytes are parameters rather than captures, so the coroutine frame holds its own
    // copies.
    auto exchange = [](std::uint16_t port, std::string bytes) -> net::awaitable<testing::Reply> {
      auto connection = co_await testing::HttpConnection::open(port);
      co_return co_await connection.raw(std::move(bytes));
    };
    return run(exchange(service.port(), std::move(request)));
  };
  auto const refused = post(std::nullopt);
  EXPECT_EQ(refused.status, 401u);
  EXPECT_EQ(refused.body, R"({"ok":false,"error":"PIN de acesso inválido"})");
  EXPECT_TRUE(server.requests().empty());
  auto const status = run(testing::fetch(service.port(), "GET", "/api/update/status"));
  EXPECT_EQ(status.status, 200u);
  EXPECT_EQ(status.json()["latest_version"], "9.9.9");
  // The right PIN gets past the guard and fails only on the platform. The expected text names
  // linux, so this test has to run there.
  auto const attempted = post("2468");
  EXPECT_EQ(attempted.status, 503u);
  EXPECT_EQ(attempted.body, R"({"ok":false,"error":"Atualização automática não é suportada em linux."})");
  // One request from the status call and one from the accepted installation; the refused one added
  // none.
  EXPECT_EQ(server.count(LATEST), 2u);
  run(service.stop());
}

}  // namespace
}  // namespace qelvo::service
