/*
 * Runs the complete service on a loopback port and checks its health route, its configuration
 * route and its delivery of the built front end. Each test prepares environment variables and
 * files in two temporary directories, one for saved data and one for shipped resources, and then
 * starts the service, which reads its configuration at that moment. Requests go over real HTTP,
 * and results are compared with the reply, the service's own state and the files on disk.
 * Configuration changes run through the PIN check, the validation of the new values and the save,
 * and several tests pin down that order.
 */
#include "service/app/service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "http_test_client.hpp"
#include "quick_mixers.hpp"
#include "service/storage/json_files.hpp"
#include "support/io_test.hpp"
#include "support/sim_fixture.hpp"
#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using testing::fetch;
using testing::Reply;
using testing::ScopedEnv;
using testing::TempDir;
using testing::contents;
using testing::write;
namespace fs = std::filesystem;

// Holds one service per test, stopped in TearDown before the members it depends on are destroyed.
// Tests must write their files and set their variables before start(), because later changes to
// the saved configuration or the environment are not picked up.
class ServiceTest : public testing::IoTest {
 protected:
  void TearDown() override {
    // A test may fail before start(), in which case there is no service to stop.
    if (service) run(service->stop());
  }

  void start() {
    ServiceOptions options;
    options.listen_address = "127.0.0.1";
    options.port = 0;
    options.resource_dir = resources.path();
    // A low iteration count keeps PIN hashing quick. It shows up in the saved hash, which begins
    // with pbkdf2_sha256$1000$.
    options.pin_hash_iterations = 1000;
    options.mixer_factory = testing::quick_mixers(io.get_executor());
    service.emplace(io.get_executor(), options);
    service->start();
  }

  Reply get(std::string target) { return run(fetch(service->port(), "GET", std::move(target))); }
  Reply post_config(std::string body) { return run(fetch(service->port(), "POST", "/api/config", std::move(body))); }
  // Reads the file from disk and not through the service, so a test sees what was really saved.
  Json saved() { return read_json(data / "config.json", nullptr); }

  TempDir data, resources;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  // The host and PIN variables are cleared so that values from the developer's shell cannot leak
  // in. A test that needs one sets its own ScopedEnv on top, which ends before these do.
  ScopedEnv host_env{"QELVO_MIXER_HOST", std::nullopt};
  ScopedEnv pin_env{"KESTO_PIN", std::nullopt};
  // Last in the list, so it is destroyed before the environment and the directories.
  std::optional<Service> service;
};

Json error(std::string_view message) { return Json{{"ok", false}, {"error", message}}; }

TEST_F(ServiceTest, health_follows_the_console_link) {
  auto sim = testing::start_simulator();
  ScopedEnv host("QELVO_MIXER_HOST", sim->host());
  start();
  auto health = [&] { return get("/api/health").json(); };
  // The dump is compared so that the order of the members counts too. No exchange with the console
  // has happened yet, hence connected is false.
  EXPECT_EQ(health().dump(), Json({{"ok", true},
                                   {"service", "qelvo-mixer"},
                                   {"version", application_version()},
                                   {"connected", false}})
                                 .dump());
  // The link state follows the last exchange with the console: a completed one sets connected, and
  // the timeout below clears it again.
  run(service->bridge().liveness_scene());
  EXPECT_EQ(health()["connected"], true);
  sim->set_silent(true);
  EXPECT_THROW(run(service->bridge().liveness_scene()), TimeoutError);
  EXPECT_EQ(health()["connected"], false);
  EXPECT_EQ(application_version(), "0.1.0-dev");
}

TEST_F(ServiceTest, reads_the_configuration_at_start) {
  // The data directory has no config.json here, so the copy among the resources supplies the
  // address.
  write(resources / "config.json", R"({"mixer_host": "10.0.0.5"})");
  start();
  EXPECT_EQ(get("/api/config").json(), (Json{{"mixer_host", "10.0.0.5"}, {"auth_required", false}}));
}

TEST_F(ServiceTest, the_environment_wins_over_the_saved_configuration) {
  // Three sources disagree about the address: the environment, the data directory and the
  // resources. The empty pin_hash means no PIN is saved, so auth_required can only come from
  // KESTO_PIN.
  write(data / "config.json", R"({"mixer_host": "10.0.0.5", "pin_hash": ""})");
  write(resources / "config.json", R"({"mixer_host": "10.0.0.6"})");
  ScopedEnv host("QELVO_MIXER_HOST", "10.9.9.9");
  ScopedEnv pin("KESTO_PIN", "2468");
  start();
  EXPECT_EQ(get("/api/config").json(), (Json{{"mixer_host", "10.9.9.9"}, {"auth_required", true}}));
}

