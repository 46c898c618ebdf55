#pragma once
#include <filesystem>
#include <string_view>

namespace qelvo::service {

// The step of atomic_write_json that each system does its own way. Creates
// ".<target name>.<six letters or digits>.tmp" beside `target`, exclusively (owner-only where the
// system has POSIX permissions), writes `text`, forces it to stable storage and moves it over
// `target` in one step that is itself made durable. On any failure the temporary file is deleted,
// `target` keeps its previous content and the error is thrown.
void replace_file_durably(std::filesystem::path const& target, std::string_view text);

}  // namespace qelvo::service
