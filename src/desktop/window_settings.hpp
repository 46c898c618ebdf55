#pragma once
#include <cstdint>
#include <filesystem>

#include "service/storage/json_files.hpp"

namespace qelvo::desktop {

using service::Json;

inline constexpr std::int64_t DEFAULT_WIDTH = 1440;
inline constexpr std::int64_t DEFAULT_HEIGHT = 900;
inline constexpr std::int64_t MIN_WIDTH = 1024;
inline constexpr std::int64_t MAX_WIDTH = 3840;
inline constexpr std::int64_t MIN_HEIGHT = 700;
inline constexpr std::int64_t MAX_HEIGHT = 2160;

// A JSON number (fraction dropped toward zero) or a text holding a decimal whole number, clamped
// into minimum..maximum; anything else (absent, null, other text) gives the default as it is.
std::int64_t bounded_dimension(Json const& value, std::int64_t fallback, std::int64_t minimum, std::int64_t maximum);

// window.json in the data directory.
std::filesystem::path window_settings_path();

// The stored object; a missing, malformed or non-object file counts as an empty object.
Json load_window_settings(std::filesystem::path const& path);

// The size the window opens with, from the stored settings.
struct WindowSize {
  std::int64_t width = DEFAULT_WIDTH;
  std::int64_t height = DEFAULT_HEIGHT;
};
WindowSize initial_window_size(Json const& settings);

// Records the current window size in `settings`, bounded, with `start` standing in for a size
// that cannot be read. Members the launcher does not know are left as they are.
void record_window_size(Json& settings, Json const& width, Json const& height, WindowSize start);

}  // namespace qelvo::desktop
