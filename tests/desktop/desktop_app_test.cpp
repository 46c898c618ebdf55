/*
 * Drives the desktop application object against fake window, tray, message and browser objects,
 * with its settings file in a temporary directory. The tests connect the window's closing handler
 * to the application themselves, so a close request travels from the fake window to the
 * application and back as a yes or no. What was saved is then read from the file again rather than
 * from the application's memory.
 */
#include "desktop/desktop_app.hpp"

#include <gtest/gtest.h>

#include "desktop/desktop_fakes.hpp"
#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using testing::FakeTray;
using testing::FakeWindow;
using testing::TempDir;

constexpr char const* NOTICE =
    "O Qelvo Mixer continuará ativo na bandeja do sistema.\n\n"
    "Use o ícone do Qelvo Mixer para abrir ou encerrar o aplicativo.";

class DesktopAppTest : public ::testing::Test {
 protected:
  DesktopApp make_app(Json settings = Json::object()) {
    // The application works on the fixture's own fakes through pointers. Each test keeps it in a
    // local variable, so it is gone before the fakes are.
    return DesktopApp({&window, &tray, &messages, &browser, [this] { ++stop_requests; }}, dir / "window.json",
                      std::move(settings), {1440, 900}, "http://127.0.0.1:8765");
  }
  Json stored() const { return service::read_json(dir / "window.json", Json()); }

  TempDir dir;
  FakeWindow window;
  FakeTray tray;
  testing::RecordingMessage messages;
  testing::RecordingBrowser browser;
  int stop_requests = 0;
};

TEST_F(DesktopAppTest, FirstCloseShowsTheNoticeOnceAndHides) {
  auto app = make_app(Json{{"zoom", 1.25}});
  window.on_closing([&] { return app.keep_running_in_background(); });
  window.visible = true;

  EXPECT_FALSE(window.request_close());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, "Qelvo Mixer");
  EXPECT_EQ(messages.shown[0].text, NOTICE);
  EXPECT_FALSE(messages.shown[0].error);
  EXPECT_FALSE(window.visible);
  // The whole text is compared, so key order counts too: the unrelated zoom setting survives in
  // front, and the new keys follow it.
  EXPECT_EQ(stored().dump(),
            R"({"zoom":1.25,"schema_version":1,"width":1500,"height":950,"tray_notice_shown":true})");

  app.open_window();
  EXPECT_TRUE(window.visible);
  // The second close saves again but shows no notice. The width of 700 is below the minimum, so
  // 1024 is stored.
  window.current_width = 700;
  EXPECT_FALSE(window.request_close());
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(stored()["width"], 1024);
  EXPECT_EQ(stop_requests, 0);
}

TEST_F(DesktopAppTest, QuittingSavesWithoutTheNoticeAndClosesEverything) {
  auto app = make_app();
  window.on_closing([&] { return app.keep_running_in_background(); });
  tray.start();
  // Too tall on purpose: the saved height is cut to 2160.
  window.current_height = 5000;

  // The fake's destroy() still asks the closing handler, so the window can only go if the
  // application already counts as quitting when it is asked. Otherwise the handler would hide the
  // window and refuse.
  app.exit_application();
  EXPECT_TRUE(app.quitting());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(window.destroyed);
  EXPECT_FALSE(tray.running);
  EXPECT_EQ(stop_requests, 1);
  EXPECT_EQ(stored().dump(), R"({"schema_version":1,"width":1500,"height":2160})");
}

TEST_F(DesktopAppTest, MenuItemsInOrder) {
  auto app = make_app();
  auto const menu = app.tray_menu();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].label, "Abrir Qelvo Mixer");
  EXPECT_TRUE(menu[0].is_default);
  EXPECT_EQ(menu[1].label, "Abrir Monitor no navegador");
  EXPECT_EQ(menu[2].label, "");
  EXPECT_EQ(menu[3].label, "Encerrar");

  // The monitor entry adds its path to the base address and goes to the browser, not to the
  // window.
  menu[1].action();
  EXPECT_EQ(browser.opened, std::vector<std::string>{"http://127.0.0.1:8765/monitor"});
  menu[0].action();
  EXPECT_TRUE(window.visible);
}

}  // namespace
}  // namespace qelvo::desktop
