/*
 * Remembers the last known release, decides when to ask for it again, and carries an available
 * update through to a started installer. A status call refreshes the shared state under the check
 * lock when forced or stale, then renders it. An install takes the install lock, forces such a
 * check, validates the rendered answer into a plan, and runs download, verification and start as
 * one job on the worker pool. One stop source reaches both the checks and the installs.
 */
#include "service/updates/update_manager.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "async/blocking.hpp"
#include "service/logging/log_setup.hpp"
#include "service/json/json_values.hpp"
#include "service/storage/paths.hpp"
#include "service/text/ascii_text.hpp"
#include "service/updates/installer.hpp"
#include "service/updates/platform_info.hpp"
#include "service/updates/update_messages.hpp"

#ifndef QELVO_UPDATE_BASE_URL
#define QELVO_UPDATE_BASE_URL ""
#endif

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// Normalised so that later comparisons match: " MacOS " becomes "macos".
std::string setting_or(std::string const& value, std::string (*fallback)()) {
  return lower_ascii(trim(value.empty() ? fallback() : value));
}

// Takes lower-case digits only, so the caller must lower the digest first. The 64 digits spell the
// 32 bytes of a SHA-256.
bool is_sha256(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The scheme of a URL in lower case; empty when it has none.
std::string url_scheme(std::string_view url) {
  // The text before the first colon must look like a scheme: "HTTPS:" gives "https", while
  // "host/x:1" gives nothing because of its "/".
  auto const colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto const scheme = url.substr(0, colon);
  auto const valid = std::ranges::all_of(scheme, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
  return valid ? lower_ascii(scheme) : std::string();
}

std::string status_text(Json const& status, char const* name) { return trim(json_text(status.value(name, Json()))); }

}  // namespace

std::string configured_update_base_url() {
  if (auto configured = environment_setting("QELVO_MIXER_UPDATE_URL")) return *configured;
  return trim(QELVO_UPDATE_BASE_URL);
}

UpdateManager::UpdateManager(net::any_io_executor executor, UpdateSettings settings)
    : _settings(std::move(settings)), _install_lock(executor), _check_lock(executor) {
  _settings.platform = setting_or(_settings.platform, release_platform);
  _settings.architecture = setting_or(_settings.architecture, release_architecture);
  _settings.running_system = setting_or(_settings.running_system, release_platform);
  if (!_settings.now) _settings.now = [] { return std::chrono::system_clock::now(); };
  if (!_settings.launcher) _settings.launcher = system_process_launcher();
  // Without this floor a cache time of zero would send a request for each status call, as the age
  // test below uses >=.
  _settings.timing.cache_time = std::max<std::chrono::system_clock::duration>(_settings.timing.cache_time,
                                                                              std::chrono::minutes(1));
  while (_settings.base_url.ends_with('/')) _settings.base_url.pop_back();
  if (!_settings.base_url.empty()) {
    RemoteApiOptions options;
    options.timeout = _settings.timing.check_timeout;
    options.unreachable_message = CHECK_UNREACHABLE;
    options.invalid_response_message = CHECK_INVALID_RESPONSE;
    options.stop = _stop.get_token();
    _client.emplace(_workers, _settings.base_url, std::move(options));
  }
  // Must follow the creation of the client: configured() asks whether there is one, and the
  // identity keeps that answer as a copy.
  _identity = {configured(), _settings.platform, _settings.architecture, _settings.current_version};
}

UpdateManager::~UpdateManager() {
  // Stop before join: join waits for running jobs, and without the stop that could mean a whole
  // download.
  _stop.request_stop();
  _workers.join();
}

net::awaitable<Json> UpdateManager::status(bool force) {
  // Needs no lock, because without a client nothing ever changes _state.
  if (!configured()) co_return update_status(_identity, _state);
  // Callers that arrive during a check wait here, then find its fresh time and reuse its answer; a
  // forced one still makes its own check.
  auto held = co_await _check_lock.lock();
  auto const now = _settings.now();
  // With the default 30 minutes, a check begun at 12:00 is reused at 12:29 and repeated at 12:30.
  bool const stale = !_state.last_checked_at || now - *_state.last_checked_at >= _settings.timing.cache_time;
  if (force || stale) {
    try {
      // Named outside the co_await: g++ 12 cannot keep the braced list's temporaries in the frame.
      FormParameters parameters{{"platform", _settings.platform},
                                {"architecture", _settings.architecture},
                                {"channel", _settings.channel}};
      auto const answer = co_await _client->get(LATEST_RELEASE_PATH, std::move(parameters));
      auto const data = answer.find("data");
      // An answer without a `data` object is a good check that found no release, so an earlier
      // release is dropped.
      _state.release = data != answer.end() && data->is_object() ? std::optional<Json>(*data) : std::nullopt;
      _state.last_error.clear();
    } catch (RemoteApiError const& error) {
      // A 404 counts as no release being published and not as a failure, so no error is shown.
      if (error.status_code() == 404) {
        _state.release.reset();
        _state.last_error.clear();
      } else {
        _state.last_error = error.what();  // the release from the last good check stays
      }
    }
    _state.last_checked_at = now;  // failures are cached too
  }
  co_return update_status(_identity, _state);
}

net::awaitable<Json> UpdateManager::install_update() {
  // Held until the installer has been started, while status gives up _check_lock on return; status
  // requests are therefore still answered during a download.
  auto held = co_await _install_lock.lock();
  auto answer = co_await status(true);
  // When the forced check fails, the release from the last good one may still be on offer, and the
  // install goes on with it.
  if (answer["update_available"] != true) throw UpdateError(NO_UPDATE);

  InstallPlan plan;
  plan.platform = _settings.platform;
  plan.running_system = _settings.running_system;
  plan.architecture = _settings.architecture;
  plan.version = status_text(answer, "latest_version");
  plan.url = status_text(answer, "download_url");
  plan.sha256 = lower_ascii(status_text(answer, "sha256"));
  plan.published_name = status_text(answer, "file_name");
  if (plan.version.empty() || plan.url.empty() || !is_sha256(plan.sha256)) throw UpdateError(INVALID_INTEGRITY_DATA);
  // Integrity rests on the digest from the release service, whatever the download's scheme.
  if (auto const scheme = url_scheme(plan.url); scheme != "http" && scheme != "https") {
    throw UpdateError(INVALID_INSTALLER_URL);
  }
  plan.expected_size = whole_number(answer["file_size_bytes"]);
  plan.temporary_dir = _settings.temporary_dir;
  plan.download_timeout = _settings.timing.download_timeout;
  plan.file_check_limit = _settings.timing.file_check_limit;
  plan.tls = _client->tls();
  plan.launcher = _settings.launcher;
  plan.stop = _stop.get_token();

  // Named before the co_await and owning its copy (see run_blocking).
  std::function<void()> job = [plan = std::move(plan)] { start_installer(plan, download_and_verify(plan)); };
  // In the job, the download's result is the argument of start_installer, so nothing is started if
  // download_and_verify throws.
  try {
    co_await run_blocking(_workers, std::move(job));
  } catch (UpdateError const&) {
    // Already carries the user's text. This handler must stay first, since UpdateError is a
    // std::exception too and the next one would replace its message.
    throw;
  } catch (std::exception const& error) {
    logger(BACKEND_LOGGER)->warn("Falha ao baixar ou iniciar a atualização: {}", error.what());
    throw UpdateError(INSTALL_FAILED);
  }

  // The status object from before the download is reused, with its message overwritten.
  answer["message"] = _settings.platform == "macos" ? DISK_IMAGE_OPENED : INSTALLER_STARTED;
  answer["ok"] = true;
  co_return answer;
}

}  // namespace qelvo::service
