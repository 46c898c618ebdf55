/*
 * Puts a web view in a GTK window and runs the GTK main loop for as long as a window is open. A
 * close by the user arrives in on_delete and one by the program in destroy(); both ask the closing
 * handler, and both end in on_destroy, which lowers open_windows and quits the loop at zero. Work
 * from other threads enters through post_to_gtk, and termination signals are dispatched by the
 * same loop.
 */
#include "desktop/gtk/gtk_gui.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/gtk/ayatana_tray.hpp"

namespace qelvo::desktop {

namespace {

// Windows still open; the main loop ends with the last one.
int open_windows = 0;

class GtkWebWindow final : public WebWindow {
 public:
  explicit GtkWebWindow(WindowOptions const& options) {
    _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The extra reference keeps the pointer valid after GTK destroys the widget; the destructor
    // gives it back.
    g_object_ref_sink(_window);
    gtk_window_set_title(GTK_WINDOW(_window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(_window), static_cast<int>(options.width), static_cast<int>(options.height));
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(options.min_width);
    hints.min_height = static_cast<int>(options.min_height);
    gtk_window_set_geometry_hints(GTK_WINDOW(_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (options.maximized) gtk_window_maximize(GTK_WINDOW(_window));
    auto* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(_window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.url.c_str());
    g_signal_connect(_window, "delete-event", G_CALLBACK(&GtkWebWindow::on_delete), this);
    g_signal_connect(_window, "destroy", G_CALLBACK(&GtkWebWindow::on_destroy), this);
    ++open_windows;
  }
  ~GtkWebWindow() override {
    if (!_destroyed) {
      // Disconnected first so that on_destroy is not called on an object being torn down. The
      // count is therefore lowered by hand, and the closing handler is not asked.
      g_signal_handlers_disconnect_by_data(_window, this);
      gtk_widget_destroy(_window);
      --open_windows;
    }
    g_object_unref(_window);
  }

  void show() override {
    if (_destroyed) return;
    gtk_widget_show_all(_window);
    gtk_window_present(GTK_WINDOW(_window));
  }
  void hide() override {
    if (!_destroyed) gtk_widget_hide(_window);
  }
  void destroy() override {
    if (_destroyed) return;
    // gtk_widget_destroy emits no delete-event, so the handler has to be asked here.
    if (_closing && !_closing()) return;
    gtk_widget_destroy(_window);
  }
  std::int64_t width() const override { return size().first; }
  std::int64_t height() const override { return size().second; }
  void on_closing(std::function<bool()> handler) override { _closing = std::move(handler); }

  void set_icon(std::filesystem::path const& file) {
    gtk_window_set_icon_from_file(GTK_WINDOW(_window), file.c_str(), nullptr);
  }

 private:
  std::pair<int, int> size() const {
    int width = 0;
    int height = 0;
    // A destroyed window reports 0 by 0, so the size must be read before the close goes through,
    // as the closing handler does.
    if (!_destroyed) gtk_window_get_size(GTK_WINDOW(_window), &width, &height);
    return {width, height};
  }
  // TRUE keeps the window: the handler vetoed the close.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    return window->_closing && !window->_closing() ? TRUE : FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer self) {
    static_cast<GtkWebWindow*>(self)->_destroyed = true;
    // With one window the count goes from 1 to 0 and gtk_main returns in run().
    if (--open_windows == 0) gtk_main_quit();
  }

  GtkWidget* _window = nullptr;
  bool _destroyed = false;
  std::function<bool()> _closing;
};

}  // namespace

std::unique_ptr<WebWindow> GtkGui::create_window(WindowOptions const& options) {
  auto window = std::make_unique<GtkWebWindow>(options);
  // The caller owns the window; this plain pointer must still be valid when run() walks the list.
  _windows.push_back(window.get());
  return window;
}

std::unique_ptr<TrayIcon> GtkGui::create_tray(TrayOptions options) { return std::make_unique<AyatanaTray>(std::move(options)); }

void GtkGui::run(std::optional<std::filesystem::path> const& window_icon) {
  for (auto* window : _windows) {
    if (window_icon) static_cast<GtkWebWindow*>(window)->set_icon(*window_icon);
    window->show();
  }
  // With no window left there would be no on_destroy to end the loop, so it is not entered.
  if (open_windows > 0) gtk_main();
}

void GtkGui::post(std::function<void()> task) { post_to_gtk(std::move(task)); }

void GtkGui::on_terminate(std::function<void()> handler) {
  _terminate = std::move(handler);
  auto const call = +[](gpointer self) -> gboolean {
    auto& terminate = static_cast<GtkGui*>(self)->_terminate;
    if (terminate) terminate();
    // Keeps the source installed, so a repeated signal calls the handler again. The handler runs
    // from the main loop, not in signal context, and may use GTK.
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, call, this);
  g_unix_signal_add(SIGINT, call, this);
}

void post_to_gtk(std::function<void()> task) {
  // GLib accepts new sources from any thread. Default priority keeps the task from waiting behind
  // redraws, as idle priority would. The heap copy is freed by the last callback once the source
  // is removed.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace qelvo::desktop
