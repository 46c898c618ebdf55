/*
 * Answers requests for front-end files from a directory resolved once, at construction. asset and
 * page both look names up through inside, which yields a path only for a regular file that still
 * lies under the given root once dots and links are resolved. The answers carry the file's path,
 * not its contents. When the lookup fails, asset gives 404 and page falls back to index.html.
 */
#include "service/http/static_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

#include "service/http/json_response.hpp"
#include "service/text/ascii_text.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 27> CONTENT_TYPES{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "application/xml"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".icns", "image/icns"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".pdf", "application/pdf"},
}};

// Compares whole path components, not characters: under root /srv/app, /srv/app/x passes and
// /srv/app2 does not. Both paths must already be canonical, since ".." would count as an ordinary
// component.
bool is_within(fs::path const& root, fs::path const& candidate) {
  auto const [root_end, _] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end();
}

HttpResponse file_response(fs::path const& file, std::string_view cache_control) {
  HttpResponse response;
  response.content_type = std::string(content_type_for(file));
  response.file = file;
  response.headers.emplace_back("Cache-Control", cache_control);
  return response;
}

// weakly_canonical accepts a path whose end does not exist, so a missing directory is not an error
// here.
fs::path resolved_directory(fs::path const& directory) {
  std::error_code error;
  auto resolved = fs::weakly_canonical(fs::absolute(directory, error), error);
  return error ? directory.lexically_normal() : resolved;
}

}  // namespace

std::string_view content_type_for(fs::path const& file) {
  // Only the last extension counts, in lower case: "app.js.MAP" is looked up as ".map".
  auto const extension = lower_ascii(file.extension().string());
  for (auto const& [known, type] : CONTENT_TYPES) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

StaticFiles::StaticFiles(fs::path frontend_dir) : _directory(resolved_directory(frontend_dir)) {
  std::error_code error;
  _present = fs::is_directory(_directory, error);
}

std::optional<fs::path> StaticFiles::inside(fs::path const& root, std::string_view relative) const {
  // A NUL would cut the name short once the system reads it as a C string.
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  while (relative.starts_with('/')) relative.remove_prefix(1);
  std::error_code error;
  auto const root_resolved = fs::weakly_canonical(root, error);
  if (error) return std::nullopt;
  // An absolute right side would replace the root instead of extending it, hence the slashes
  // stripped above. Containment is tested on the resolved path, so a link leading outside is
  // refused.
  auto const candidate = fs::weakly_canonical(root_resolved / fs::path(relative), error);
  if (error || !is_within(root_resolved, candidate) || !fs::is_regular_file(candidate, error)) return std::nullopt;
  return candidate;
}

HttpResponse StaticFiles::asset(std::string_view relative_path) const {
  if (auto file = inside(_directory / "assets", relative_path)) {
    // Caches may reuse an asset for 3600 seconds, one hour; the no-cache of page makes them
    // revalidate before each reuse.
    return file_response(*file, "public, max-age=3600");
  }
  return error_response(404, FILE_NOT_FOUND);
}

HttpResponse StaticFiles::page(std::string_view request_path) const {
  std::error_code error;
  auto const index = _directory / "index.html";
  // Comes first, so without index.html even a file that exists gets 503.
  if (!fs::is_regular_file(index, error)) return error_response(503, FRONTEND_NOT_BUILT);
  // "/" resolves to the directory itself, which is not a regular file, and so ends at index.html.
  if (auto file = inside(_directory, request_path); file && *file != index) {
    return file_response(*file, "no-cache");
  }
  return file_response(index, "no-cache");
}

}  // namespace qelvo::service
