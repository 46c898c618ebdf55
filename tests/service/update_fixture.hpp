/*
 * Gives update tests a complete environment: a TLS release server with a certificate from a test
 * authority, a CA bundle that the environment points to, a launcher that records instead of
 * starting programs, and a clock held in a variable. A test builds a release with `release`,
 * serves it with `publish`, then calls `start` with `settings()` and drives the manager. Members
 * depend on one another, so their declaration order matters.
 */
#pragma once
// An update manager against the HTTPS release stand-in, with a recording process launcher,
// a settable clock and its download folder in a temporary directory.
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "release_server.hpp"
#include "service/updates/update_manager.hpp"
#include "support/io_test.hpp"
#include "temp_env.hpp"

namespace qelvo::testing {

// Stands in for the system's process starting; records every call in order.
class RecordingLauncher final : public service::ProcessLauncher {
 public:
  struct Call {
    std::string kind;  // "start" or "run"
    std::filesystem::path program;
    std::vector<std::string> arguments;
    unsigned flags = 0;
    std::chrono::milliseconds limit{0};
  };

  void start_detached(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                      unsigned flags) override {
    // Recorded before the failure is thrown, so a failed start still shows up in `calls()`.
    record({"start", program, arguments, flags, {}});
    if (fail_start) throw std::system_error(std::make_error_code(std::errc::permission_denied), "start");
  }

  // Returns whatever `run_result` gives: an exit code, or nullopt for a program that ran over its
  // limit. `run_result` may also throw, as for a missing program.
  std::optional<int> run(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                         std::chrono::milliseconds limit) override {
    record({"run", program, arguments, 0, limit});
    return run_result();
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
  }

  bool fail_start = false;
  std::function<std::optional<int>()> run_result = [] { return 0; };
  // Called with the mutex held and before the call is stored, so it must not use `calls()`, which
  // would lock the same mutex again.
  std::function<void(Call const&)> on_call;

 private:
  void record(Call call) {
    std::lock_guard lock(_mutex);
    if (on_call) on_call(call);
    _calls.push_back(std::move(call));
  }
  mutable std::mutex _mutex;
  std::vector<Call> _calls;
};

// Two lower-case digits for each byte, high half first: 0x4D becomes "4d", and a digest has 64
// characters.
inline std::string sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<unsigned char const*>(data.data()), data.size(), digest);
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (auto const byte : digest) {
    out.push_back(DIGITS[byte >> 4]);
    out.push_back(DIGITS[byte & 0x0F]);
  }
  return out;
}

// 2025-03-14T12:00:05.250000+00:00
inline std::chrono::system_clock::time_point test_start_time() {
  using namespace std::chrono;
  return sys_days{year{2025} / March / 14} + hours(12) + seconds(5) + milliseconds(250);
}

class UpdateTest : public IoTest {
 protected:
  using Json = service::Json;
  static constexpr char const* LATEST = "/api/v1/releases/latest";

  // `bundle` already names ca.pem when this body runs; the file is written here, before a test can
  // start a manager.
  UpdateTest() { write(temp / "ca.pem", authority.certificate_pem()); }

  service::UpdateSettings settings(std::string platform = "windows", std::string system = "windows") {
    service::UpdateSettings result;
    result.base_url = server.url();
    result.current_version = "1.0.0";
    result.platform = std::move(platform);
    result.architecture = "x64";
    result.running_system = std::move(system);
    result.temporary_dir = temp.path();
    result.timing.check_timeout = std::chrono::seconds(2);
    result.timing.download_timeout = std::chrono::seconds(2);
    // Reads the member at each call, so a test can move time forward after the manager has
    // started.
    result.now = [this] { return now; };
    result.launcher = launcher;
    return result;
  }

  // Replaces an earlier manager, so references returned by previous calls become invalid.
  service::UpdateManager& start(service::UpdateSettings with) {
    manager.reset();
    manager.emplace(io.get_executor(), std::move(with));
    return *manager;
  }

  // A release of `version` whose installer is served at /files/installer with `bytes`.
  Json release(std::string version, std::string const& bytes) {
    // Besides returning the JSON, this installs the served file. Size and digest match `bytes`
    // until a test edits the result.
    server.on("/files/installer", Answer{200, bytes, "application/octet-stream"});
    return Json{{"version", std::move(version)},
                {"title", "Versão nova"},
                {"release_notes", "Correções"},
                {"published_at", "2025-03-01T10:00:00Z"},
                {"is_mandatory", false},
                {"file",
                 {{"download_url", server.url() + "/files/installer"},
                  {"name", "Qelvo-Mixer-Setup.exe"},
                  {"size_bytes", bytes.size()},
                  {"sha256", sha256_hex(bytes)}}}};
  }

  void publish(Json const& release) { server.on(LATEST, Answer{200, Json{{"data", release}}.dump()}); }

  std::filesystem::path folder() const { return temp / "Qelvo Mixer" / "updates"; }

  // Names of the files in the download folder.
  std::vector<std::string> downloaded() const {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code, a missing folder gives an empty list instead of an exception. Directory
    // order is unspecified, hence the sort.
    for (auto const& entry : std::filesystem::directory_iterator(folder(), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Order matters: `bundle` uses `temp`, and `server` uses `authority`. `manager` comes last and
  // is destroyed first, while the things its settings refer to still exist.
  TempDir temp;
  ScopedEnv bundle{"QELVO_MIXER_CA_BUNDLE", (temp / "ca.pem").string()};
  TestAuthority authority{"Qelvo Test CA"};
  ReleaseServer server{authority.issue_server_certificate()};
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::chrono::system_clock::time_point now = test_start_time();
  std::optional<service::UpdateManager> manager;
};

}  // namespace qelvo::testing
