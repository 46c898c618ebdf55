/*
 * Exercises a JSON-over-HTTPS client against a local release server whose certificate comes from
 * an authority made up for the test. The fixture points an environment variable at a bundle
 * holding that authority's certificate, then builds clients that run their requests on a small
 * thread pool. Tests script the server's answers by path, run one request to its end, and compare
 * the returned JSON or the thrown error and the requests the server recorded. Failures split in
 * two: a refusal carries the HTTP status, while an unreachable server or an unusable body carries
 * none.
 */
#include "service/updates/remote_api.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "release_server.hpp"
#include "service/logging/log_setup.hpp"
#include "support/io_test.hpp"
#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::ReleaseServer;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestAuthority;

class RemoteApiTest : public testing::IoTest {
 protected:
  // The constructor body runs after the members are built, so bundle already names ca.pem before
  // the file exists. The file has to be there before a test makes its first client.
  RemoteApiTest() { testing::write(temp / "ca.pem", authority.certificate_pem()); }
  // TearDown runs before the members are destroyed, so logging ends while temp, which holds the
  // log file, still exists. It also runs after tests that never configured logging.
  void TearDown() override { stop_logging(); }

  JsonApiClient client(std::string base_url, RemoteApiOptions options = {}) {
    return JsonApiClient(workers, std::move(base_url), std::move(options));
  }

  // Runs a request that must fail, and checks the error's text and status.
  void expect_failure(net::awaitable<Json> request, std::string const& message, std::optional<int> status) {
    // Only RemoteApiError is caught. Another exception type leaves the helper and fails the test,
    // and an unexpected success is reported together with the answer that came back.
    try {
      auto const answer = run(std::move(request));
      ADD_FAILURE() << "expected \"" << message << "\", got " << answer.dump();
    } catch (RemoteApiError const& error) {
      EXPECT_EQ(error.what(), message);
      EXPECT_EQ(error.status_code(), status);
    }
  }

  // Declaration order matters here: bundle needs the path from temp, and server needs a
  // certificate from authority. Destruction runs the other way, so the workers go first, while the
  // server still stands.
  TempDir temp;
  ScopedEnv bundle{"QELVO_MIXER_CA_BUNDLE", (temp / "ca.pem").string()};
  TestAuthority authority{"Qelvo Test CA"};
  ReleaseServer server{authority.issue_server_certificate()};
  net::thread_pool workers{2};
};

TEST(encode_form, encodes_names_and_values_in_their_order) {
  EXPECT_EQ(encode_form({{"platform", "windows"}, {"channel", "stable"}}), "platform=windows&channel=stable");
  // A space becomes a plus sign, the tilde stays as it is, and é is escaped byte by byte from its
  // UTF-8 form, giving %C3%A9. An empty value keeps its equals sign.
  EXPECT_EQ(encode_form({{"q", "a b&c=d/é~"}, {"x y", ""}}), "q=a+b%26c%3Dd%2F%C3%A9~&x+y=");
  EXPECT_EQ(encode_form({}), "");
}

TEST_F(RemoteApiTest, get_answers_the_object_and_sends_the_fixed_headers) {
  server.on("/api/v1/releases/latest", Answer{200, R"({"data": {"version": "1.2.0"}})"});
  // The base URL ends in two extra slashes, yet the recorded target starts with a single one, so
  // trailing slashes must be dropped before the path is joined on.
  auto const answer = run(client(server.url() + "//").get("/api/v1/releases/latest",
                                                            {{"platform", "windows"}, {"channel", "stable"}}));
  EXPECT_EQ(answer, (Json{{"data", {{"version", "1.2.0"}}}}));
  auto const requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/v1/releases/latest?platform=windows&channel=stable");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  // The content type is sent even on a GET, whose body is empty.
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(RemoteApiTest, post_sends_compact_json_with_escapes) {
  server.on("/api/v1/echo", Answer{201, R"({"ok": true})"});
  auto const answer = run(client(server.url()).post("/api/v1/echo", Json{{"nome", "Músico 🎸"}, {"canais", {1, 2}}}));
  EXPECT_EQ(answer, (Json{{"ok", true}}));
  auto const request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, R"({"nome":"M\u00fasico \ud83c\udfb8","canais":[1,2]})");
  EXPECT_EQ(request.headers.at("accept"), "application/json");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
}

