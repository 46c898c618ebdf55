#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/gui.hpp"
#include "desktop/launcher.hpp"
#include "desktop/native_message.hpp"

namespace qelvo::testing {

struct ShownMessage {
  std::string title;
  std::string text;
  bool error = false;
};

class RecordingMessage final : public desktop::NativeMessage {
 public:
  void show(std::string const& title, std::string const& message, bool error) override {
    shown.push_back({title, message, error});
  }
  std::vector<ShownMessage> shown;
};

class RecordingBrowser final : public desktop::UrlOpener {
 public:
  void open(std::string const& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

// A window that records what was done to it; destroy() asks the closing handler as a real one does.
class FakeWindow final : public desktop::WebWindow {
 public:
  explicit FakeWindow(desktop::WindowOptions options = {}) : options(std::move(options)) {}
  void show() override { visible = true; }
  void hide() override { visible = false; }
  // A handler that returns false vetoes the call, and then neither flag changes. Without a handler
  // the window is destroyed straight away.
  void destroy() override {
    if (closing && !closing()) return;
    destroyed = true;
    visible = false;
  }
  std::int64_t width() const override { return current_width; }
  std::int64_t height() const override { return current_height; }
  void on_closing(std::function<bool()> handler) override { closing = std::move(handler); }

  // A close request from the window manager: true when the window closed.
  bool request_close() {
    // The handler decides here as well, and it may hide the window before it refuses. Unlike
    // destroy(), a granted request leaves the visible flag as it was.
    if (closing && !closing()) return false;
    destroyed = true;
    return true;
  }

  desktop::WindowOptions options;
  std::function<bool()> closing;
  bool visible = false;
  bool destroyed = false;
  // The reported size is fixed at 1500 by 950 until a test changes it. It does not follow the size
  // in the options, which lets a test tell a saved window size from a requested one.
  std::int64_t current_width = 1500;
  std::int64_t current_height = 950;
};

class FakeTray final : public desktop::TrayIcon {
 public:
  explicit FakeTray(desktop::TrayOptions options = {}) : options(std::move(options)) {}
  void start() override { running = true; }
  void stop() override { running = false; }
  desktop::TrayOptions options;
  bool running = false;
};

// A toolkit whose GUI loop runs a script against the window and tray, then returns once the window is gone.
class ScriptedGui final : public desktop::Gui {
 public:
  using Script = std::function<void(FakeWindow&, FakeTray&)>;
  explicit ScriptedGui(Script script) : _script(std::move(script)) {}
  std::unique_ptr<desktop::WebWindow> create_window(desktop::WindowOptions const& options) override {
    auto made = std::make_unique<FakeWindow>(options);
    // The caller owns the window, and this pointer only observes it. It dangles once the caller
    // has released the window, so it is for use while the loop runs.
    window = made.get();
    return made;
  }
  std::unique_ptr<desktop::TrayIcon> create_tray(desktop::TrayOptions options) override {
    auto made = std::make_unique<FakeTray>(std::move(options));
    tray = made.get();
    return made;
  }
  // Both create calls must come before this one, since the window and tray pointers are null until
  // then. The loop lasts exactly as long as the script.
  void run(std::optional<std::filesystem::path> const&) override {
    window->show();
    _script(*window, *tray);
  }
  // Runs the task before returning instead of queueing it, so a script sees the effect on its next
  // line.
  void post(std::function<void()> task) override { task(); }
  void on_terminate(std::function<void()> handler) override { terminate = std::move(handler); }
  std::function<void()> terminate;

  FakeWindow* window = nullptr;
  FakeTray* tray = nullptr;

 private:
  Script _script;
};

class FakePlatform final : public desktop::Platform {
 public:
  bool acquire_single_instance() override { return only_instance; }
  void focus_existing_window() override { ++focus_requests; }
  desktop::NativeMessage& message() override { return messages; }
  // Gives the GUI away, so a second call returns null, as does the first if a test set none.
  std::unique_ptr<desktop::Gui> gui() override { return std::move(next_gui); }
  desktop::UrlOpener& browser() override { return browser_opened; }

  bool only_instance = true;
  int focus_requests = 0;
  RecordingMessage messages;
  RecordingBrowser browser_opened;
  std::unique_ptr<desktop::Gui> next_gui;
};

}  // namespace qelvo::testing
