// Stands in for the installer in the Windows launcher's tests:
//   launch_probe exit <status>              ends with that status
//   launch_probe sleep <milliseconds>       sleeps, then ends with 0
//   launch_probe record <file> <argument>…  writes the arguments that follow <file> as its own C
//       runtime would see them (UTF-8, one a line) to <file>, then stays until <file>.done exists
//       (at most 30 s), so that the test can look at what it holds while it runs.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace {

std::string narrow(std::wstring const& text) {
  if (text.empty()) return {};
  auto const size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::vector<std::wstring> arguments() {
  int count = 0;
  auto** const split = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> out(split, split + count);
  LocalFree(split);
  return out;
}

int record(std::vector<std::wstring> const& argv) {
  std::filesystem::path const file(argv.at(2));
  auto const part = std::filesystem::path(file).concat(L".part");
  {
    std::ofstream out(part, std::ios::binary);
    for (std::size_t at = 3; at < argv.size(); ++at) out << narrow(argv[at]) << '\n';
  }
  std::filesystem::rename(part, file);  // whole or not at all for the reader
  auto const done = std::filesystem::path(file).concat(L".done");
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace

int main() {
  auto const argv = arguments();
  if (argv.size() < 3) return 100;
  if (argv[1] == L"exit") return std::stoi(argv[2]);
  if (argv[1] == L"sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
    return 0;
  }
  if (argv[1] == L"record") return record(argv);
  return 100;
}
