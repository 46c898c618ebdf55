/*
 * Supplies the launcher with its Linux parts: messages, browser, instance lock and GUI. The
 * constructor tries to initialise GTK once, and the result decides whether messages get a dialog
 * and whether gui() returns a toolkit or null.
 */
#include "desktop/gtk/linux_platform.hpp"

#include <gtk/gtk.h>

#include "desktop/gtk/gtk_gui.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

void GtkMessage::show(std::string const& title, std::string const& message, bool error) {
  LoggedMessage().show(title, message, error);
  if (!_display) return;
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                        GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void GioUrlOpener::open(std::string const& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    service::logger(service::DESKTOP_LOGGER)
        ->warn("Não foi possível abrir {} no navegador: {}", url, error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
  }
}

// gtk_init_check reports a missing display instead of ending the process. _display must stay
// declared before _message, which is built from it.
LinuxPlatform::LinuxPlatform() : _display(gtk_init_check(nullptr, nullptr)), _message(_display) {}

bool LinuxPlatform::acquire_single_instance() { return _lock.acquire(instance_lock_path()); }

std::unique_ptr<Gui> LinuxPlatform::gui() {
  if (!_display) return nullptr;
  return std::make_unique<GtkGui>();
}

}  // namespace qelvo::desktop
