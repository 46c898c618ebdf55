/*
 * Logs a message at error level whatever its flag, so plain notices appear there too.
 */
#include "desktop/native_message.hpp"

#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

void LoggedMessage::show(std::string const& title, std::string const& message, bool) {
  service::logger(service::DESKTOP_LOGGER)->error("{}: {}", title, message);
}

}  // namespace qelvo::desktop
