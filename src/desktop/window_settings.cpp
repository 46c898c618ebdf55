#include "desktop/window_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "desktop/launcher_constants.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::desktop {

namespace {

std::optional<std::int64_t> whole_number(Json const& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto const number = value.get<std::uint64_t>();
      return static_cast<std::int64_t>(std::min<std::uint64_t>(number, std::numeric_limits<std::int64_t>::max()));
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    auto const number = std::trunc(value.get<double>());
    if (std::isnan(number)) return std::nullopt;
    // Out-of-range sizes only need to land on the right side of the clamp.
    if (number >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    if (number <= -9.0e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
  }
  if (value.is_string()) {
    auto const text = service::trim(value.get_ref<std::string const&>());
    auto const* first = text.data();
    auto const* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return std::nullopt;
    std::int64_t number = 0;
    auto const [end, error] = std::from_chars(first, last, number);
    if (error == std::errc::result_out_of_range) {
      return text.front() == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    if (error != std::errc{} || end != last) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t bounded_dimension(Json const& value, std::int64_t fallback, std::int64_t minimum, std::int64_t maximum) {
  auto const number = whole_number(value);
  if (!number) return fallback;
  return std::clamp(*number, minimum, maximum);
}

std::filesystem::path window_settings_path() { return service::application_data_dir() / WINDOW_SETTINGS_NAME; }

Json load_window_settings(std::filesystem::path const& path) {
  auto settings = service::read_json(path, Json::object());
  return settings.is_object() ? settings : Json::object();
}

WindowSize initial_window_size(Json const& settings) {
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
