/*
 * Shows the front-end page in an Edge process and watches that process from the outside. show()
 * brings a known window forward or calls launch(), which starts Edge and a timer on the control
 * window; each tick runs watch(), which finds the window, records its size and notices its end.
 * _edge, _edge_window, _seen and _handover_polls describe one run of Edge, and forget() resets
 * them together before another run begins. _destroyed ends the cycle for good: once it is set,
 * show() does nothing.
 */
#include "desktop/windows/edge_window.hpp"

#include "desktop/other_platforms.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

namespace {

constexpr UINT_PTR WATCH_TIMER = 1;
constexpr UINT WATCH_PERIOD_MS = 500;
// How long an Edge that ended at once is given to show the page in an Edge already running.
constexpr int HANDOVER_POLLS = 20;

// Absent when the variable is unset or empty, and also when it does not fit: the call then answers
// the size it needs instead of a length, and the buffer holds no usable text.
std::optional<std::wstring> environment(wchar_t const* name) {
  wchar_t value[MAX_PATH];
  auto const length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::wstring(value, length);
}

// Reads the key's unnamed value. `size` counts bytes, not characters; a value too long for the
// buffer makes the call fail and so counts as absent.
std::optional<std::wstring> registry_default(HKEY root, DWORD view) {
  constexpr wchar_t APP_PATH[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  wchar_t value[MAX_PATH];
  DWORD size = sizeof value;
  if (::RegGetValueW(root, APP_PATH, nullptr, RRF_RT_REG_SZ | view, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

// The first visible, unowned top-level window of the process.
HWND window_of(DWORD process_id) {
  struct Search {
    DWORD id;
    HWND found;
  } search{process_id, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        // TRUE goes on to the next window, FALSE ends the search. Owned windows, such as dialogs,
        // are passed over so that none is taken for the main window.
        if (owner != search->id || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) != nullptr) return TRUE;
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::optional<StartedProcess> start_process(std::wstring const& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line it is given, so it gets a copy.
  std::wstring writable = command_line;
  if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return std::nullopt;
  }
  ::CloseHandle(process.hThread);
  // The process handle passes to the caller, who must close it; the thread handle is not needed.
  return StartedProcess{process.hProcess, process.dwProcessId};
}

std::wstring quoted_argument(std::wstring const& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (auto const c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as such only before a quote: there each is doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // The closing quote follows, so backslashes at the end are doubled as well: `C:\my dir\` becomes
  // `"C:\my dir\\"`.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::vector<std::filesystem::path> edge_candidates() {
  std::vector<std::filesystem::path> candidates;
  for (auto const& [root, view] : {std::pair{HKEY_CURRENT_USER, DWORD{0}}, std::pair{HKEY_LOCAL_MACHINE, DWORD{RRF_SUBKEY_WOW6464KEY}},
                                   std::pair{HKEY_LOCAL_MACHINE, DWORD{RRF_SUBKEY_WOW6432KEY}}}) {
    if (auto const path = registry_default(root, view)) candidates.emplace_back(*path);
  }
  auto const edge_in = std::filesystem::path("Microsoft") / "Edge" / "Application" / "msedge.exe";
  for (auto const* folder : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    if (auto const path = environment(folder)) candidates.push_back(std::filesystem::path(*path) / edge_in);
  }
  return candidates;
}

std::optional<std::filesystem::path> find_edge() {
  for (auto const& candidate : edge_candidates()) {
    // With an error_code, a path that cannot be examined is passed over instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::wstring edge_command_line(std::filesystem::path const& edge, WindowOptions const& options,
                               std::filesystem::path const& profile_dir) {
  std::vector<std::wstring> const arguments{
      edge.wstring(),
      L"--app=" + widened(options.url),
      L"--user-data-dir=" + profile_dir.wstring(),
      L"--window-size=" + std::to_wstring(options.width) + L"," + std::to_wstring(options.height),
      L"--no-first-run",
      L"--no-default-browser-check",
  };
  std::wstring line;
  // Option and value are quoted as one argument, so a profile folder with a space stays whole:
  // `"--user-data-dir=C:\My Data"`.
  for (auto const& argument : arguments) line += (line.empty() ? L"" : L" ") + quoted_argument(argument);
  if (options.maximized) line += L" --start-maximized";
  return line;
}

// The size is read from the member _options, since the parameter has been moved from by then. This
// relies on _options being declared before _width and _height.
EdgeAppWindow::EdgeAppWindow(ControlWindow& control, WindowOptions options, EdgeSetup setup,
                             std::function<void()> destroyed)
    : _control(control),
      _options(std::move(options)),
      _setup(std::move(setup)),
      _destroyed_signal(std::move(destroyed)),
      _width(_options.width),
      _height(_options.height) {
  _control.on(WM_TIMER, [this](WPARAM timer, LPARAM) -> LRESULT {
    if (timer == WATCH_TIMER) watch();
    return 0;
  });
}

EdgeAppWindow::~EdgeAppWindow() { forget(); }

// While a started Edge has yet to show its window this returns without starting a second one. If
// that process has ended, the old run is dropped and Edge is launched again.
void EdgeAppWindow::show() {
  if (_destroyed) return;
  if (_edge_window != nullptr && ::IsWindow(_edge_window)) {
    ::ShowWindow(_edge_window, ::IsIconic(_edge_window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(_edge_window);
    return;
  }
  // Edge was started and has not shown its window yet.
  if (_edge.process != nullptr && ::WaitForSingleObject(_edge.process, 0) == WAIT_TIMEOUT) return;
  forget();
  launch();
}

// When Edge is missing or fails to start, no timer is set and _edge stays empty, so a later show()
// tries Edge again.
void EdgeAppWindow::launch() {
  auto const log = service::logger(service::DESKTOP_LOGGER);
  if (auto const edge = _setup.find_edge()) {
    auto const command_line = edge_command_line(*edge, _options, _setup.profile_dir);
    if (auto const started = _setup.start(command_line)) {
      _edge = *started;
      ::SetTimer(_control.handle(), WATCH_TIMER, WATCH_PERIOD_MS, nullptr);
      return;
    }
    log->warn("O Microsoft Edge não pôde ser iniciado ({}): a página abre no navegador padrão", ::GetLastError());
  } else {
    log->info("Microsoft Edge não encontrado: a página abre no navegador padrão");
  }
  if (_setup.browser != nullptr) _setup.browser->open(_options.url);
}

void EdgeAppWindow::watch() {
  if (_edge.process == nullptr) return;
  auto* window = window_of(_edge.id);
  if (window == nullptr && !_seen && ::WaitForSingleObject(_edge.process, 0) == WAIT_OBJECT_0) {
    // An Edge already running on this profile takes the page over and the started one ends: the
    // window is then the other process's, found by its title once it shows.
    window = adopt_window_titled();
    // Twenty polls of 500 ms give the other process about 10 seconds. The twentieth miss falls
    // through to the handling of an ended run below.
    if (window == nullptr && ++_handover_polls < HANDOVER_POLLS) return;
  }
  if (window != nullptr) {
    // The icon is sent when the window handle changes, not at each poll.
    if (window != _edge_window) {
      if (!_seen) service::logger(service::DESKTOP_LOGGER)->info("Janela do Microsoft Edge aberta");
      _edge_window = window;
      if (_icon != nullptr) {
        ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(_icon));
        ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(_icon));
      }
    }
    _seen = true;
    RECT frame{};
    // A minimised window's rectangle is not its working size, so the last measured size is kept.
    if (!::IsIconic(window) && ::GetWindowRect(window, &frame)) {
      _width = frame.right - frame.left;
      _height = frame.bottom - frame.top;
    }
    return;
  }
  auto const ended = ::WaitForSingleObject(_edge.process, 0) == WAIT_OBJECT_0;
  if (!_seen && !ended) return;  // still starting
  // Read before forget() clears it. A window that was seen and is now gone counts as closed by the
  // user, even if the process is still running.
  auto const closed_by_user = _seen;
  forget();
  if (!closed_by_user) {
    service::logger(service::DESKTOP_LOGGER)->info("O Microsoft Edge terminou sem mostrar a janela");
    return;
  }
  // When the handler answers false this object stays usable: a later show() launches Edge again.
  if (_closing && !_closing()) return;
  _destroyed = true;
  if (_destroyed_signal) _destroyed_signal();
}

// Windows of this very process are refused. SYNCHRONIZE is enough for waiting on the process, and
// it is opened before the old handle is closed, so a failure leaves _edge as it was.
HWND EdgeAppWindow::adopt_window_titled() {
  auto* const window = ::FindWindowW(nullptr, widened(_options.title).c_str());
  DWORD owner = 0;
  if (window == nullptr || ::GetWindowThreadProcessId(window, &owner) == 0 || owner == ::GetCurrentProcessId()) {
    return nullptr;
  }
  auto* const process = ::OpenProcess(SYNCHRONIZE, FALSE, owner);
  if (process == nullptr) return nullptr;
  ::CloseHandle(_edge.process);
  _edge = {process, owner};
  return window;
}

// Stops watching but leaves Edge's window open. An empty _edge means that there is no run, so a
// second call does nothing.
void EdgeAppWindow::forget() {
  if (_edge.process == nullptr) return;
  ::KillTimer(_control.handle(), WATCH_TIMER);
  ::CloseHandle(_edge.process);
  _edge = {};
  _edge_window = nullptr;
  _seen = false;
  _handover_polls = 0;
}

// The window is noted before forget() clears it, and the watch stops before the close request:
// otherwise the next poll would take the vanished window for one closed by the user. Posting does
// not wait for Edge to respond.
void EdgeAppWindow::close_edge_window() {
  auto* window = _edge_window;
  // A window that the watch has not met yet (Edge was started a moment ago) is closed too.
  if (window == nullptr && _edge.process != nullptr) window = window_of(_edge.id);
  forget();
  if (window != nullptr && ::IsWindow(window)) ::PostMessageW(window, WM_CLOSE, 0, 0);
}

void EdgeAppWindow::hide() { close_edge_window(); }

void EdgeAppWindow::destroy() {
  if (_destroyed) return;
  if (_closing && !_closing()) return;
  close_edge_window();
  // Set before the signal, so a destroy() made from within the callback returns at once.
  _destroyed = true;
  if (_destroyed_signal) _destroyed_signal();
}

}  // namespace qelvo::desktop
