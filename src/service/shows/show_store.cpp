/*
 * Stores each show as a JSON file in one folder, with a random id as its name. load, replace and
 * remove get their path from file(), which checks the form of the id before it builds a path and
 * then that the file exists. Nothing is cached: each call goes to the folder again, so files added
 * or removed by other means are noticed.
 */
#include "service/shows/show_store.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/crypto.hpp"

namespace qelvo::service {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t SHOW_ID_BYTES = 6;
constexpr std::string_view SHOW_FILE_SUFFIX = ".json";

std::string new_show_id() {
  std::array<std::uint8_t, SHOW_ID_BYTES> bytes{};
  platform::random_bytes(bytes);
  return platform::to_hex(bytes);
}

}  // namespace

bool valid_show_id(std::string_view id) {
  // Each random byte becomes two digits, so 6 bytes give 12 characters. Uppercase digits are
  // refused because the store's own ids are matched in lowercase only.
  return id.size() == SHOW_ID_BYTES * 2 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Json show_summary(std::string const& id, ShowFile const& show) {
  Json summary = Json::object();
  summary["id"] = id;
  summary["name"] = show.name;
  summary["model"] = show.model->key;
  summary["model_label"] = show.model->label;
  summary["saved_at"] = show.saved_at;
  summary["program_version"] = show.program_version;
  return summary;
}

ShowStore::ShowStore(fs::path folder) : _folder(std::move(folder)) {}

fs::path ShowStore::path_of(std::string const& id) const { return _folder / (id + std::string(SHOW_FILE_SUFFIX)); }

std::vector<Json> ShowStore::list() const {
  std::vector<Json> shows;
  std::error_code error;
  // With the error code, a folder that cannot be opened, for instance because it does not exist
  // yet, gives an empty list and no exception.
  for (auto const& entry : fs::directory_iterator(_folder, error)) {
    auto const name = entry.path().filename().string();
    if (!name.ends_with(SHOW_FILE_SUFFIX)) continue;
    auto const id = name.substr(0, name.size() - SHOW_FILE_SUFFIX.size());
    if (!valid_show_id(id)) continue;
    try {
      shows.push_back(show_summary(id, parse_show(read_json(entry.path(), nullptr))));
    } catch (std::exception const&) {
      // A file that is not a show (or no longer one) stays out of the list.
    }
  }
  std::sort(shows.begin(), shows.end(), [](Json const& a, Json const& b) {
    // Timestamps are compared as text, which follows time for the fixed-width form
    // utc_timestamp_now writes. The id settles ties, so the order does not depend on how the
    // folder is walked.
    auto const key = [](Json const& s) { return std::pair(s.at("saved_at").get<std::string>(), s.at("id").get<std::string>()); };
    return key(a) > key(b);
  });
  return shows;
}

std::optional<fs::path> ShowStore::file(std::string const& id) const {
  if (!valid_show_id(id)) return std::nullopt;
  auto path = path_of(id);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return path;
}

std::optional<ShowFile> ShowStore::load(std::string const& id) const {
  auto const path = file(id);
  if (!path) return std::nullopt;
  return parse_show(read_json(*path, nullptr));
}

std::string ShowStore::add(ShowFile const& show) const {
  // An id that already has a file is drawn again, so a new show does not take the place of an
  // existing one.
  auto id = new_show_id();
  while (file(id)) id = new_show_id();
  atomic_write_json(path_of(id), show_document(show));
  return id;
}

bool ShowStore::replace(std::string const& id, ShowFile const& show) const {
  auto const path = file(id);
  if (!path) return false;
  // The last argument asks for the backup; add leaves it out because its file is new.
  atomic_write_json(*path, show_document(show), true);
  return true;
}

bool ShowStore::remove(std::string const& id) const {
  auto const path = file(id);
  if (!path) return false;
  backup_file(*path);  // a show deleted by mistake can still be brought back
  std::error_code error;
  // False means either that there was no such show or that the deletion failed; in the second case
  // the backup step has already run.
  return fs::remove(*path, error);
}

}  // namespace qelvo::service
