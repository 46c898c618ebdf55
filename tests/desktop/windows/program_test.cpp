// qelvo-mixer.exe itself, started as the user starts it.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/desktop_app.hpp"
#include "desktop/tray_image.hpp"
#include "desktop/windows/control_window.hpp"
#include "desktop/windows/win32_gui.hpp"
#include "desktop/windows/win32_test_support.hpp"
#include "service/app/service.hpp"
#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

// Counts matches that do not overlap, as the search goes on behind each match: "aa" is found twice
// in "aaaa". The part must not be empty, or the search would never move on.
std::size_t count(std::string const& text, std::string const& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// The texts of a dialog's static controls (those of another process answer only WM_GETTEXT).
std::vector<std::wstring> texts_in(HWND dialog) {
  std::vector<std::wstring> texts;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM found) -> BOOL {
        wchar_t name[32] = {};
        ::GetClassNameW(child, name, 32);
        // Room for 511 characters and the terminating zero; a longer text is cut.
        wchar_t text[512] = {};
        ::SendMessageW(child, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
        // Static controls without text, such as one that holds an icon, are left out, so a caller
        // can compare the whole list with the expected texts.
        if (::lstrcmpiW(name, L"Static") == 0 && text[0] != 0) {
          // A lambda passed as a Win32 callback cannot capture, so the address of the vector
          // travels in the LPARAM. EnumChildWindows returns after the last call, so the vector is
          // still alive here.
          reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The settings are environment variables of the test process, which the started program inherits.
// They must therefore be set before the start, and the members keep them in place for the whole
// test.
class ProgramTest : public ::testing::Test {
 protected:
  // Reads the file anew at each call, so it can be polled while the program is still writing.
  std::string log() const { return testing::contents(dir / "data" / "logs" / "qelvo-mixer.log"); }

  // The directory and the port come before the settings built from them, as members are
  // initialised in order of declaration.
  TempDir dir;
  std::uint16_t port = testing::unused_port();
  ScopedEnv data_dir{"QELVO_MIXER_DATA_DIR", (dir / "data").string()};
  ScopedEnv port_setting{"QELVO_MIXER_PORT", std::to_string(port)};
  ScopedEnv mutex{"QELVO_MIXER_MUTEX_NAME", "Local\\QelvoMixerTest" + std::to_string(::GetCurrentProcessId())};
  // A console address where nothing answers: the service starts without a console.
  ScopedEnv console{"QELVO_MIXER_HOST", "127.0.25.1"};
  ScopedEnv discovery{"QELVO_MIXER_DISCOVERY", "configured"};
  // Removed, so that a value from outside cannot move the log away from the place log() reads.
  ScopedEnv log_path{"QELVO_MIXER_LOG_PATH", std::nullopt};
  // Headless is the fixture's default; tests that need windows remove the variable again in their
  // own scope.
  ScopedEnv headless{"QELVO_MIXER_HEADLESS_TEST", "1"};
};

TEST_F(ProgramTest, SelfTestComparesTheReportedVersion) {
  struct Case {
    std::optional<std::string> expected;
    DWORD status;
    std::string logged;
  };
  auto const version = service::application_version();
  // Without an expected version nothing is compared; blanks around one are ignored; a different
  // one ends the program with status 1 and both versions in the log.
  Case const cases[] = {
      {std::nullopt, 0, "INFO qelvo_mixer.desktop: Teste headless concluído\r\n"},
      {" " + version + " ", 0, "INFO qelvo_mixer.desktop: Teste headless concluído\r\n"},
      {"1.2.3", 1, "ERROR qelvo_mixer.desktop: Versão incorreta no executável: esperado 1.2.3, encontrado " + version +
                       "\r\n"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expected.value_or("(unset)"));
    ScopedEnv expected("QELVO_MIXER_EXPECTED_VERSION", c.expected);
    EXPECT_EQ(testing::run_program(testing::desktop_program(), 60s), c.status);
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
  }
  EXPECT_NE(log().find("INFO qelvo_mixer.desktop: Iniciando Qelvo Mixer na porta " + std::to_string(port) + " (win32)"),
            std::string::npos);
  // No window in this mode, so nothing for a second start or the installer to find.
  EXPECT_EQ(::FindWindowW(CONTROL_WINDOW_CLASS, nullptr), nullptr);
}

TEST_F(ProgramTest, SecondStartBringsTheFirstForwardAndEnds) {
  // The inner scope removes the fixture's headless setting and puts it back when the test ends.
  ScopedEnv windowed("QELVO_MIXER_HEADLESS_TEST", std::nullopt);
  // The running instance: its mutex, its (minimised) window and its control window.
  auto* const held = ::CreateMutexW(nullptr, FALSE, widened(mutex_name()).c_str());
  ASSERT_NE(held, nullptr);
  ControlWindow control;
  int open_requests = 0;
  // The control window belongs to this thread, so the handler runs only while the test handles
  // messages, which run_program and pump_until both do.
  control.on(OPEN_WINDOW_MESSAGE, [&](WPARAM, LPARAM) -> LRESULT {
    ++open_requests;
    return 0;
  });
  WNDCLASSW plain{};
  plain.lpfnWndProc = ::DefWindowProcW;
  plain.hInstance = ::GetModuleHandleW(nullptr);
  plain.lpszClassName = L"QelvoMixerTestWindow";
  ::RegisterClassW(&plain);
  // The class is the test's own, so the title is what the second start can know this window by.
  auto* const window = ::CreateWindowExW(0, plain.lpszClassName, L"Qelvo Mixer", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                         nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ::ShowWindow(window, SW_MINIMIZE);
  // Without this the later check that the window is no longer minimised would prove nothing.
  ASSERT_TRUE(::IsIconic(window));

  // Meeting a running instance is a normal end, hence status 0.
  EXPECT_EQ(testing::run_program(testing::desktop_program(), 60s), 0u);
  // The request may have been handled already while run_program served this thread's messages;
  // then this returns at once.
  EXPECT_TRUE(testing::pump_until([&] { return open_requests == 1; }, 10s));
  EXPECT_FALSE(::IsIconic(window));
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_NE(log().find("INFO qelvo_mixer.desktop: Outra instância já está em execução\r\n"), std::string::npos);
  EXPECT_FALSE(local_port_open(port, 200ms));  // the second start never served
  ::DestroyWindow(window);
  ::CloseHandle(held);
}

// The user's run: Edge's window (fake_edge.exe as msedge.exe under Program Files (x86)) with the
// service behind it, closed to the tray and opened again, until the installer asks the program to quit.
TEST_F(ProgramTest, RunsInEdgesWindowAndTheTrayUntilAskedToQuit) {
  ScopedEnv windowed("QELVO_MIXER_HEADLESS_TEST", std::nullopt);
  auto const programs = dir / "Program Files (x86)";
  auto const edge = programs / "Microsoft" / "Edge" / "Application" / "msedge.exe";
  std::filesystem::create_directories(edge.parent_path());
  // The copy has to bear the name and folder layout of the real Edge, since the program looks for
  // it there.
  std::filesystem::copy_file(testing::fake_edge_program(), edge);
  testing::ScopedWideEnv edge_folder(L"ProgramFiles(x86)", programs.wstring());
  auto const edge_log = dir / "edge.log";
  ScopedEnv edge_log_setting("QELVO_TEST_FAKE_EDGE_LOG", edge_log.string());
  // Counts the lines of the log, one for each fake Edge that got as far as its window. A copy that
  // hands its page over ends before it writes, so a handover adds one line, not two.
  auto const edge_starts = [&] {
    auto const text = testing::contents(edge_log);
    return std::count(text.begin(), text.end(), '\n');
  };
  // No answer counts as not serving, so this can be asked before the service is up or after it has
  // gone.
  auto const serving = [&] {
    auto const health = fetch_local_json(port, "/api/health", 2s);
    return health && (*health)["ok"] == Json(true);
  };

  // Started without waiting for its end, as the test has to act on the program while it runs.
  auto const program = start_process(quoted_argument(testing::desktop_program()));
  ASSERT_TRUE(program);
  // A failed check leaves no program behind.
  std::unique_ptr<void, void (*)(HANDLE)> running(program->process, [](HANDLE process) {
    // A wait of zero only asks whether the process has ended. After a normal quit there is nothing
    // to end and just the handle is closed.
    if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) ::TerminateProcess(process, 99);
    ::CloseHandle(process);
  });
  HWND control = nullptr;
  // The condition also stores the handle, which the later messages to the control window need.
  // Both signs are awaited, since the window and Edge's first log line come from different
  // processes.
  ASSERT_TRUE(testing::pump_until(
      [&] { return (control = ::FindWindowW(CONTROL_WINDOW_CLASS, nullptr)) != nullptr && edge_starts() == 1; }, 60s));
  auto const command_line = testing::contents(edge_log);
  // The data directory is new and holds no stored size, so 1440 by 900 is the default.
  WindowOptions const options{"Qelvo Mixer", "http://127.0.0.1:" + std::to_string(port) + "/?desktop=1", 1440, 900,
                              1024, 700, true};
  // The last character is the newline that the fake Edge writes after its command line.
  EXPECT_EQ(widened(command_line.substr(0, command_line.size() - 1)),
            edge_command_line(edge, options, dir / "data" / "edge-profile"));
  EXPECT_TRUE(serving());

  // The user closes Edge's window: the tray notice, and the service keeps serving.
  HWND window = nullptr;
  ASSERT_TRUE(testing::pump_until([&] { return (window = ::FindWindowW(L"FakeEdgeWindow", nullptr)) != nullptr; }, 20s));
  // The window is closed only after the program has logged it as open, so that the program sees an
  // open window go away and not one it never noticed.
  EXPECT_TRUE(testing::pump_until([&] { return count(log(), "Janela do Microsoft Edge aberta") == 1; }, 20s));
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  HWND notice = nullptr;
  // Message boxes have the system's dialog class #32770; the title narrows the search to this
  // program's.
  ASSERT_TRUE(testing::pump_until([&] { return (notice = ::FindWindowW(L"#32770", L"Qelvo Mixer")) != nullptr; }, 20s));
  EXPECT_EQ(texts_in(notice), (std::vector<std::wstring>{widened(tray_notice_text())}));
  EXPECT_NE(tray_notice_text().find("na bandeja do Windows."), std::string::npos);
  ::PostMessageW(notice, WM_COMMAND, IDOK, 0);
  auto const settings = dir / "data" / "window.json";
  // The file is written some time after the notice is answered, so it is polled; a null member
  // does not equal true and the wait goes on.
  EXPECT_TRUE(testing::pump_until([&] { return service::read_json(settings, Json())["tray_notice_shown"] == Json(true); },
                                  20s));
  EXPECT_TRUE(serving());

  // A second start (or "Abrir Qelvo Mixer") opens it again; this time the started Edge hands the
  // page to another Edge process, whose window the program then watches and closes.
  testing::write(edge_log.string() + ".handover", "");
  ::PostMessageW(control, OPEN_WINDOW_MESSAGE, 0, 0);
  // The second line comes from the copy, as the process started by the program has already ended
  // by then.
  EXPECT_TRUE(testing::pump_until(
      [&] { return edge_starts() == 2 && ::FindWindowW(L"FakeEdgeWindow", nullptr) != nullptr; }, 20s));
  EXPECT_TRUE(testing::pump_until([&] { return count(log(), "Janela do Microsoft Edge aberta") == 2; }, 20s));

  // The installer's request: the program quits as "Encerrar" does, Edge's window with it.
  DWORD_PTR result = 0;
  // A result of zero would mean that the window did not handle the message within 5 seconds or was
  // hung.
  ASSERT_NE(::SendMessageTimeoutW(control, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0u);
  EXPECT_TRUE(testing::pump_until([&] { return ::WaitForSingleObject(program->process, 0) == WAIT_OBJECT_0; }, 30s));
  // Starts at 1, so that a failed query cannot pass for a clean exit.
  DWORD status = 1;
  ::GetExitCodeProcess(program->process, &status);
  EXPECT_EQ(status, 0u);
  // Edge's window belongs to another process and may go a little later than the program, so its
  // end is awaited.
  EXPECT_TRUE(testing::pump_until([] { return ::FindWindowW(L"FakeEdgeWindow", nullptr) == nullptr; }, 20s));
  EXPECT_EQ(::FindWindowW(CONTROL_WINDOW_CLASS, nullptr), nullptr);
  EXPECT_FALSE(local_port_open(port, 200ms));
  // Read after the process has ended, so nothing more is added to it.
  auto const text = log();
  EXPECT_NE(text.find("INFO qelvo_mixer.desktop: Qelvo Mixer encerrado\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("O ícone da bandeja não pôde ser mostrado"), std::string::npos) << text;
}

// The picture of a 32-bit icon, top row first, in RGBA.
std::vector<std::uint8_t> pixels_of(HICON icon) {
  // GetIconInfo makes copies of the colour and mask bitmaps, and the caller has to delete both.
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = TRAY_IMAGE_SIZE;
  // A negative height asks for the top row first; a positive one would give the picture upside
  // down.
  format.bmiHeader.biHeight = -TRAY_IMAGE_SIZE;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(TRAY_IMAGE_SIZE * TRAY_IMAGE_SIZE * 4);
  // GetDIBits needs a device context, so the screen's is borrowed and given back.
  auto* const screen = ::GetDC(nullptr);
  ::GetDIBits(screen, info.hbmColor, 0, TRAY_IMAGE_SIZE, pixels.data(), &format, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  // Windows gives blue, green, red, alpha. Swapping the first and third byte of each pixel makes
  // it RGBA: 10, 20, 30, 255 becomes 30, 20, 10, 255.
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

TEST(ProgramIcon, IsTheTrayPicture) {
  // Loaded as data: the icon can be read while none of the program's code runs.
  auto* const program = ::LoadLibraryExW(testing::desktop_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  // Loaded without LR_SHARED, so the icon belongs to the test and is destroyed below.
  auto* const icon = static_cast<HICON>(
      ::LoadImageW(program, MAKEINTRESOURCEW(PROGRAM_ICON_ID), IMAGE_ICON, TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, 0));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(pixels_of(icon), drawn_tray_image().pixels);
  ::DestroyIcon(icon);
  ::FreeLibrary(program);
}

}  // namespace
}  // namespace qelvo::desktop
