// The notification-area icon and the control window with the real Win32 calls, the Edge window
// replaced by the default browser (Wine has no Edge) and the browser recorded.
#include <gtest/gtest.h>

#include "desktop/desktop_app.hpp"
#include "desktop/desktop_fakes.hpp"
#include "desktop/windows/notify_tray.hpp"
#include "desktop/windows/win32_gui.hpp"
#include "desktop/windows/win32_test_support.hpp"
#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

// A separator has no text and gives an empty string; texts are cut at 127 characters.
std::wstring menu_text(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  ::GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

// Takes the message out of the queue, so a second call answers false and a quit does not reach the
// next test on this thread.
bool quit_posted() {
  MSG message;
  return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

class TrayTest : public ::testing::Test {
 protected:
  // The tray needs the app's menu and the app needs the tray, so the app exists first and the tray
  // is attached afterwards. The icon starts last, when the closing and terminate handlers are in
  // place.
  void SetUp() override {
    window->on_closing([this] { return app.keep_running_in_background(); });
    tray = gui.create_tray({"qelvo-mixer", "Qelvo Mixer", drawn_tray_image(), app.tray_menu()});
    app.attach_tray(tray.get());
    gui.on_terminate([this] { app.exit_application(); });
    tray->start();
  }
  void expect_quit() {
    EXPECT_EQ(stop_requests, 1);
    EXPECT_TRUE(app.quitting());
    EXPECT_TRUE(quit_posted());           // the GUI loop ends
    EXPECT_TRUE(messages.shown.empty());  // no tray notice when quitting
    // Quitting writes the size. The settings began as an empty object and no notice was shown, so
    // these three members are all there is.
    EXPECT_EQ(service::read_json(dir / "window.json", Json()).dump(), R"({"schema_version":1,"width":1440,"height":900})");
  }
  // The window belongs to this thread, so SendMessageW calls its procedure directly and the
  // effects are there when it returns, with no messages to pump.
  LRESULT send(UINT message, WPARAM wparam, LPARAM lparam) {
    return ::SendMessageW(gui.control().handle(), message, wparam, lparam);
  }

  testing::TempDir dir;
  testing::RecordingBrowser browser;
  testing::RecordingMessage messages;
  // The lookup finds no Edge, so start_process is not reached and opening the window shows up in
  // the recorded browser.
  Win32Gui gui{EdgeSetup{dir / "edge-profile", [] { return std::nullopt; }, start_process, &browser}};
  std::unique_ptr<WebWindow> window =
      gui.create_window({"Qelvo Mixer", "http://127.0.0.1:8765/?desktop=1", 1440, 900, 1024, 700, true});
  int stop_requests = 0;
  // Holds bare pointers to the members above and so has to follow them; the tray comes after it
  // and is destroyed first.
  DesktopApp app{{window.get(), nullptr, &messages, &browser, [this] { ++stop_requests; }},
                 dir / "window.json",
                 Json::object(),
                 {1440, 900},
                 "http://127.0.0.1:8765"};
  std::unique_ptr<TrayIcon> tray;
};

TEST_F(TrayTest, MenuHoldsThePartsItemsWithTheDefaultFirst) {
  auto* const menu = static_cast<NotifyTray&>(*tray).menu();
  ASSERT_EQ(::GetMenuItemCount(menu), 4);
  EXPECT_EQ(menu_text(menu, 0), L"Abrir Qelvo Mixer");
  EXPECT_EQ(menu_text(menu, 1), L"Abrir Monitor no navegador");
  EXPECT_EQ(::GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(menu_text(menu, 3), L"Encerrar");
  // FALSE asks for the item's command id and not its position.
  EXPECT_EQ(::GetMenuDefaultItem(menu, FALSE, 0), tray_command_id(0));
}

TEST_F(TrayTest, ClicksAndMenuChoicesOpenThePages) {
  send(WM_COMMAND, tray_command_id(1), 0);  // "Abrir Monitor no navegador"
  // The mouse message arrives in lparam, as the shell sends it to the icon's window.
  send(TRAY_CALLBACK_MESSAGE, 0, WM_LBUTTONUP);  // a click takes "Abrir Qelvo Mixer"
  send(WM_COMMAND, tray_command_id(0), 0);
  send(OPEN_WINDOW_MESSAGE, 0, 0);  // a second start
  // One list for all four actions checks their order too, and that none of them opens a page
  // twice.
  EXPECT_EQ(browser.opened, (std::vector<std::string>{"http://127.0.0.1:8765/monitor",
                                                      "http://127.0.0.1:8765/?desktop=1",
                                                      "http://127.0.0.1:8765/?desktop=1",
                                                      "http://127.0.0.1:8765/?desktop=1"}));
  EXPECT_EQ(stop_requests, 0);
  EXPECT_FALSE(quit_posted());
}

TEST_F(TrayTest, EncerrarInTheMenuQuits) {
  // The separator takes a number as well, so "Encerrar" is item 3 and not 2.
  send(WM_COMMAND, tray_command_id(3), 0);
  expect_quit();
}

// The installer's request: WM_CLOSE to the window it finds by its class, handled as "Encerrar".
TEST_F(TrayTest, InstallersCloseQuitsAsEncerrar) {
  auto* const found = ::FindWindowW(CONTROL_WINDOW_CLASS, nullptr);
  // Makes sure that the class name leads to this test's window and not to one of a program that is
  // still running.
  ASSERT_EQ(found, gui.control().handle());
  DWORD_PTR result = 0;
  ASSERT_NE(::SendMessageTimeoutW(found, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0u);
  expect_quit();
}

}  // namespace
}  // namespace qelvo::desktop
