#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/config/access_pin.hpp"
#include "service/musicians/profile_validation.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

inline constexpr char const* MUSICIANS_FILE_NAME = "musicians.json";
inline constexpr int STORAGE_SCHEMA_VERSION = 1;

// The outcome of a musician's login.
struct MusicianLogin {
  enum class Status { accepted, wrong_pin, unavailable };
  Status status = Status::unavailable;
  Json profile;  // the public view when accepted
};

// The musician profiles in `musicians.json` of the data directory, read afresh and written whole
// on every call. Blocking (file I/O, PIN hashing): callers on the event loop run it on a pool and
// serialise the changing calls, so that no two read-change-writes interleave.
class ProfileStore {
 public:
  explicit ProfileStore(std::filesystem::path resource_dir, int pin_hash_iterations = PIN_HASH_ITERATIONS);

  // <data directory>/musicians.json, decided anew on every call.
  std::filesystem::path data_file() const;
  // The default file shipped with the resources.
  std::filesystem::path default_file() const { return _resource_dir / MUSICIANS_FILE_NAME; }

  // The data file if it exists, else the default file; the object form's `profiles` or a bare
  // array. Anything else, unreadable or malformed included, is no profiles. Not validated.
  std::vector<Json> load_profiles() const;
  // {"schema_version": 1, "profiles": [...]} written atomically; clear PINs are hashed first.
  void save_profiles(std::vector<Json> const& profiles, bool backup = false) const;

  Json normalize_profile(Json const& data, Json const* current = nullptr) const;
  Json export_profiles() const;
  std::vector<Json> import_profiles(Json const& document) const;
  // A new salted hash of `pin`.
  std::string hash_pin(std::string_view pin) const;

  // The read-change-write transactions. Each throws ValueError for refused data, before writing.
  // Appends a new profile; the stored profile.
  Json add_profile(Json const& data) const;
  // Changes the first profile with this id; absent when there is none. An empty-text `pin`
  // keeps the current PIN.
  std::optional<Json> update_profile(std::string const& id, Json data) const;
  // Removes every profile with this id; false when there was none.
  bool remove_profile(std::string const& id) const;
  // Replaces the whole list with an export document's profiles, after a backup of the file.
  std::vector<Json> replace_profiles(Json const& document) const;

  // The first enabled profile with this id, checked against `pin` (any PIN for a profile without one).
  MusicianLogin login(std::string const& id, std::string const& pin) const;

 private:
  std::filesystem::path _resource_dir;
  int _pin_hash_iterations;
};

}  // namespace qelvo::service
