// The updater's process starting on Windows (CreateProcessW), under Wine: launch_probe.exe, built
// beside this program, stands in for the installer.
#include "service/updates/process_launcher.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "service/storage/system_dirs.hpp"
#include "service/updates/installer.hpp"

namespace qelvo::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path probe() { return executable_dir() / "launch_probe.exe"; }

template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<std::string> lines_of(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(windows_process_launcher, gives_the_exit_status_or_ends_a_program_that_runs_over) {
  auto const launcher = system_process_launcher();
  EXPECT_EQ(launcher->run(probe(), {"exit", "0"}, 10s), 0);
  EXPECT_EQ(launcher->run(probe(), {"exit", "3"}, 10s), 3);

  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(launcher->run(probe(), {"sleep", "30000"}, 200ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // ended, not waited for

  EXPECT_THROW(launcher->run(executable_dir() / "no-such-program.exe", {}, 5s), std::system_error);
}

// As the updater starts the installer: from a folder whose name has a space ("Qelvo Mixer"), with
// its switches, without waiting, and without any handle of the service: an inheritable pipe's
// write end held by the installer would keep the pipe open after the service closed its own.
TEST(windows_process_launcher, starts_the_installer_detached_with_its_arguments_whole_and_no_handle_of_ours) {
  auto const folder = fs::temp_directory_path() / ("Qelvo Mixer launch " + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  auto const installer = folder / "Qelvo-Mixer-Setup-1.2.0.exe";
  fs::copy_file(probe(), installer, fs::copy_options::overwrite_existing);
  auto const record = folder / "arguments.txt";

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));

  std::vector<std::string> const given = {
      "/SILENT", "com espaço", "aspas\"dentro", "termina\\", "duas \\\\", "", "Ação ✓",
  };
  std::vector<std::string> arguments = {"record", record.string()};
  arguments.insert(arguments.end(), given.begin(), given.end());
  system_process_launcher()->start_detached(installer, arguments,
                                            CREATE_NEW_PROCESS_GROUP_FLAG | DETACHED_PROCESS_FLAG);
  // The probe stays until told to go, so the check below sees it running.
  ASSERT_TRUE(wait_for([&] { return fs::exists(record); }, 30s));
  EXPECT_EQ(lines_of(record), given);

  CloseHandle(write_end);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) << "the installer holds our pipe";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read_end);

  std::ofstream(fs::path(record).concat(".done")).put('\n');
  // A running program's file cannot be removed: gone, it tells that the probe has ended.
  EXPECT_TRUE(wait_for([&] {
    std::error_code error;
    return fs::remove(installer, error);
  }, 20s));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qelvo::service
