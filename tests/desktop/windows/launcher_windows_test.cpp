// The launcher with the Windows platform, its message boxes recorded.
#include <gtest/gtest.h>

#include "desktop/launcher.hpp"
#include "desktop/windows/win32_test_support.hpp"
#include "service/logging/log_setup.hpp"
#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

TEST(WindowsLauncher, PortInUseIsReportedInStartupLogAndAMessageBox) {
  TempDir dir;
  ScopedEnv data_dir("QELVO_MIXER_DATA_DIR", (dir / "data").string());
  ScopedEnv console("QELVO_MIXER_HOST", "127.0.25.1");
  ScopedEnv discovery("QELVO_MIXER_DISCOVERY", "configured");
  // The process id keeps this name apart from that of an installed program or another test run,
  // which would otherwise count as a running instance.
  ScopedEnv mutex("QELVO_MIXER_MUTEX_NAME", "Local\\QelvoMixerLauncherTest" + std::to_string(::GetCurrentProcessId()));
  auto const log_file = dir / "logs" / "qelvo-mixer.log";
  service::configure_logging(log_file);
  // Bound to a port the system picks and held until the test ends, so the launcher's own bind to
  // the same port must fail.
  testing::LoopbackListener other;
  testing::RecordingBoxes api;
  WindowsPlatform platform(api);
  LauncherOptions options;
  options.port = other.port;
  options.listen_address = "127.0.0.1";
  // The 30 s deadline is longer than the 20 s allowed below, so a launcher that waited for
  // readiness to run out would fail the test.
  options.readiness = {.deadline = 30s, .request_timeout = 200ms, .connect_timeout = 50ms, .retry_pause = 20ms};

  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_launcher(platform, options), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);  // the failed bind ends the wait
  // Logging ends before the log file is read below.
  service::stop_logging();

  auto const detail = "A porta " + std::to_string(other.port) + " já está sendo usada por outro serviço.";
  auto const startup_log = dir / "data" / "startup.log";
  EXPECT_EQ(testing::contents(startup_log), detail);
  ASSERT_EQ(api.boxes.size(), 1u);
  EXPECT_EQ(api.boxes[0].title, L"Qelvo Mixer");
  // The box gives the path of startup.log; the reason itself stands in that file and in the log.
  EXPECT_EQ(api.boxes[0].text,
            widened("O servidor do Qelvo Mixer não pôde ser iniciado.\n\nDetalhes: " + startup_log.string()));
  EXPECT_EQ(api.boxes[0].flags, 0x10u);
  EXPECT_NE(testing::contents(log_file).find("ERROR qelvo_mixer.desktop: Falha de inicialização: " + detail),
            std::string::npos);
}

}  // namespace
}  // namespace qelvo::desktop
