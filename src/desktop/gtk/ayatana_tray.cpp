/*
 * Shows the tray icon as an indicator with a GTK menu whose items run the actions passed in. The
 * constructor writes the picture, then builds indicator and menu, and start() makes the icon
 * visible. stop() posts its change to the GTK loop, while the constructor, start() and destructor
 * call GTK directly and belong on the GUI thread.
 */
#include "desktop/gtk/ayatana_tray.hpp"

#include <unistd.h>

#include <libayatana-appindicator/app-indicator.h>

#include "desktop/gtk/gtk_gui.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

namespace {

// The process id keeps processes apart: name qelvo-mixer and pid 4321 give
// qelvo-mixer/qelvo-mixer-4321.png. A directory that can't be created shows up later as a failed
// write_png.
std::filesystem::path picture_file(std::string const& name) {
  auto const directory = std::filesystem::path(g_get_user_runtime_dir()) / name;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  return directory / (name + "-" + std::to_string(::getpid()) + ".png");
}

}  // namespace

AyatanaTray::AyatanaTray(TrayOptions options) : _options(std::move(options)), _picture_file(picture_file(_options.name)) {
  if (!_options.picture.write_png(_picture_file)) {
    service::logger(service::DESKTOP_LOGGER)->warn("Não foi possível gravar o ícone da bandeja em {}", _picture_file.string());
  }
  _indicator = app_indicator_new(_options.name.c_str(), _picture_file.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(_indicator, _options.tooltip.c_str());
  _menu = gtk_menu_new();
  // An own reference keeps the menu valid in the destructor after the indicator has been released.
  g_object_ref_sink(_menu);
  for (auto& item : _options.menu) {
    GtkWidget* widget = nullptr;
    if (item.label.empty()) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.label.c_str());
      // The signal holds a pointer into _options.menu, so that vector must not change while the
      // menu exists.
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer action) {
                         (*static_cast<std::function<void()>*>(action))();
                       }),
                       &item.action);
      // The indicator's click (a middle click on most panels) takes the default item.
      if (item.is_default) app_indicator_set_secondary_activate_target(_indicator, widget);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(_menu), widget);
  }
  gtk_widget_show_all(_menu);
  app_indicator_set_menu(_indicator, GTK_MENU(_menu));
}

AyatanaTray::~AyatanaTray() {
  app_indicator_set_status(_indicator, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(_indicator);
  gtk_widget_destroy(_menu);
  g_object_unref(_menu);
  std::error_code error;
  std::filesystem::remove(_picture_file, error);
}

void AyatanaTray::start() { app_indicator_set_status(_indicator, APP_INDICATOR_STATUS_ACTIVE); }

void AyatanaTray::stop() {
  // The extra reference keeps the indicator alive until the posted task runs, even if this object
  // is destroyed first.
  auto* indicator = APP_INDICATOR(g_object_ref(_indicator));
  post_to_gtk([indicator] {
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator);
  });
}

}  // namespace qelvo::desktop
