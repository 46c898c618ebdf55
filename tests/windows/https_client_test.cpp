// The release service's client on Windows (WinHTTP, with the shipped roots as the only trust)
// against loopback HTTPS servers that https_tests.sh starts on the host: one whose certificate
// the test authority signed, one whose certificate another authority signed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "service/updates/remote_api.hpp"
#include "support/io_test.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

std::string setting(char const* name) {
  auto const* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set (run through https_tests.sh)");
  return value;
}

class HttpsClientTest : public testing::IoTest {
 protected:
  // A client of `base_url` that trusts the roots of `bundle` only.
  JsonApiClient client(std::string const& base_url, std::string const& bundle, RemoteApiOptions options = {}) {
    ::_putenv_s("QELVO_MIXER_CA_BUNDLE", bundle.c_str());
    return JsonApiClient(workers, base_url, std::move(options));
  }

  // Runs a request that must fail, and checks the error's text and status.
  void expect_failure(net::awaitable<Json> request, std::string const& message, std::optional<int> status) {
    try {
      auto const answer = run(std::move(request), 10s);
      ADD_FAILURE() << "expected \"" << message << "\", got " << answer.dump();
    } catch (RemoteApiError const& error) {
      EXPECT_EQ(error.what(), message);
      EXPECT_EQ(error.status_code(), status);
    }
  }

  std::string const trusted = setting("QELVO_TEST_RELEASE_URL");
  std::string const impostor = setting("QELVO_TEST_IMPOSTOR_URL");
  std::string const test_roots = setting("QELVO_TEST_CA_BUNDLE");
  std::string const other_roots = setting("QELVO_TEST_OTHER_CA_BUNDLE");
  net::thread_pool workers{2};
};

TEST_F(HttpsClientTest, get_and_post_reach_a_server_of_the_shipped_roots) {
  auto const api = client(trusted, test_roots);
  auto const got = run(api.get("/echo", {{"platform", "windows"}, {"channel", "stable"}}), 10s);
  EXPECT_EQ(got.at("method"), "GET");
  EXPECT_EQ(got.at("target"), "/echo?platform=windows&channel=stable");
  EXPECT_EQ(got.at("headers").at("accept"), "application/json");
  EXPECT_EQ(got.at("headers").at("content-type"), "application/json");
  EXPECT_EQ(got.at("body"), "");

  auto const posted = run(api.post("/echo", Json{{"nome", "Músico 🎸"}, {"canais", {1, 2}}}), 10s);
  EXPECT_EQ(posted.at("method"), "POST");
  EXPECT_EQ(posted.at("body"), R"({"nome":"M\u00fasico \ud83c\udfb8","canais":[1,2]})");
}

TEST_F(HttpsClientTest, follows_redirects_and_maps_error_statuses) {
  auto const api = client(trusted, test_roots);
  auto const moved = run(api.get("/redirect", {{"to", trusted + "/echo?moved=1"}}), 10s);
  EXPECT_EQ(moved.at("target"), "/echo?moved=1");
  expect_failure(api.get("/status/404"), "status 404", 404);
}

// Whatever the system's own store holds, only the shipped roots vouch for a server, on the first
// address and on every one a redirect leads to.
TEST_F(HttpsClientTest, a_server_outside_the_shipped_roots_is_unreachable) {
  struct Case {
    std::string_view name;
    std::string base_url, bundle, path;
    FormParameters parameters;
  };
  Case const cases[] = {
      {"another authority", impostor, test_roots, "/echo", {}},
      {"redirected to another authority", trusted, test_roots, "/redirect", {{"to", impostor + "/echo"}}},
      {"roots of another authority only", trusted, other_roots, "/echo", {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_failure(client(c.base_url, c.bundle).get(c.path, c.parameters), DEFAULT_UNREACHABLE_MESSAGE,
                   std::nullopt);
  }
}

TEST_F(HttpsClientTest, an_answer_past_the_time_out_is_unreachable) {
  RemoteApiOptions options;
  options.timeout = 500ms;
  expect_failure(client(trusted, test_roots, options).get("/slow"), DEFAULT_UNREACHABLE_MESSAGE, std::nullopt);
}

}  // namespace
}  // namespace qelvo::service
