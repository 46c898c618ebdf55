// Elsewhere the installer has no part in updates and programs quit on SIGTERM.
#include "service/app/quit_window.hpp"

namespace qelvo::service {

struct QuitWindow::State {};

QuitWindow::QuitWindow(std::function<void()>) {}

QuitWindow::~QuitWindow() = default;

}  // namespace qelvo::service
