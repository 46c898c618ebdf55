#pragma once
#include <filesystem>
#include <memory>

#include "desktop/gui.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace qelvo::desktop {

// The tray icon as an Ayatana application indicator. Its picture goes to a PNG file in the user's
// runtime directory, since indicators take icons by file.
class AyatanaTray final : public TrayIcon {
 public:
  explicit AyatanaTray(TrayOptions options);
  ~AyatanaTray() override;
  void start() override;
  void stop() override;

 private:
  TrayOptions _options;
  std::filesystem::path _picture_file;
  AppIndicator* _indicator = nullptr;
  GtkWidget* _menu = nullptr;
};

}  // namespace qelvo::desktop
