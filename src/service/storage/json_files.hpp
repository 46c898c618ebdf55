#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/json/json_values.hpp"

namespace qelvo::service {

// How deeply arrays and objects may nest in JSON that comes from outside. Deeper text is refused
// before any value is built: copying or dumping a value recurses once per level.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// The value of JSON `text`, or a discarded value (`is_discarded()`) when the text is not valid
// JSON or nests deeper than `max_depth`. Every JSON from outside the process is read with this.
Json parse_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// The stored text of a value: 2-space indentation, non-ASCII as itself, LF line
// ends and one final LF. Throws nlohmann::json::type_error for text that is not UTF-8.
std::string json_file_text(Json const& data);

// The parsed file, or `fallback` when it cannot be read or is not valid JSON
// (a leading byte-order mark counts as not valid).
Json read_json(std::filesystem::path const& path, Json fallback);

// "<stem>-YYYYMMDD-HHMMSS-uuuuuu<suffix>.bak" for the local time `when`.
std::string backup_name(std::filesystem::path const& file, std::chrono::system_clock::time_point when);

// Copies `path` into <data dir>/backups (keeping modification time and permission
// bits) and prunes that file's backups to the newest `keep`; absent when `path` is
// not an existing regular file.
std::optional<std::filesystem::path> backup_file(std::filesystem::path const& path, int keep = 10);

// Replaces `path` in one step with the text of `data`, through an owner-only
// temporary file in the same directory that is fsynced and renamed over it.
// With `backup`, the previous file is backed up first. On failure the previous
// file is untouched, no temporary file is left, and the error is thrown.
void atomic_write_json(std::filesystem::path const& path, Json const& data, bool backup = false);

// Deletes the temporary files that atomic_write_json leaves in `directory` when the process dies
// mid-write (".<name>.XXXXXX.tmp"); call it before anything writes there. Returns what it deleted.
std::vector<std::filesystem::path> remove_stale_temporaries(std::filesystem::path const& directory);

}  // namespace qelvo::service
