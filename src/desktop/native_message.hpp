#pragma once
#include <string>

namespace qelvo::desktop {

// A message box for the user: the start-up error and the tray notice. Blocks until dismissed
// where the platform shows one.
class NativeMessage {
 public:
  virtual ~NativeMessage() = default;
  virtual void show(std::string const& title, std::string const& message, bool error) = 0;
};

// The fallback everywhere: the message as an ERROR line of the desktop log ("title: message").
class LoggedMessage final : public NativeMessage {
 public:
  void show(std::string const& title, std::string const& message, bool error) override;
};

}  // namespace qelvo::desktop
