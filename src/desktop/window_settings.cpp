/*
 * Reads and updates the stored window size, passing each dimension through bounded_dimension both
 * ways, so that a hand-edited or damaged file cannot give an unusable window.
 */
#include "desktop/window_settings.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "desktop/launcher_constants.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::desktop {

std::int64_t bounded_dimension(Json const& value, std::int64_t fallback, std::int64_t minimum, std::int64_t maximum) {
  auto const number = service::whole_number(value);
  if (!number) return fallback;
  // Only a value that was read is clamped: a width of 500 becomes 1024 and 5000 becomes 3840. The
  // fallback is returned untouched, so callers must pass one within the bounds.
  return std::clamp(static_cast<std::int64_t>(*number), minimum, maximum);
}

std::filesystem::path window_settings_path() { return service::application_data_dir() / WINDOW_SETTINGS_NAME; }

Json load_window_settings(std::filesystem::path const& path) {
  auto settings = service::read_json(path, Json::object());
  return settings.is_object() ? settings : Json::object();
}

WindowSize initial_window_size(Json const& settings) {
  // Looks before reading, as at() throws on a missing member; null then leads to the default.
  auto const member = [&](char const* name) { return settings.contains(name) ? settings.at(name) : Json(); };
  return {bounded_dimension(member("width"), DEFAULT_WIDTH, MIN_WIDTH, MAX_WIDTH),
          bounded_dimension(member("height"), DEFAULT_HEIGHT, MIN_HEIGHT, MAX_HEIGHT)};
}

void record_window_size(Json& settings, Json const& width, Json const& height, WindowSize start) {
  settings["schema_version"] = 1;
  settings["width"] = bounded_dimension(width, start.width, MIN_WIDTH, MAX_WIDTH);
  settings["height"] = bounded_dimension(height, start.height, MIN_HEIGHT, MAX_HEIGHT);
}

}  // namespace qelvo::desktop
