#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/protocol/text.hpp"
#include "service/config/access_pin.hpp"
#include "service/storage/json_files.hpp"
#include "service/storage/paths.hpp"
#include "console/models/console_address.hpp"

namespace qelvo::service {

inline constexpr char const* DEFAULT_MIXER_HOST = console::DEFAULT_CONSOLE_HOST;
inline constexpr char const* CONFIG_FILE_NAME = "config.json";
inline constexpr int CONFIG_SCHEMA_VERSION = 1;

// The configuration settled when the service starts.
struct ServiceConfig {
  // The file as read, for the settings kept beside these (OSC).
  Json saved = Json::object();
  std::string mixer_host = DEFAULT_MIXER_HOST;
  AccessPin access_pin;
};

// The saved configuration: the data directory's file when it exists, else the
// shipped default; anything but a readable JSON object counts as {}.
Json read_saved_config(std::filesystem::path const& data_file, std::filesystem::path const& default_file);

// Environment over saved file over defaults. `environment_pin` is KESTO_PIN as set
// (empty text means no PIN); a saved `pin_hash` wins over an older clear `pin`.
ServiceConfig resolve_service_config(Json const& saved, std::optional<std::string> environment_host,
                                     std::optional<std::string> environment_pin);

// The above from QELVO_MIXER_HOST, KESTO_PIN and the files in `data_dir` and `resource_dir`.
ServiceConfig load_service_config(std::filesystem::path const& data_dir, std::filesystem::path const& resource_dir);

// The text of the file: schema_version, mixer_host, pin_hash (empty for none), in that order.
Json config_document(std::string const& mixer_host, std::string const& pin_hash);

using console::is_ipv4_address;
// 4 to 12 ASCII decimal digits.
bool is_valid_pin(std::string_view text);

}  // namespace qelvo::service
