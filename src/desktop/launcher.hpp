#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "desktop/gui.hpp"
#include "desktop/native_message.hpp"
#include "desktop/readiness.hpp"
#include "service/app/service.hpp"

namespace qelvo::desktop {

// What the launcher needs from the system it runs on.
class Platform {
 public:
  virtual ~Platform() = default;
  // Takes the per-user instance lock; true when this process is the only instance.
  virtual bool acquire_single_instance() = 0;
  virtual void focus_existing_window() = 0;
  virtual NativeMessage& message() = 0;
  // The window toolkit, made only when a window is to be shown; absent when it cannot start.
  virtual std::unique_ptr<Gui> gui() = 0;
  virtual UrlOpener& browser() = 0;
};

struct LauncherOptions {
  std::uint16_t port = service::DEFAULT_PORT;
  // Tests listen on loopback only; the application serves the network.
  std::string listen_address = service::DEFAULT_LISTEN_ADDRESS;
  ReadinessTiming readiness;
  // How long the server thread is waited for once it was asked to stop.
  std::chrono::milliseconds stop_wait = std::chrono::seconds(5);
  std::chrono::milliseconds version_check_timeout = std::chrono::seconds(2);
};

// Sets QELVO_MIXER_DESKTOP=1 and QELVO_MIXER_LOG_PATH (the application log) where unset.
void set_environment_defaults();

// What every desktop program does first: the port from QELVO_MIXER_PORT, the environment
// defaults and the log. A problem is told on stderr and gives the exit status to end with.
struct EarlyStart {
  std::uint16_t port = 0;
  std::optional<int> exit_status;
};
EarlyStart start_early();

// The application log, qelvo-mixer.log in the log directory.
std::filesystem::path application_log_path();

// brand/qelvo-mixer.ico of the shipped front-end on Windows when it is there; absent elsewhere.
std::optional<std::filesystem::path> desktop_icon_path(std::filesystem::path const& static_dir);

// The self-test's verdict: empty when the reported version is the expected one.
std::string version_mismatch(std::string const& expected, std::optional<Json> const& health);

// Start-up after logging is set up, through the window's life. Returns the exit status.
int run_launcher(Platform& platform, LauncherOptions const& options);

}  // namespace qelvo::desktop
