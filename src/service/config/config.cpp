#include "service/config/config.hpp"

#include <cstdlib>
#include <system_error>

#include "service/storage/paths.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A saved PIN written by hand may be a number; other kinds are not PINs.
std::optional<std::string> pin_text(Json const& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned() || value.is_number_integer()) return value.dump();
  return std::nullopt;
}

}  // namespace

bool is_valid_pin(std::string_view text) {
  if (text.size() < 4 || text.size() > 12) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

Json read_saved_config(fs::path const& data_file, fs::path const& default_file) {
  std::error_code error;
  auto const& source = fs::exists(data_file, error) ? data_file : default_file;
  auto saved = read_json(source, Json::object());
  return saved.is_object() ? saved : Json::object();
}

ServiceConfig resolve_service_config(Json const& saved, std::optional<std::string> environment_host,
                                     std::optional<std::string> environment_pin) {
  ServiceConfig config;
  if (saved.is_object()) config.saved = saved;
  if (environment_host && !trim(*environment_host).empty()) {
    config.mixer_host = trim(*environment_host);
  } else if (auto host = saved.find("mixer_host"); host != saved.end() && host->is_string() &&
                                                   !trim(host->get<std::string>()).empty()) {
    config.mixer_host = trim(host->get<std::string>());
  }
  if (environment_pin) {
    config.access_pin = AccessPin::in_clear(*environment_pin);
  } else if (auto hash = saved.find("pin_hash"); hash != saved.end() && hash->is_string()) {
    config.access_pin = AccessPin::from_hash(hash->get<std::string>());
  } else if (auto pin = saved.find("pin"); pin != saved.end()) {
    config.access_pin = AccessPin::in_clear(pin_text(*pin).value_or(""));
  }
  return config;
}

ServiceConfig load_service_config(fs::path const& data_dir, fs::path const& resource_dir) {
  auto environment = [](char const* name) -> std::optional<std::string> {
    auto const* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  return resolve_service_config(read_saved_config(data_dir / CONFIG_FILE_NAME, resource_dir / CONFIG_FILE_NAME),
                                environment("QELVO_MIXER_HOST"), environment("KESTO_PIN"));
}

Json config_document(std::string const& mixer_host, std::string const& pin_hash) {
  Json document = Json::object();
  document["schema_version"] = CONFIG_SCHEMA_VERSION;
  document["mixer_host"] = mixer_host;
  document["pin_hash"] = pin_hash;
  return document;
}

}  // namespace qelvo::service
