/*
 * Runs the whole launcher with a fake platform but with the real service on a loopback port and
 * real files in a temporary directory. The fixture sets the environment and the log before each
 * test, and the tests then judge exit code, log text, shown messages and saved files. They cover
 * the headless self-test, a port already in use, a second instance, and a full session in which
 * the window is closed, the service goes on and the tray menu ends it.
 */
#include "desktop/launcher.hpp"

#include <gtest/gtest.h>

#include "desktop/desktop_fakes.hpp"
#include "desktop/fake_http_server.hpp"
#include "desktop/startup_error.hpp"
#include "service/logging/log_setup.hpp"
#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::ScopedEnv;
using testing::TempDir;

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service::configure_logging(log_file);
    // A new port for each test, so that one test's service cannot answer another's requests.
    options.port = testing::unused_port();
    options.listen_address = "127.0.0.1";
    // Short timings keep a failing start from holding up the suite, as the wait gives up after 3
    // seconds.
    options.readiness = {.deadline = 3s, .request_timeout = 200ms, .connect_timeout = 50ms, .retry_pause = 20ms};
    options.stop_wait = 5s;
  }
  void TearDown() override { service::stop_logging(); }
  std::string log() const { return testing::contents(log_file); }

  // Declared first because the log path and the data directory below are built from it during
  // construction.
  TempDir dir;
  std::filesystem::path log_file = dir / "logs" / "qelvo-mixer.log";
  ScopedEnv data_dir{"QELVO_MIXER_DATA_DIR", (dir / "data").string()};
  // A console address where nothing answers: the service starts without a console.
  ScopedEnv console{"QELVO_MIXER_HOST", "127.0.25.1"};
  ScopedEnv discovery{"QELVO_MIXER_DISCOVERY", "configured"};
  // No value means the variable is removed, so a setting in the developer's shell cannot switch
  // the other tests into self-test mode.
  ScopedEnv headless{"QELVO_MIXER_HEADLESS_TEST", std::nullopt};
  ScopedEnv expected{"QELVO_MIXER_EXPECTED_VERSION", std::nullopt};
  FakePlatform platform;
  LauncherOptions options;
};

TEST_F(LauncherTest, SelfTestChecksTheReportedVersion) {
  ScopedEnv self_test("QELVO_MIXER_HEADLESS_TEST", "1");
  {
    // The spaces around the version show that the expected value is trimmed before it is compared.
    ScopedEnv version("QELVO_MIXER_EXPECTED_VERSION", " " + service::application_version() + " ");
    EXPECT_EQ(run_launcher(platform, options), 0);
  }
  {
    ScopedEnv version("QELVO_MIXER_EXPECTED_VERSION", "1.2.3");
    EXPECT_EQ(run_launcher(platform, options), 1);
  }
  auto const text = log();
  EXPECT_NE(text.find("INFO qelvo_mixer.desktop: Iniciando Qelvo Mixer na porta " + std::to_string(options.port) +
                      " (linux)\n"),
            std::string::npos);
  EXPECT_NE(text.find("INFO qelvo_mixer.desktop: Teste headless concluído\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR qelvo_mixer.desktop: Versão incorreta no executável: esperado 1.2.3, encontrado " +
                      service::application_version() + "\n"),
            std::string::npos);
  // Even the failed self-test opened no message: a headless run reports through its exit code and
  // log alone.
  EXPECT_TRUE(platform.messages.shown.empty());
}

TEST(VersionMismatch, NamesAnEmptyVersionVazio) {
  // An answer without a version and no answer at all both read as "vazio". An empty result, as in
  // the last case, means that the versions agree.
  EXPECT_EQ(version_mismatch("1.2.3", Json{{"ok", true}}),
            "Versão incorreta no executável: esperado 1.2.3, encontrado vazio");
  EXPECT_EQ(version_mismatch("1.2.3", std::nullopt),
            "Versão incorreta no executável: esperado 1.2.3, encontrado vazio");
  EXPECT_EQ(version_mismatch("1.2.3", Json{{"version", "1.2.4"}}),
            "Versão incorreta no executável: esperado 1.2.3, encontrado 1.2.4");
  EXPECT_EQ(version_mismatch("1.2.3", Json{{"version", "1.2.3"}}), "");
}

