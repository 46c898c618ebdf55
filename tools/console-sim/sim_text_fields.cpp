#include "sim_text_fields.hpp"

namespace qelvo::console::sim {

TextFields::TextFields(MixerModel const& model, std::string const& address) {
  std::string compact;
  for (char c : model.label)
    if (c != ' ') compact += c;
  _fields = {
      {"DEVNAME", std::string(model.label)},
      {"FW_VER", "2.4.1"},
      {"FW_BUILD", "20240611"},
      {"ETH_DHCP", "off"},
      {"ETH_IP", address},
      {"ETH_NETMASK", "255.255.255.0"},
      {"ETH_GATEWAY", "192.168.100.1"},
      {"ETH_DNS", "192.168.100.1"},
      {"WIFI_MODE", "ap"},
      {"AP_SSID", compact + "-3A7F"},
      {"STA_SSID", ""},
      {"WIFI_STATE", "on"},
  };
}

std::optional<std::string> TextFields::handle(std::string_view text) {
  std::string answer;
  bool asked = false;
  while (!text.empty()) {
    auto const end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto const equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string const key(line.substr(0, equals));
    std::string_view const value = line.substr(equals + 1);
    if (value.empty()) {
      asked = true;
      if (auto known = this->value(key)) answer += key + "=" + *known + "\n";
    } else {
      set(key, std::string(value));
    }
  }
  if (!asked) return std::nullopt;
  return answer;
}

std::optional<std::string> TextFields::value(std::string const& key) const {
  auto it = _fields.find(key);
  if (it == _fields.end()) return std::nullopt;
  return it->second;
}

void TextFields::set(std::string const& key, std::string value) {
  if (key.starts_with("ETH_")) _pending[key] = std::move(value);
  else _fields[key] = std::move(value);
}

void TextFields::restart() {
  for (auto& [key, value] : _pending) _fields[key] = std::move(value);
  _pending.clear();
}

}  // namespace qelvo::console::sim
