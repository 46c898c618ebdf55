#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "service/http/http_message.hpp"

namespace qelvo::service {

inline constexpr std::string_view FRONTEND_NOT_BUILT =
    "Frontend não compilado. Execute setup.ps1 ou npm run build em frontend.";

// The content type for a file name's extension; text types carry charset=utf-8.
std::string_view content_type_for(std::filesystem::path const& file);

// The prebuilt single-page front-end. Nothing outside its directory is ever served,
// whatever the requested path says (.., encoded separators, symbolic links).
class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path frontend_dir);

  // Whether the directory existed when this was made (the /assets route exists only then).
  bool present() const { return _present; }
  std::filesystem::path const& directory() const { return _directory; }

  // A file of the assets subdirectory, or 404.
  HttpResponse asset(std::string_view relative_path) const;
  // The requested file when it is a regular file inside the directory, else index.html;
  // 503 when index.html is missing.
  HttpResponse page(std::string_view request_path) const;

 private:
  std::optional<std::filesystem::path> inside(std::filesystem::path const& root, std::string_view relative) const;

  std::filesystem::path _directory;
  bool _present;
};

}  // namespace qelvo::service
