#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "async/async_mutex.hpp"
#include "service/storage/json_files.hpp"
#include "service/updates/process_launcher.hpp"
#include "service/updates/remote_api.hpp"
#include "service/updates/update_status.hpp"

namespace qelvo::service {

inline constexpr char const* LATEST_RELEASE_PATH = "/api/v1/releases/latest";
inline constexpr char const* RELEASE_CHANNEL = "stable";

// The release service's base URL: QELVO_MIXER_UPDATE_URL when set (tests, staging), else the
// build setting; empty when online updates are not configured.
std::string configured_update_base_url();

struct UpdateTiming {
  // How long a check's answer is reused; anything below a minute counts as a minute.
  std::chrono::system_clock::duration cache_time = std::chrono::minutes(30);
  std::chrono::milliseconds check_timeout{6'000};
  std::chrono::milliseconds download_timeout{30'000};
  std::chrono::milliseconds file_check_limit{20'000};  // hdiutil's run
};

struct UpdateSettings {
  std::string base_url;  // empty: not configured, no client is made
  std::string current_version;
  std::string channel = RELEASE_CHANNEL;
  std::string platform;        // empty: release_platform()
  std::string architecture;    // empty: release_architecture()
  std::string running_system;  // where installers would start; empty: release_platform()
  std::filesystem::path temporary_dir;  // empty: the system's temporary directory
  UpdateTiming timing;
  std::function<std::chrono::system_clock::time_point()> now;  // empty: the system clock
  std::shared_ptr<ProcessLauncher> launcher;                    // empty: system_process_launcher()
};

// Checks the release service for a newer version when asked (answers cached), and downloads,
// verifies and starts the installer on request. Lives on one executor; network, file and
// process work runs on its own worker threads so the event loop never waits on it.
class UpdateManager {
 public:
  UpdateManager(boost::asio::any_io_executor executor, UpdateSettings settings);
  UpdateManager(UpdateManager const&) = delete;
  UpdateManager& operator=(UpdateManager const&) = delete;
  // Ends transfers in flight and waits for the workers.
  ~UpdateManager();

  bool configured() const { return _client.has_value(); }

  // The status object, after a check when `force` is set or the last answer is too old.
  // Check failures never throw: they show as `last_error` and `message`.
  boost::asio::awaitable<Json> status(bool force = false);

  // Downloads, verifies and starts the installer of the available update: the status object with
  // the install message and `ok`. Every failure is an UpdateError with the user's message.
  // Installs run one at a time, each in full.
  boost::asio::awaitable<Json> install_update();

  // Ends transfers in flight (the service is stopping); later ones fail at once.
  void stop() { _stop.request_stop(); }

 private:
  boost::asio::awaitable<void> check();

  UpdateSettings _settings;
  UpdateIdentity _identity;
  std::stop_source _stop;
  boost::asio::thread_pool _workers{2};
  std::optional<JsonApiClient> _client;
  // Lock order: _install_lock, then _check_lock.
  AsyncMutex _install_lock;
  AsyncMutex _check_lock;
  UpdateState _state;
};

}  // namespace qelvo::service