TEST_F(ServiceTest, saves_a_new_address_and_tells_the_listeners) {
  start();
  std::vector<std::string> told;
  // The listener is a coroutine. It has run by the time the reply is in, so told can be read
  // without further waiting.
  service->add_host_change_listener([&told](std::string host) -> net::awaitable<void> {
    told.push_back(host);
    co_return;
  });
  // The spaces around the address are trimmed before it is checked, stored and handed on.
  auto const reply = post_config(R"({"mixer_host": "  192.168.1.20 "})");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.json().dump(),
            R"({"ok":true,"mixer_host":"192.168.1.20","auth_required":false,"host_changed":true})");
  EXPECT_EQ(told, std::vector<std::string>{"192.168.1.20"});
  EXPECT_EQ(service->bridge().host(), "192.168.1.20");
  // Comparing the raw text fixes the file's layout as well: member order, two-space indentation
  // and a final newline. An empty pin_hash stands for no PIN.
  EXPECT_EQ(contents(data / "config.json"),
            "{\n  \"schema_version\": 1,\n  \"mixer_host\": \"192.168.1.20\",\n  \"pin_hash\": \"\"\n}\n");
}

TEST_F(ServiceTest, the_same_address_rewrites_the_file_after_a_backup) {
  write(data / "config.json", R"({"mixer_host": "10.0.0.5"})");
  start();
  bool told = false;
  service->add_host_change_listener([&told](std::string) -> net::awaitable<void> {
    told = true;
    co_return;
  });
  // The generation is noted before the request so that an unchanged address can be shown to leave
  // the bridge's connection state alone.
  auto const generation = service->bridge().generation();
  EXPECT_EQ(post_config("{}").json()["host_changed"], false);
  EXPECT_FALSE(told);
  EXPECT_EQ(service->bridge().generation(), generation);
  // Even an empty request saves the configuration, and the short file gains its schema version and
  // PIN hash on the way.
  EXPECT_EQ(saved(), (Json{{"schema_version", 1}, {"mixer_host", "10.0.0.5"}, {"pin_hash", ""}}));
  // An ASSERT, because iterating over a missing directory on the next line would throw.
  ASSERT_TRUE(fs::is_directory(data / "backups"));
  auto const backup = fs::directory_iterator(data / "backups")->path();
  // The backup holds the earlier file byte for byte, not a reformatted copy.
  EXPECT_EQ(contents(backup), R"({"mixer_host": "10.0.0.5"})");
}

TEST_F(ServiceTest, refuses_invalid_requests_and_changes_nothing) {
  write(data / "config.json", R"({"mixer_host": "10.0.0.5"})");
  start();
  struct Case {
    std::string body;
    unsigned status;
    Json answer;
  };
  auto const bad_address = error("Informe um endereço IPv4 válido para a mesa");
  auto const bad_pin = error("O PIN deve ter de 4 a 12 dígitos");
  auto const not_object = error("O corpo da requisição deve ser um objeto JSON");
  // A body that is not a JSON object gets 422, while an object with a bad value gets 400. The PIN
  // lengths sit just outside the limits, 3 and 13 digits against an allowed 4 to 12.
  Case const cases[] = {
      {R"({"mixer_host": "192.168.1.256"})", 400, bad_address},
      {R"({"mixer_host": "192.168.01.20"})", 400, bad_address},
      {R"({"mixer_host": "mesa"})", 400, bad_address},
      {R"({"mixer_host": ""})", 400, bad_address},
      {R"({"mixer_host": 12})", 400, bad_address},
      {R"({"pin": "123"})", 400, bad_pin},
      {R"({"pin": "1234567890123"})", 400, bad_pin},
      {R"({"pin": "12a4"})", 400, bad_pin},
      {R"({"mixer_host": "mesa", "pin": "1"})", 400, bad_address},  // the address is tested first
      {"[1]", 422, not_object},
      {"\"text\"", 422, not_object},
      {"{", 422, not_object},
      {"", 422, not_object},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.body);
    auto const reply = post_config(c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json(), c.answer);
  }
  // The raw text is unchanged and there is no backup directory, so the refusals came before
  // anything was written.
  EXPECT_EQ(contents(data / "config.json"), R"({"mixer_host": "10.0.0.5"})");
  EXPECT_FALSE(fs::exists(data / "backups"));
  EXPECT_EQ(get("/api/config").json(), (Json{{"mixer_host", "10.0.0.5"}, {"auth_required", false}}));
}

