// qelvo-mixer.exe itself, started as the user starts it.
#include <gtest/gtest.h>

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

class ProgramTest : public ::testing::Test {
 protected:
  std::string log() const { return testing::contents(dir / "data" / "logs" / "qelvo-mixer.log"); }

  TempDir dir;
  std::uint16_t port = testing::unused_port();
  ScopedEnv data_dir{"QELVO_MIXER_DATA_DIR", (dir / "data").string()};
  ScopedEnv port_setting{"QELVO_MIXER_PORT", std::to_string(port)};
  ScopedEnv mutex{"QELVO_MIXER_MUTEX_NAME", "Local\\QelvoMixerTest" + std::to_string(::GetCurrentProcessId())};
  // A console address where nothing answers: the service starts without a console.
  ScopedEnv console{"QELVO_MIXER_HOST", "127.0.25.1"};
  ScopedEnv discovery{"QELVO_MIXER_DISCOVERY", "configured"};
  ScopedEnv log_path{"QELVO_MIXER_LOG_PATH", std::nullopt};
  ScopedEnv headless{"QELVO_MIXER_HEADLESS_TEST", "1"};
};

TEST_F(ProgramTest, SelfTestComparesTheReportedVersion) {
  struct Case {
    std::optional<std::string> expected;
    DWORD status;
    std::string logged;
  };
  auto const version = service::application_version();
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
  ScopedEnv windowed("QELVO_MIXER_HEADLESS_TEST", std::nullopt);
  // The running instance: its mutex, its (minimised) window and its control window.
  auto* const held = ::CreateMutexW(nullptr, FALSE, widened(mutex_name()).c_str());
  ASSERT_NE(held, nullptr);
  ControlWindow control;
  int open_requests = 0;
  control.on(OPEN_WINDOW_MESSAGE, [&](WPARAM, LPARAM) -> LRESULT {
    ++open_requests;
    return 0;
  });
  WNDCLASSW plain{};
  plain.lpfnWndProc = ::DefWindowProcW;
  plain.hInstance = ::GetModuleHandleW(nullptr);
  plain.lpszClassName = L"QelvoMixerTestWindow";
  ::RegisterClassW(&plain);
  auto* const window = ::CreateWindowExW(0, plain.lpszClassName, L"Qelvo Mixer", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                         nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ::ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(window));

  EXPECT_EQ(testing::run_program(testing::desktop_program(), 60s), 0u);
  EXPECT_TRUE(testing::pump_until([&] { return open_requests == 1; }, 10s));
  EXPECT_FALSE(::IsIconic(window));
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_NE(log().find("INFO qelvo_mixer.desktop: Outra instância já está em execução\r\n"), std::string::npos);
  EXPECT_FALSE(local_port_open(port, 200ms));  // the second start never served
  ::DestroyWindow(window);
  ::CloseHandle(held);
}

// The picture of a 32-bit icon, top row first, in RGBA.
std::vector<std::uint8_t> pixels_of(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = TRAY_IMAGE_SIZE;
  format.bmiHeader.biHeight = -TRAY_IMAGE_SIZE;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(TRAY_IMAGE_SIZE * TRAY_IMAGE_SIZE * 4);
  auto* const screen = ::GetDC(nullptr);
  ::GetDIBits(screen, info.hbmColor, 0, TRAY_IMAGE_SIZE, pixels.data(), &format, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

TEST(ProgramIcon, IsTheTrayPicture) {
  auto* const program = ::LoadLibraryExW(testing::desktop_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  auto* const icon = static_cast<HICON>(
      ::LoadImageW(program, MAKEINTRESOURCEW(PROGRAM_ICON_ID), IMAGE_ICON, TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, 0));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(pixels_of(icon), drawn_tray_image().pixels);
  ::DestroyIcon(icon);
  ::FreeLibrary(program);
}

}  // namespace
}  // namespace qelvo::desktop