TEST_F(RemoteApiTest, maps_every_answer_onto_its_error) {
  struct Case {
    std::string_view name;
    Answer answer;
    std::string message;
    std::optional<int> status;
  };
  auto const invalid = std::string(DEFAULT_INVALID_RESPONSE_MESSAGE);
  // For a refused request the text comes from the first non-empty array in errors, then from a
  // trimmed non-blank message, then from a default text with the status. In "first non-empty
  // array", a is empty and b is no array, so c supplies "segundo" and the message "m" is passed
  // over. A 200 whose body is no acceptable JSON object gives the invalid-response text and no
  // status.
  Case const cases[] = {
      {"blank message", {404, R"({"message": "  "})"}, "Servidor recusou a solicitação (404)", 404},
      {"errors object", {422, R"({"errors": {"version": ["A versão é obrigatória."]}})"}, "A versão é obrigatória.", 422},
      {"first non-empty array", {422, R"({"errors": {"a": [], "b": "x", "c": ["segundo", "x"]}, "message": "m"})"},
       "segundo", 422},
      {"number in errors", {409, R"({"errors": {"n": [5]}})"}, "5", 409},
      {"errors without arrays", {403, R"({"errors": {"a": "texto"}, "message": " Proibido "})"}, "Proibido", 403},
      {"null message", {400, R"({"message": null})"}, "Servidor recusou a solicitação (400)", 400},
      {"html body", {500, "<html><body>Internal Server Error</body></html>", "text/html"},
       "Servidor recusou a solicitação (500)", 500},
      {"array body", {503, R"(["indisponível"])"}, "Servidor recusou a solicitação (503)", 503},
      {"empty array", {200, "[]"}, invalid, std::nullopt},
      {"text", {200, R"("ok")"}, invalid, std::nullopt},
      {"broken json", {200, "{"}, invalid, std::nullopt},
      {"byte order mark", {200, "\xEF\xBB\xBF{}"}, invalid, std::nullopt},
      {"not utf-8", {200, "{\"a\": \"\xFF\"}"}, invalid, std::nullopt},
      {"too deep", {200, std::string(100, '[') + std::string(100, ']')}, invalid, std::nullopt},
  };
  auto const api = client(server.url());
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round replaces the answer registered for the same path, and the one client serves the
    // whole table, so an error must not spoil the request after it.
    server.on("/case", c.answer);
    expect_failure(api.get("/case"), c.message, c.status);
  }
}

TEST_F(RemoteApiTest, follows_redirects) {
  server.on("/old", Answer{302, "", "text/plain", {{"Location", server.url() + "/new"}}});
  server.on("/new", Answer{200, R"({"moved": true})"});
  EXPECT_EQ(run(client(server.url()).get("/old")), (Json{{"moved", true}}));
  EXPECT_EQ(server.count("/new"), 1u);
}

// The log holds exactly one WARNING line with this message (a regular expression).
void expect_one_warning(std::filesystem::path const& log, std::string const& message) {
  // regex_match has to cover the whole file, so a second line or a line of another level fails.
  // The dot in a message pattern does not match a newline and cannot swallow an extra line.
  std::regex const line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING qelvo_mixer\.remote_api: )" + message + "\n");
  auto const text = testing::contents(log);
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(RemoteApiTest, an_answer_past_the_time_out_is_unreachable) {
  configure_logging(temp / "qelvo-mixer.log");
  // The server holds its answer back for 3 s against a client limit of 300 ms, so the limit runs
  // out first by a wide margin.
  server.on("/slow", Answer{200, "{}", "application/json", {}, 3s});
  RemoteApiOptions options;
  options.timeout = 300ms;
  options.unreachable_message = "Não foi possível verificar atualizações agora";
  expect_failure(client(server.url(), options).get("/slow", {{"a", "1"}}), options.unreachable_message, std::nullopt);
  // The logged URL includes the encoded query. The port is matched as digits because it is not
  // fixed.
  expect_one_warning(temp / "qelvo-mixer.log", "Falha HTTPS em GET https://127\\.0\\.0\\.1:\\d+/slow\\?a=1: timed out");
}

TEST_F(RemoteApiTest, a_certificate_from_another_authority_is_unreachable) {
  configure_logging(temp / "qelvo-mixer.log");
  TestAuthority other("Another CA");
  ReleaseServer impostor(other.issue_server_certificate());
  impostor.on("/api/v1/releases/latest", Answer{200, R"({"data": {}})"});
  expect_failure(client(impostor.url()).get("/api/v1/releases/latest"), DEFAULT_UNREACHABLE_MESSAGE, std::nullopt);
  // The impostor's issuer is not in the bundle, so the TLS handshake fails before any HTTP request
  // is sent and the server has nothing recorded.
  EXPECT_TRUE(impostor.requests().empty());
  expect_one_warning(temp / "qelvo-mixer.log",
                     "Falha HTTPS em GET https://127\\.0\\.0\\.1:\\d+/api/v1/releases/latest: SSL certificate problem: .+");
}

TEST_F(RemoteApiTest, a_refused_connection_is_unreachable_and_the_client_stays_usable) {
  server.on("/ok", Answer{200, "{}"});
  auto const closed = client("https://127.0.0.1:1");
  expect_failure(closed.get("/ok"), DEFAULT_UNREACHABLE_MESSAGE, std::nullopt);
  auto const api = client(server.url());
  // A 404 is an answer from a reachable server, so unlike the refused connection it carries a
  // status. The same client then completes /ok, which shows that the error left it usable.
  expect_failure(api.get("/missing"), "Servidor recusou a solicitação (404)", 404);
  EXPECT_EQ(run(api.get("/ok")), Json::object());
}

}  // namespace
}  // namespace qelvo::service
