// Durable replacement with POSIX calls: mkstemps, fsync, rename, and an fsync of the directory.
#include "service/storage/durable_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

// The X's are made unique by mkstemps.
constexpr std::string_view TEMPORARY_TAIL = ".XXXXXX.tmp";

[[noreturn]] void throw_errno(std::string const& what, fs::path const& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Owns the descriptor of the temporary file and deletes the file unless it was renamed away.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path const& target) {
    auto pattern = (target.parent_path() / ("." + target.filename().string() + std::string(TEMPORARY_TAIL))).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    _descriptor = ::mkstemps(name.data(), 4);  // exclusive create, mode 0600
    if (_descriptor < 0) throw_errno("cannot create temporary file", pattern);
    _path = name.data();
  }
  TemporaryFile(TemporaryFile const&) = delete;
  TemporaryFile& operator=(TemporaryFile const&) = delete;
  ~TemporaryFile() {
    if (_descriptor >= 0) ::close(_descriptor);
    if (!_path.empty()) {
      std::error_code ignored;
      fs::remove(_path, ignored);
    }
  }

  void write_durably(std::string_view text) {
    while (!text.empty()) {
      auto const written = ::write(_descriptor, text.data(), text.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw_errno("cannot write temporary file", _path);
      }
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(_descriptor) != 0) throw_errno("cannot sync temporary file", _path);
    auto const descriptor = std::exchange(_descriptor, -1);
    if (::close(descriptor) != 0) throw_errno("cannot close temporary file", _path);
  }

  void rename_to(fs::path const& target) {
    fs::rename(_path, target);
    _path.clear();
  }

 private:
  int _descriptor = -1;
  fs::path _path;
};

// The rename is durable only once the directory entry is on disk; failing here changes nothing.
void sync_directory(fs::path const& directory) {
  auto const descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

void replace_file_durably(fs::path const& target, std::string_view text) {
  auto const directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  TemporaryFile temporary(directory / target.filename());
  temporary.write_durably(text);
  temporary.rename_to(target);
  sync_directory(directory);
}

}  // namespace qelvo::service
