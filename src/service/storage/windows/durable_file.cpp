// Durable replacement with Windows' own calls: an exclusive CreateFileW, FlushFileBuffers, and
// MoveFileExW with write-through, which returns only once the move is on disk.
#include "service/storage/durable_file.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>

#include <windows.h>

#include "platform/crypto.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

constexpr int NAME_ATTEMPTS = 100;
// Only ASCII letters and digits, as is_temporary_name expects when it looks for leftovers.
constexpr std::string_view NAME_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Call it directly after the failing call, since another system call may replace the thread's last
// error.
[[noreturn]] void throw_last_error(std::string const& what, fs::path const& path) {
  throw fs::filesystem_error(what, path, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

std::string random_part() {
  std::array<std::uint8_t, 6> bytes{};
  platform::random_bytes(bytes);
  std::string part;
  // The remainder picks one of 62 characters: byte 62 gives 'A' again and 255 gives 'H' (index 7).
  for (auto const byte : bytes) part.push_back(NAME_LETTERS[byte % NAME_LETTERS.size()]);
  return part;
}

// Owns the handle of the temporary file and deletes the file unless it was moved away.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path const& target) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
      // The file lies beside the target, so the later move stays within one directory and needs no
      // copy to another volume.
      auto const candidate =
          target.parent_path() / ("." + target.filename().string() + "." + random_part() + ".tmp");
      // Not shared with anyone while it is written; CREATE_NEW fails when the name exists.
      _handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (_handle != INVALID_HANDLE_VALUE) {
        // Set only once the file was created here, so the destructor cannot delete a file of the
        // same name that someone else made.
        _path = candidate;
        return;
      }
      // Only a name already taken is worth another attempt; other errors would just repeat.
      if (GetLastError() != ERROR_FILE_EXISTS) throw_last_error("cannot create temporary file", candidate);
    }
    throw_last_error("cannot create temporary file", target);
  }
  TemporaryFile(TemporaryFile const&) = delete;
  TemporaryFile& operator=(TemporaryFile const&) = delete;
  ~TemporaryFile() {
    // The handle must be closed first: it was opened without sharing, so the file could not be
    // deleted while it is open.
    if (_handle != INVALID_HANDLE_VALUE) CloseHandle(_handle);
    if (!_path.empty()) {
      std::error_code ignored;
      fs::remove(_path, ignored);
    }
  }

  void write_durably(std::string_view text) {
    while (!text.empty()) {
      // WriteFile takes a 32-bit length, so longer text goes out in runs of at most 1 GiB: 2.5 GiB
      // takes runs of 1, 1 and 0.5.
      auto const run = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(_handle, text.data(), run, &written, nullptr)) throw_last_error("cannot write temporary file", _path);
      text.remove_prefix(written);
    }
    if (!FlushFileBuffers(_handle)) throw_last_error("cannot flush temporary file", _path);
    // The member gives up the handle before the close, so the destructor does not close it a
    // second time if this close fails.
    auto const handle = std::exchange(_handle, INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle)) throw_last_error("cannot close temporary file", _path);
  }

  // Needs write_durably to have finished, because the unshared handle would block the move.
  void move_over(fs::path const& target) {
    if (!MoveFileExW(_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw_last_error("cannot replace file", target);
    }
    // The temporary name no longer exists; an empty path tells the destructor to delete nothing.
    _path.clear();
  }

 private:
  HANDLE _handle = INVALID_HANDLE_VALUE;
  fs::path _path;
};

}  // namespace

void replace_file_durably(fs::path const& target, std::string_view text) {
  auto const directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // If a later step throws, this object's destructor removes the temporary file.
  TemporaryFile temporary(directory / target.filename());
  temporary.write_durably(text);
  temporary.move_over(target);
}

}  // namespace qelvo::service