TEST_F(LauncherTest, PortHeldByAnotherServiceIsAStartupError) {
  // A real listener takes the port first, and its valid JSON lacks the fields that mark our own
  // service.
  testing::FakeHttpServer other(R"({"status": "fine"})");
  options.port = other.port;
  // Far longer than the 10 seconds allowed below, so the test can only pass if the launcher stops
  // waiting before its deadline.
  options.readiness.deadline = 30s;
  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_launcher(platform, options), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // the failed bind ends the wait

  auto const detail = "A porta " + std::to_string(other.port) + " já está sendo usada por outro serviço.";
  auto const startup_log = dir / "data" / "startup.log";
  // The detail goes into this file and the log, while the message shown to the user gives only the
  // file's path.
  EXPECT_EQ(testing::contents(startup_log), detail);
  ASSERT_EQ(platform.messages.shown.size(), 1u);
  EXPECT_EQ(platform.messages.shown[0].title, "Qelvo Mixer");
  EXPECT_EQ(platform.messages.shown[0].text,
            "O servidor do Qelvo Mixer não pôde ser iniciado.\n\nDetalhes: " + startup_log.string());
  EXPECT_TRUE(platform.messages.shown[0].error);
  EXPECT_NE(log().find("ERROR qelvo_mixer.desktop: Falha de inicialização: " + detail + "\n"), std::string::npos);
}

TEST_F(LauncherTest, SecondInstanceOnlyFocusesTheFirst) {
  platform.only_instance = false;
  EXPECT_EQ(run_launcher(platform, options), 0);
  EXPECT_EQ(platform.focus_requests, 1);
  // Nothing listens, so the second instance did not leave a service behind.
  EXPECT_FALSE(local_port_open(options.port, 100ms));
  EXPECT_NE(log().find("INFO qelvo_mixer.desktop: Outra instância já está em execução\n"), std::string::npos);
}

TEST_F(LauncherTest, WindowCloseHidesAndEncerrarEndsEverything) {
  // Each entry tests one repair on loading: 800 is raised to the minimum width of 1024, the height
  // given as text is read as 5000 and cut to 2160, and zoom is passed through untouched.
  testing::write(dir / "data" / "window.json", R"({"width": 800, "height": "5000", "zoom": 2})");
  bool served_while_hidden = false;
  // The toolkit goes with the launcher's end, so what is checked afterwards is copied here.
  WindowOptions window_options;
  TrayOptions tray_options;
  // The script runs inside run_launcher(), in place of the GUI loop, while the service is up.
  platform.next_gui = std::make_unique<testing::ScriptedGui>([&](testing::FakeWindow& window, testing::FakeTray& tray) {
    window_options = window.options;
    tray_options = tray.options;
    EXPECT_TRUE(tray.running);
    // The first close shows the tray notice and hides the window. That accounts for the single
    // message counted at the end.
    EXPECT_FALSE(window.request_close());
    EXPECT_FALSE(window.visible);
    auto const health = fetch_local_json(options.port, "/api/health", 2s);
    // fetch_local_json may return nothing, so the result is tested before it is opened. Comparing
    // with a JSON true also refuses a 1.
    served_while_hidden = health && (*health)["ok"] == Json(true);
    // Takes the same path as a user's click: the application quits, so the closing handler that
    // refused a moment ago now lets the window go.
    tray.options.menu.at(3).action();  // "Encerrar"
    EXPECT_TRUE(window.destroyed);
  });

  EXPECT_EQ(run_launcher(platform, options), 0);

  auto const& window = window_options;
  EXPECT_EQ(window.title, "Qelvo Mixer");
  EXPECT_EQ(window.url, "http://127.0.0.1:" + std::to_string(options.port) + "/?desktop=1");
  EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(std::int64_t{1024}, std::int64_t{2160}));
  EXPECT_EQ(std::make_pair(window.min_width, window.min_height), std::make_pair(std::int64_t{1024}, std::int64_t{700}));
  EXPECT_TRUE(window.maximized);
  auto const& tray = tray_options;
  EXPECT_EQ(tray.name, "qelvo-mixer");
  EXPECT_EQ(tray.tooltip, "Qelvo Mixer");
  EXPECT_EQ(tray.picture.width, 64);

  EXPECT_TRUE(served_while_hidden);
  EXPECT_EQ(platform.messages.shown.size(), 1u);
  // The size is the one the fake window reports, 1500 by 950, and not the 1024 by 2160 it was
  // created with. Existing keys keep their places and the new ones are appended.
  EXPECT_EQ(service::read_json(dir / "data" / "window.json", Json()).dump(),
            R"({"width":1500,"height":950,"zoom":2,"schema_version":1,"tray_notice_shown":true})");
  EXPECT_FALSE(local_port_open(options.port, 100ms));
  EXPECT_NE(log().find("INFO qelvo_mixer.desktop: Qelvo Mixer encerrado\n"), std::string::npos);
}

}  // namespace
}  // namespace qelvo::desktop
