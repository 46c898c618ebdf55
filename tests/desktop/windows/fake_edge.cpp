// Stands in for msedge.exe under Wine: appends its command line (UTF-8, one line) to the file named
// by QELVO_TEST_FAKE_EDGE_LOG and shows a top-level window titled "Qelvo Mixer" until it is closed.
// When "<that file>.handover" exists it is removed, and the page goes to a copy started anew while
// this one ends at once, as Edge hands it to an Edge already running on the profile.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  wchar_t log_file[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"QELVO_TEST_FAKE_EDGE_LOG", log_file, MAX_PATH);
  auto const* line = ::GetCommandLineW();
  auto const handover = std::wstring(log_file) + L".handover";
  if (::DeleteFileW(handover.c_str())) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring copy = line;
    if (::CreateProcessW(nullptr, copy.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    }
    return 0;
  }
  std::string text(::WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  text.pop_back();  // the terminating zero
  if (auto* out = ::_wfopen(log_file, L"ab")) {
    std::fprintf(out, "%s\n", text.c_str());
    std::fclose(out);
  }
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcW(window, message, wparam, lparam);
  };
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"FakeEdgeWindow";
  ::RegisterClassW(&window_class);
  auto* const window = ::CreateWindowExW(0, window_class.lpszClassName, L"Qelvo Mixer", WS_OVERLAPPEDWINDOW, 0, 0, 1200,
                                         800, nullptr, nullptr, window_class.hInstance, nullptr);
  ::ShowWindow(window, SW_SHOW);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
