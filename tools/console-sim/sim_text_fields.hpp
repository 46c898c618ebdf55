#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/models/mixer_model.hpp"

namespace qelvo::console::sim {

// The console's named text settings (device, firmware, LAN and wireless), read and written
// with "key=value" lines. Wired LAN settings only take effect at the next restart.
class TextFields {
 public:
  TextFields(MixerModel const& model, std::string const& address);

  // One text message: lines with a value set fields, lines with an empty value ask for them.
  // The answer holds "key=value\n" for every asked field the console knows (possibly none);
  // nothing when the message asked for nothing.
  std::optional<std::string> handle(std::string_view text);

  std::optional<std::string> value(std::string const& key) const;
  void set(std::string const& key, std::string value);
  std::map<std::string, std::string> const& pending() const { return _pending; }
  // What the console does on power-up: pending LAN settings become current.
  void restart();

 private:
  std::map<std::string, std::string> _fields;
  std::map<std::string, std::string> _pending;
};

}  // namespace qelvo::console::sim
