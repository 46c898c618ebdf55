/*
 * Keeps the musician profiles in a JSON file and treats that file as the only state: each
 * operation loads the whole list, works on its copy and, for a change, writes the whole list back.
 * Nothing here locks, so callers must run changes one at a time, as the musician routes do with
 * their mutex. Normalizing, importing and saving are done by free functions that receive this
 * store's PIN hashing as a callback, so they use its iteration count.
 */
#include "service/musicians/profile_store.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "service/config/config.hpp"
#include "service/musicians/profile_transfer.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

ProfileStore::ProfileStore(fs::path resource_dir, int pin_hash_iterations)
    : _resource_dir(std::move(resource_dir)), _pin_hash_iterations(pin_hash_iterations) {}

fs::path ProfileStore::data_file() const { return application_data_dir() / MUSICIANS_FILE_NAME; }

// The qualified name reaches the free function; unqualified, the call would find this member.
std::string ProfileStore::hash_pin(std::string_view pin) const { return service::hash_pin(pin, _pin_hash_iterations); }

std::vector<Json> ProfileStore::load_profiles() const {
  std::error_code error;
  auto file = data_file();
  // The shipped default serves only until the first save creates the data file; after that it is
  // no longer read.
  if (!fs::exists(file, error)) file = default_file();
  auto const document = read_json(file, nullptr);
  // Accepts both a bare array and an object with a "profiles" member; the pointer selects one
  // without copying the list.
  Json const* list = &document;
  if (document.is_object()) {
    auto const found = document.find("profiles");
    if (found == document.end()) return {};
    list = &*found;
  }
  std::vector<Json> profiles;
  if (!list->is_array()) return profiles;
  // Entries that are not objects cannot describe a profile.
  std::ranges::copy_if(*list, std::back_inserter(profiles), [](Json const& entry) { return entry.is_object(); });
  return profiles;
}

void ProfileStore::save_profiles(std::vector<Json> const& profiles, bool backup) const {
  auto const hash = [this](std::string_view pin) { return hash_pin(pin); };
  Json list = Json::array();
  // Each profile goes through storable_profile with the hash callback on every save, including
  // those that did not change.
  for (auto const& profile : profiles) list.push_back(storable_profile(profile, hash));
  Json document = Json::object();
  document["schema_version"] = STORAGE_SCHEMA_VERSION;
  document["profiles"] = std::move(list);
  atomic_write_json(data_file(), document, backup);
}

Json ProfileStore::normalize_profile(Json const& data, Json const* current) const {
  return service::normalize_profile(data, current, [this](std::string_view pin) { return hash_pin(pin); });
}

Json ProfileStore::export_profiles() const { return export_document(load_profiles()); }

std::vector<Json> ProfileStore::import_profiles(Json const& document) const {
  return service::import_profiles(document, [this](std::string_view pin) { return hash_pin(pin); });
}

Json ProfileStore::add_profile(Json const& data) const {
  auto profiles = load_profiles();
  // Normalized before anything is written, so an exception here leaves the file as it was.
  auto profile = normalize_profile(data);
  profiles.push_back(profile);
  save_profiles(profiles);
  return profile;
}

std::optional<Json> ProfileStore::update_profile(std::string const& id, Json data) const {
  auto profiles = load_profiles();
  auto const found = std::ranges::find_if(profiles, [&](Json const& profile) { return profile_id(profile) == id; });
  if (found == profiles.end()) return std::nullopt;
  // An empty PIN, as a form sends when the field is left blank, is handled as if the field were
  // absent. The parameter is taken by value so that it can be erased here.
  if (auto const pin = data.find("pin"); pin != data.end() && *pin == "") data.erase(pin);
  *found = normalize_profile(data, &*found);
  auto changed = *found;
  save_profiles(profiles);
  return changed;
}

bool ProfileStore::remove_profile(std::string const& id) const {
  auto profiles = load_profiles();
  // Removes every entry with this id, whereas update_profile changes only the first.
  auto const removed = std::erase_if(profiles, [&](Json const& profile) { return profile_id(profile) == id; });
  if (removed == 0) return false;
  save_profiles(profiles);
  return true;
}

std::vector<Json> ProfileStore::replace_profiles(Json const& document) const {
  // The import is converted in full before the save, so a document that makes it throw does not
  // replace the current list. This save asks for a backup because it discards the whole previous
  // list.
  auto profiles = import_profiles(document);
  save_profiles(profiles, true);
  return profiles;
}

MusicianLogin ProfileStore::login(std::string const& id, std::string const& pin) const {
  for (auto const& profile : load_profiles()) {
    // A disabled profile is skipped like one with another id, so both end as unavailable. The
    // first enabled match decides: a wrong PIN there ends the search.
    if (profile_id(profile) != id || !profile_enabled(profile)) continue;
    if (!profile_pin(profile).verify(trim(pin))) return {MusicianLogin::Status::wrong_pin, {}};
    return {MusicianLogin::Status::accepted, public_profile(profile)};
  }
  return {MusicianLogin::Status::unavailable, {}};
}

}  // namespace qelvo::service