TEST_F(ServiceTest, a_pin_guards_later_changes) {
  start();
  // The PIN is trimmed before it is hashed, since the check below succeeds with plain 1234.
  auto const set = post_config(R"({"pin": " 1234 "})");
  EXPECT_EQ(set.json()["auth_required"], true);
  auto const hash = saved()["pin_hash"].get<std::string>();
  EXPECT_TRUE(hash.starts_with("pbkdf2_sha256$1000$")) << hash;
  EXPECT_FALSE(saved().contains("pin"));
  EXPECT_TRUE(run(service->verify_access_pin("1234")));
  // Once a PIN is set, giving none counts as a wrong one. After the PIN is removed at the end of
  // this test, the same call succeeds.
  EXPECT_FALSE(run(service->verify_access_pin(std::nullopt)));

  auto const wrong = error("PIN atual incorreto");
  // Leaving out current_pin is answered just like giving a wrong one.
  EXPECT_EQ(post_config(R"({"mixer_host": "10.0.0.7"})").status, 401u);
  EXPECT_EQ(post_config(R"({"mixer_host": "10.0.0.7"})").json(), wrong);
  EXPECT_EQ(post_config(R"({"current_pin": "4321", "mixer_host": "10.0.0.7"})").status, 401u);
  EXPECT_EQ(post_config(R"({"current_pin": "1234", "mixer_host": "bad"})").status, 400u);  // the PIN comes first
  // Nothing was configured, so this is the built-in address, and the refused requests above have
  // not replaced it.
  EXPECT_EQ(service->bridge().host(), "192.168.100.3");

  auto const kept = post_config(R"({"current_pin": "1234", "mixer_host": "10.0.0.7"})");
  EXPECT_EQ(kept.json()["auth_required"], true);
  EXPECT_EQ(saved()["pin_hash"], hash);  // the PIN stayed, so did its hash

  auto const changed = post_config(R"({"current_pin": "1234", "pin": "987654"})");
  EXPECT_EQ(changed.status, 200u);
  EXPECT_TRUE(run(service->verify_access_pin("987654")));
  EXPECT_FALSE(run(service->verify_access_pin("1234")));

  // An empty pin removes the protection and is exempt from the length rule, whereas a request
  // without the member keeps the current PIN.
  auto const removed = post_config(R"({"current_pin": "987654", "pin": ""})");
  EXPECT_EQ(removed.json()["auth_required"], false);
  EXPECT_EQ(saved()["pin_hash"], "");
  EXPECT_TRUE(run(service->verify_access_pin(std::nullopt)));
}

TEST_F(ServiceTest, an_older_clear_pin_is_accepted_and_saved_hashed) {
  // The file holds the PIN itself under "pin" and has no pin_hash. It works as it is, and the next
  // save replaces it with a hash.
  write(data / "config.json", R"({"mixer_host": "10.0.0.5", "pin": "1357"})");
  start();
  EXPECT_TRUE(run(service->verify_access_pin("1357")));
  EXPECT_FALSE(run(service->verify_access_pin("1358")));
  // The request changes no setting; it is sent to make the service save.
  EXPECT_EQ(post_config(R"({"current_pin": "1357"})").status, 200u);
  EXPECT_FALSE(saved().contains("pin"));
  EXPECT_TRUE(pin_hash_matches(saved()["pin_hash"].get<std::string>(), "1357"));
  EXPECT_TRUE(run(service->verify_access_pin("1357")));
}

TEST_F(ServiceTest, an_environment_pin_must_pass_the_pin_test_when_it_stays) {
  {
    ScopedEnv pin("KESTO_PIN", "12");
    start();
  }
  // The PIN 12 is correct and passes the current_pin check, but a save would keep it, and two
  // digits break the rule of 4 to 12. Replacing it in the same request avoids that test.
  EXPECT_EQ(post_config(R"({"current_pin": "12"})").json(), error("O PIN deve ter de 4 a 12 dígitos"));
  EXPECT_EQ(post_config(R"({"current_pin": "12", "pin": "5555"})").status, 200u);
  EXPECT_TRUE(run(service->verify_access_pin("5555")));
}

TEST_F(ServiceTest, a_failed_write_is_a_server_error_but_the_change_stays) {
  fs::create_directories(data / "config.json");  // cannot be replaced by a file
  start();
  auto const reply = post_config(R"({"mixer_host": "10.0.0.8", "pin": "2468"})");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.json(), error("Erro interno do servidor"));
  // The new address and PIN are already active in memory when the write fails, so the client sees
  // a 500 and yet the service now asks for the new PIN.
  EXPECT_EQ(get("/api/config").json(), (Json{{"mixer_host", "10.0.0.8"}, {"auth_required", true}}));
  EXPECT_TRUE(fs::is_directory(data / "config.json"));
}

