/*
 * Fetches an installer, proves it matches its plan and starts it. download_and_verify picks the
 * name and folder, then lets fetch_and_check stream the body through a PieceWriter into the
 * ".part" file and compare size, digest and file type. Only after that does a rename give the file
 * its final name. start_installer is a separate step that hands the path to the plan's launcher
 * without repeating a check, so it belongs after a download_and_verify that returned.
 */
#include "service/updates/installer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/crypto.hpp"
#include "service/updates/http_transfer.hpp"
#include "service/updates/installer_files.hpp"
#include "service/updates/update_messages.hpp"

namespace qelvo::service {

namespace fs = std::filesystem;

namespace {

// The body on its way to the ".part" file: gathered into 1 MiB pieces, each written and fed to
// the digest, so the file is never held in memory whole.
class PieceWriter {
 public:
  explicit PieceWriter(fs::path const& file)
      : _out(file, std::ios::binary | std::ios::trunc) {
    if (!_out) throw std::system_error(errno, std::generic_category(), "open " + file.string());
    // Room for one full piece up front; clear() keeps that capacity, so the buffer does not grow
    // again during the download.
    _piece.reserve(DOWNLOAD_PIECE_BYTES);
  }

  // Fills the current piece and writes it whenever it is full, whatever the size of the incoming
  // data. With 1,048,000 bytes gathered, 1,000 more are split: 576 complete the piece of
  // 1,048,576, which is written, and 424 start the next.
  void add(std::string_view data) {
    _count += data.size();
    while (!data.empty()) {
      auto const taken = std::min(data.size(), DOWNLOAD_PIECE_BYTES - _piece.size());
      _piece.insert(_piece.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
      data.remove_prefix(taken);
      if (_piece.size() == DOWNLOAD_PIECE_BYTES) write_piece();
    }
  }

  // Writes the last piece and closes the file: the digest in lower-case hexadecimal.
  std::string finish() {
    // The rest is usually shorter than a piece; when the body was an exact multiple of the piece
    // size, nothing is left and this does nothing.
    write_piece();
    // Closing flushes the stream's own buffer, so a full disk may show only here; the state is
    // therefore tested after the close.
    _out.close();
    if (!_out) throw std::runtime_error("writing the installer failed");
    return platform::to_hex(_digest.finish());
  }

  std::uint64_t count() const { return _count; }

 private:
  void write_piece() {
    if (_piece.empty()) return;
    _out.write(_piece.data(), static_cast<std::streamsize>(_piece.size()));
    if (!_out) throw std::runtime_error("writing the installer failed");
    _digest.update(std::string_view(_piece.data(), _piece.size()));
    _piece.clear();
  }

  std::ofstream _out;
  platform::Sha256 _digest;
  std::vector<char> _piece;
  std::uint64_t _count = 0;
};

void check_windows_installer(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  char start[2] = {};
  if (!in.read(start, 2) || start[0] != 'M' || start[1] != 'Z') throw UpdateError(NOT_WINDOWS_INSTALLER);
}

// Tells "could not check" from "checked and wrong": a launcher that throws or a run over the limit
// gives DISK_IMAGE_UNCHECKED, a non-zero exit status gives NOT_DISK_IMAGE.
void check_disk_image(InstallPlan const& plan, fs::path const& file) {
  std::optional<int> status;
  try {
    status = plan.launcher->run(HDIUTIL_PROGRAM, {"imageinfo", file.string()}, plan.file_check_limit);
  } catch (std::exception const&) {
    throw UpdateError(DISK_IMAGE_UNCHECKED);
  }
  if (!status) throw UpdateError(DISK_IMAGE_UNCHECKED);
  if (*status != 0) throw UpdateError(NOT_DISK_IMAGE);
}

void check_file_type(InstallPlan const& plan, fs::path const& file) {
  if (plan.platform == "windows") return check_windows_installer(file);
  if (plan.platform == "macos") return check_disk_image(plan, file);
  throw UpdateError(unsupported_platform_message(plan.platform));
}

// Steps after the folder is known; the caller removes the ".part" file when one of them fails.
void fetch_and_check(InstallPlan const& plan, fs::path const& part) {
  PieceWriter writer(part);
  bool too_long = false;
  TransferRequest request;
  request.url = plan.url;
  request.headers = {UPDATER_USER_AGENT};
  request.timeout = plan.download_timeout;
  request.tls = plan.tls;
  request.fail_on_error_status = true;
  request.stop = plan.stop;
  // An absent, zero or negative size switches off both size checks below; the digest still has to
  // match.
  bool const sized = plan.expected_size && *plan.expected_size > 0;
  auto const expected = sized ? static_cast<std::uint64_t>(*plan.expected_size) : 0;
  auto const outcome = perform_transfer(request, [&](std::string_view piece) {
    // A body already longer than published cannot pass: stop instead of filling the disk.
    if (sized && writer.count() + piece.size() > expected) {
      too_long = true;
      return false;
    }
    writer.add(piece);
    return true;
  });
  // Tested before the outcome: the refusal also leaves the transfer incomplete, and would
  // otherwise be reported as a plain download failure.
  if (too_long) throw UpdateError(SIZE_MISMATCH);
  if (!outcome.completed) throw std::runtime_error("download of " + plan.url + " failed: " + outcome.error);
  // Has to come before the file type check, which reads the file by its path and needs the last
  // piece written out.
  auto const digest = writer.finish();
  // The receiver caught a body that was too long; this catches one that is too short.
  if (sized && writer.count() != expected) throw UpdateError(SIZE_MISMATCH);
  if (digest != plan.sha256) throw UpdateError(DIGEST_MISMATCH);
  check_file_type(plan, part);
}

}  // namespace

fs::path download_and_verify(InstallPlan const& plan) {
  auto const name = installer_file_name(plan.platform, plan.version, plan.architecture, plan.published_name);
  auto const folder = download_folder(plan.temporary_dir.empty() ? fs::temp_directory_path() : plan.temporary_dir);
  auto const target = folder / name;
  auto const part = folder / (name + ".part");
  try {
    // The writer lives inside this call, so the file is closed before the rename or the removal,
    // which Windows would refuse on an open file.
    fetch_and_check(plan, part);
    fs::rename(part, target);
  } catch (...) {
    // Takes the error code form so that a failed removal does not replace the exception being
    // passed on.
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
  return target;
}

void start_installer(InstallPlan const& plan, fs::path const& installer) {
  if (plan.platform == "windows") {
    if (plan.running_system != "windows") throw UpdateError(WINDOWS_ONLY);
    std::vector<std::string> const switches(std::begin(WINDOWS_INSTALLER_SWITCHES), std::end(WINDOWS_INSTALLER_SWITCHES));
    plan.launcher->start_detached(installer, switches, CREATE_NEW_PROCESS_GROUP_FLAG | DETACHED_PROCESS_FLAG);
    return;
  }
  if (plan.platform == "macos") {
    if (plan.running_system != "macos") throw UpdateError(MACOS_ONLY);
    plan.launcher->start_detached(OPEN_PROGRAM, {installer.string()}, 0);
    return;
  }
  throw UpdateError(unsupported_platform_message(plan.platform));
}

}  // namespace qelvo::service
