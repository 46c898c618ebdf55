/*
 * Reads and writes JSON files on disk. Reading takes the raw bytes through parse_json, which first
 * walks the text to check its depth and builds the value only after that; a failure on the way
 * gives the caller's fallback. Writing makes the whole text first, then the directory, then the
 * optional backup, and leaves the replacement to replace_file_durably. Backups and leftover
 * temporaries are found again by the form of their names, so the code that builds a name and the
 * code that matches it must change together.
 */
#include "service/storage/json_files.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/chrono.h>

#include "service/storage/durable_file.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// Temporary files are ".<target name>" + TEMPORARY_TAIL, the X's six letters or digits
// (durable_file.hpp).
constexpr std::string_view TEMPORARY_TAIL = ".XXXXXX.tmp";
// The number of X's in TEMPORARY_TAIL; is_temporary_name cuts out that many characters.
constexpr std::size_t UNIQUE_PART = 6;

// The length test keeps prefix and ending from sharing characters in a short name.
bool matches_backup_of(std::string const& name, std::string const& prefix, std::string const& ending) {
  return name.size() >= prefix.size() + ending.size() && name.starts_with(prefix) && name.ends_with(ending);
}

void prune_backups(fs::path const& directory, fs::path const& file, int keep) {
  auto const prefix = file.stem().string() + "-";
  // For config.json the prefix is "config-" and the ending ".json.bak", which fits
  // "config-20250102-030405-000678.json.bak" from backup_name.
  auto const ending = file.extension().string() + ".bak";
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (auto const& entry : fs::directory_iterator(directory, error)) {
    auto name = entry.path().filename().string();
    if (matches_backup_of(name, prefix, ending)) names.push_back(std::move(name));
  }
  // The timestamp in the names has a fixed width, so descending text order puts the latest local
  // time first.
  std::sort(names.begin(), names.end(), std::greater<>());
  // A keep of zero or less counts as 1, which also keeps a negative number out of the unsigned
  // index. With keep 10 and 12 names, indexes 10 and 11 are deleted.
  for (std::size_t index = static_cast<std::size_t>(std::max(keep, 1)); index < names.size(); ++index) {
    std::error_code ignored;  // a backup that cannot be deleted stays; the rest still go
    fs::remove(directory / names[index], ignored);
  }
}

bool is_temporary_name(std::string_view name) {
  // The tail has 11 characters, so a name needs at least 13: the dot, one character of the target
  // and the tail. This also keeps the subtractions below from wrapping.
  if (name.size() <= 1 + TEMPORARY_TAIL.size() || !name.starts_with('.') || !name.ends_with(".tmp")) return false;
  // ".config.json.a1B2c3.tmp" has 23 characters: the tail's dot is at 12 and the unique part
  // "a1B2c3" starts at 13.
  auto const unique = name.substr(name.size() - TEMPORARY_TAIL.size() + 1, UNIQUE_PART);
  return name[name.size() - TEMPORARY_TAIL.size()] == '.' &&
         std::ranges::all_of(unique, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Checks nesting without building anything; the parse stops at the first level too deep.
class DepthCheck : public nlohmann::json_sax<Json> {
 public:
  explicit DepthCheck(std::size_t max_depth) : _max_depth(max_depth) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, string_t const&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Returning false ends the parse. Objects and arrays share one counter, so with a limit of 2
  // `[{}]` passes and `[[{}]]` stops at its third level.
  bool start_object(std::size_t) override { return ++_depth <= _max_depth; }
  bool key(string_t&) override { return true; }
  bool end_object() override { --_depth; return true; }
  bool start_array(std::size_t) override { return ++_depth <= _max_depth; }
  bool end_array() override { --_depth; return true; }
  // A syntax error makes sax_parse return false, just as excess depth does, so parse_json treats
  // both alike.
  bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

 private:
  std::size_t _max_depth;
  std::size_t _depth = 0;
};

}  // namespace

Json parse_json(std::string_view text, std::size_t max_depth) {
  DepthCheck check(max_depth);
  // Strict mode is off here, so the walk ends after the first value; text left over, as in `{} x`,
  // is refused by the full parse below.
  if (!Json::sax_parse(text, &check, nlohmann::json::input_format_t::json, false)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

std::string json_file_text(Json const& data) {
  auto text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  text.push_back('\n');
  return text;
}

Json read_json(fs::path const& path, Json fallback) {
  std::string text;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fallback;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return fallback;
  } catch (std::exception const&) {  // a directory, an I/O error
    return fallback;
  }
  // The JSON library skips a leading byte-order mark by itself, so it has to be refused before
  // parsing.
  if (text.starts_with(BYTE_ORDER_MARK)) return fallback;
  auto parsed = parse_json(text);
  if (parsed.is_discarded()) return fallback;
  return parsed;
}

std::string backup_name(fs::path const& file, std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto const seconds = time_point_cast<std::chrono::seconds>(when);
  // The part below a whole second: 12.000678 s leaves 678, which is written as 000678.
  auto const micros = duration_cast<microseconds>(when - seconds).count();
  auto const moment = system_clock::to_time_t(seconds);
  std::tm local{};
  ::localtime_r(&moment, &local);
  // The zero padding matters: prune_backups compares these names as text.
  return fmt::format("{}-{:%Y%m%d-%H%M%S}-{:06}{}.bak", file.stem().string(), local, micros, file.extension().string());
}

std::optional<fs::path> backup_file(fs::path const& path, int keep) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  auto const directory = application_data_dir() / "backups";
  fs::create_directories(directory);
  auto const copy = directory / backup_name(path, std::chrono::system_clock::now());
  // A copy that fails at any step is removed again, so that a partial one does not take a place
  // among the kept backups.
  try {
    fs::remove(copy);  // a same-named backup is replaced, even a read-only one
    fs::copy_file(path, copy);
    fs::last_write_time(copy, fs::last_write_time(path));
    fs::permissions(copy, fs::status(path).permissions(), fs::perm_options::replace);
  } catch (...) {
    fs::remove(copy, error);
    throw;
  }
  // Pruning comes after the copy, so the new backup counts towards `keep` and a failed copy costs
  // no older one.
  prune_backups(directory, path, keep);
  return copy;
}

void atomic_write_json(fs::path const& path, Json const& data, bool backup) {
  // Made before the disk is touched: a value that cannot be dumped throws with no directory or
  // backup created.
  auto const text = json_file_text(data);
  // A bare file name has an empty parent path, which create_directories would not accept.
  auto const directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::create_directories(directory);
  // An exception from the backup ends the write here, with the current file still in place.
  if (backup) backup_file(path);
  replace_file_durably(directory / path.filename(), text);
}

}  // namespace qelvo::service

namespace qelvo::service {

std::vector<fs::path> remove_stale_temporaries(fs::path const& directory) {
  std::vector<fs::path> removed;
  std::error_code error;
  for (auto const& entry : fs::directory_iterator(directory, error)) {
    std::error_code ignored;
    // An entry whose type cannot be read counts as not regular and is left alone.
    if (!entry.is_regular_file(ignored) || !is_temporary_name(entry.path().filename().string())) continue;
    // Only a deletion that succeeded is reported; a file that cannot be removed stays and the loop
    // goes on.
    if (fs::remove(entry.path(), ignored)) removed.push_back(entry.path());
  }
  return removed;
}

}  // namespace qelvo::service
