/*
 * Starts programs on Windows, either left to themselves or waited for up to a limit. Both ways go
 * through create, which turns the UTF-8 arguments into one quoted wide command line and returns
 * process and thread handles that its caller must close.
 */
#if defined(_WIN32)
#include <system_error>

#include <windows.h>

#include "service/updates/process_launcher.hpp"

namespace qelvo::service {

namespace {

std::wstring widen(std::string const& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures, the second fills. The length is passed explicitly, so no
  // terminator is counted.
  auto const size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument as the C runtime of the started program splits its command line again.
void append_quoted(std::wstring& line, std::wstring const& argument) {
  // An empty argument needs its pair of quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (auto at = argument.begin();; ++at) {
    std::size_t backslashes = 0;
    while (at != argument.end() && *at == L'\\') {
      ++at;
      ++backslashes;
    }
    if (at == argument.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*at == L'"') {
      // Doubled, plus one to escape the quote itself: one backslash before a quote turns into
      // three.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *at;
  }
  line += L'"';
}

// Started with no inherited handles.
PROCESS_INFORMATION create(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                           DWORD flags) {
  std::wstring line;
  // The program is also the first word of the line, where the started program expects its own
  // name.
  append_quoted(line, program.wstring());
  for (auto const& argument : arguments) {
    line += L' ';
    append_quoted(line, widen(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                      &info)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateProcessW");
  }
  return info;
}

class WindowsProcessLauncher final : public ProcessLauncher {
 public:
  void start_detached(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                      unsigned windows_creation_flags) override {
    auto const info = create(program, arguments, windows_creation_flags);
    // Closing the handles gives up our hold on the process but does not end it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }

  std::optional<int> run(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                         std::chrono::milliseconds limit) override {
    auto const info = create(program, arguments, CREATE_NO_WINDOW);
    CloseHandle(info.hThread);
    std::optional<int> result;
    // A time-out and a failed wait are treated alike: the process is terminated and the result
    // stays absent.
    if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(info.hProcess, &code);
      result = static_cast<int>(code);
    } else {
      TerminateProcess(info.hProcess, 1);
    }
    CloseHandle(info.hProcess);
    return result;
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> system_process_launcher() { return std::make_shared<WindowsProcessLauncher>(); }

}  // namespace qelvo::service
#endif