// Adds a small built front end to the resources before the service starts, with files just outside
// it that must not be delivered.
class FrontendTest : public ServiceTest {
 protected:
  void SetUp() override {
    write(resources / "static/index.html", "<html>index</html>");
    write(resources / "static/favicon.svg", "<svg/>");
    write(resources / "static/assets/app.js", "console.log(1)");
    // The upper-case extension checks that the content type is chosen without regard to case.
    write(resources / "static/assets/style.CSS", "body{}");
    write(resources / "secret.txt", "secret");
    // The directory name begins with "static", so a check that merely compared path prefixes as
    // text would take this file for part of the front end.
    write(resources / "static_other/x.txt", "sibling");
    // Windows lets only privileged users make links (Wine not at all); the other cases still run.
    std::error_code no_links;
    // The overload with an error code does not throw. Without the link, /link.txt is simply an
    // unknown path and falls back to the index, so the tests still hold.
    fs::create_symlink(resources / "secret.txt", resources / "static/link.txt", no_links);
  }
};

TEST_F(FrontendTest, serves_files_and_falls_back_to_the_index) {
  start();
  struct Case {
    std::string target, body, content_type;
  };
  std::string const html = "text/html; charset=utf-8";
  // A path that matches no file gets the index with status 200, which lets the front end handle
  // its own routes such as /monitor. This includes unknown paths under /api, and a query does not
  // affect the lookup.
  Case const cases[] = {
      {"/", "<html>index</html>", html},
      {"/?desktop=1", "<html>index</html>", html},
      {"/monitor", "<html>index</html>", html},
      {"/api/nothing", "<html>index</html>", html},
      {"/index.html", "<html>index</html>", html},
      {"/favicon.svg", "<svg/>", "image/svg+xml"},
      {"/assets/app.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/assets/style.CSS", "body{}", "text/css; charset=utf-8"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.target);
    auto const reply = get(c.target);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header(boost::beast::http::field::content_type), c.content_type);
  }
  // The favicon exists, but the second target leaves the assets directory to reach it, so it gets
  // the 404 of a missing asset.
  for (std::string const target : {"/assets/missing.js", "/assets/../favicon.svg"}) {  // assets only
    SCOPED_TRACE(target);
    auto const missing = get(target);
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.json(), error("Arquivo não encontrado"));
  }
  // The fallback to the index is for reading only; another method on such a path is refused with
  // 405.
  EXPECT_EQ(run(fetch(service->port(), "POST", "/monitor", "{}")).status, 405u);
}

TEST_F(FrontendTest, never_serves_a_file_outside_the_front_end) {
  start();
  // The targets climb out with plain and percent-encoded dots and slashes, a backslash, a zero
  // byte, a link and an absolute path. The last matters because joining an absolute path to a base
  // with std::filesystem discards the base. They must look like unknown routes and so get the
  // index.
  std::string const targets[] = {
      "/../secret.txt",       "/%2e%2e/secret.txt",       "/..%2fsecret.txt",   "/static/../../secret.txt",
      "/link.txt",            "/../static_other/x.txt",   "/%2e%2e%2fstatic_other%2fx.txt",
      "/..%5csecret.txt",     "/%00/../secret.txt",       "/" + resources.path().string() + "/secret.txt",
  };
  for (auto const& target : targets) {
    SCOPED_TRACE(target);
    auto const reply = get(target);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "<html>index</html>");
  }
  // Below /assets/ there is no fallback to the index, so the same kinds of detour end in 404.
  for (std::string const target : {"/assets/../../secret.txt", "/assets/..%2f..%2fsecret.txt", "/assets/%2e%2e/%2e%2e/secret.txt"}) {
    SCOPED_TRACE(target);
    auto const reply = get(target);
    EXPECT_NE(reply.body, "secret");
    EXPECT_EQ(reply.status, 404u);
  }
}

TEST_F(ServiceTest, an_unbuilt_front_end_answers_503) {
  auto const expected = error("Frontend não compilado. Execute setup.ps1 ou npm run build em frontend.");
  start();  // no static directory at all: no assets route either
  for (std::string const target : {"/", "/monitor", "/assets/app.js"}) {
    SCOPED_TRACE(target);
    auto const reply = get(target);
    EXPECT_EQ(reply.status, 503u);
    EXPECT_EQ(reply.json(), expected);
  }
  // A static directory without index.html still counts as unbuilt, so creating the assets alone
  // does not change the answer.
  write(resources / "static/assets/app.js", "x");  // built later, still without index.html
  EXPECT_EQ(get("/monitor").status, 503u);
  write(resources / "static/index.html", "ok");
  EXPECT_EQ(get("/monitor").body, "ok");  // index.html is looked for on every request
}

}  // namespace
}  // namespace qelvo::service
