#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/shows/show_file.hpp"

namespace qelvo::service {

inline constexpr char const* SHOWS_FOLDER = "shows";

// Whether `id` has the form of the ids the store makes (12 lowercase hexadecimal digits), so
// that no path from outside ever reaches the file system.
bool valid_show_id(std::string_view id);

// A show's list entry: {"id", "name", "model", "model_label", "saved_at", "program_version"}.
Json show_summary(std::string const& id, ShowFile const& show);

// The shows of the data directory: one file per show in shows/, named by its id, written
// atomically; a show that is overwritten is backed up first. Blocking: runs on the pool.
class ShowStore {
 public:
  explicit ShowStore(std::filesystem::path folder);

  // Every readable show, newest first (by saved_at, then id); unreadable files are skipped.
  std::vector<Json> list() const;
  // The show, or nothing when there is no such id; a ValueError for a file that went bad.
  std::optional<ShowFile> load(std::string const& id) const;
  // The file's path, or nothing when there is no such show.
  std::optional<std::filesystem::path> file(std::string const& id) const;
  // Writes a new show under a fresh id; returns the id.
  std::string add(ShowFile const& show) const;
  // Replaces the show `id` (backed up first); false when there is none.
  bool replace(std::string const& id, ShowFile const& show) const;
  bool remove(std::string const& id) const;

  std::filesystem::path const& folder() const { return _folder; }

 private:
  std::filesystem::path path_of(std::string const& id) const;

  std::filesystem::path _folder;
};

}  // namespace qelvo::service
