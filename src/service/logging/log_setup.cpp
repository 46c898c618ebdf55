/*
 * Routes all named loggers through one shared list of sinks: a rotating file and, on request,
 * stderr. logger() copies the current list into a new logger and remembers that logger, so
 * configure_logging and stop_logging can later swap the sinks of loggers already handed out. One
 * mutex guards the sink list and the logger list. The file sink counts the bytes it writes and
 * renames the files itself when a line would reach the limit.
 */
#include "service/logging/log_setup.hpp"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "service/storage/c_file.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

// The "*" flag is not built into spdlog; line_formatter binds it to LevelName.
constexpr char const* LINE_PATTERN = "%Y-%m-%d %H:%M:%S,%e %* %n: %v";

// Level names as the log's readers expect them: INFO, WARNING, ERROR.
class LevelName final : public spdlog::custom_flag_formatter {
 public:
  void format(spdlog::details::log_msg const& message, std::tm const&, spdlog::memory_buf_t& out) override {
    std::string_view name;
    switch (message.level) {
      case spdlog::level::trace:
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::info: name = "INFO"; break;
      case spdlog::level::warn: name = "WARNING"; break;
      case spdlog::level::err: name = "ERROR"; break;
      default: name = "CRITICAL"; break;
    }
    out.append(name.data(), name.data() + name.size());
  }
  // spdlog clones a formatter together with its custom flags, so each flag must be able to copy
  // itself.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelName>(); }
};

std::unique_ptr<spdlog::formatter> line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flag has to be added before the pattern is set, because set_pattern compiles the pattern
  // with the flags known at that moment.
  formatter->add_flag<LevelName>('*').set_pattern(LINE_PATTERN);
  return formatter;
}

// Rotation with the numbering of the existing log files: name.log, name.log.1 ... name.log.N,
// rotating before a line that would bring the file to the limit or beyond.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(fs::path file, std::size_t limit, int backups)
      : _file(std::move(file)), _limit(limit), _backups(backups) {
    // Throwing here makes configure_logging fail before it touches the shared state, so the
    // earlier sinks stay in use.
    if (!open()) throw spdlog::spdlog_ex("cannot open log file " + _file.string(), errno);
  }
  ~RotatingFileSink() override {
    if (_stream != nullptr) std::fclose(_stream);
  }

 protected:
  void sink_it_(spdlog::details::log_msg const& message) override {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    // With a limit of 100 and 90 bytes written, a 10-byte line rotates first and a 9-byte line
    // does not. Lines are never split, so one longer than the limit is still written whole.
    if (_size + line.size() >= _limit) rotate();
    if (_stream == nullptr && !open()) return;
    std::fwrite(line.data(), 1, line.size(), _stream);
    _size += line.size();
  }
  void flush_() override {
    if (_stream != nullptr) std::fflush(_stream);
  }

 private:
  // False when the file cannot be opened; each later line tries again.
  bool open() {
    // Append mode continues the file of an earlier run, and _size starts from what is on disk so
    // that those bytes count towards the limit.
    _stream = open_c_file(_file, "ab");
    if (_stream == nullptr) return false;
    std::error_code error;
    auto const size = fs::file_size(_file, error);
    _size = error ? 0 : static_cast<std::size_t>(size);
    return true;
  }

  void rotate() {
    // The file is closed before it is renamed, since Windows normally refuses to rename an open
    // one. The null left in _stream keeps a failed reopen from writing to or closing the old
    // handle again.
    if (_stream != nullptr) std::fclose(std::exchange(_stream, nullptr));
    std::error_code ignored;
    auto numbered = [&](int index) { return fs::path(_file.string() + "." + std::to_string(index)); };
    // With 5 backups, .5 is deleted, then .4 becomes .5 and so on down to .1 becoming .2, and the
    // live file becomes .1. Working from the highest number down means no rename lands on a file
    // still to be moved.
    fs::remove(numbered(_backups), ignored);
    for (int index = _backups - 1; index >= 1; --index) {
      if (fs::exists(numbered(index), ignored)) fs::rename(numbered(index), numbered(index + 1), ignored);
    }
    fs::rename(_file, numbered(1), ignored);
    _size = 0;
    // Reads the real size again: if the rename failed, the old file is still there at full size
    // and the next line tries to rotate once more.
    open();
  }

  fs::path _file;
  std::size_t _limit;
  int _backups;
  std::FILE* _stream = nullptr;
  std::size_t _size = 0;
};

struct LoggingState {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;
  std::vector<std::shared_ptr<spdlog::logger>> loggers;
};

LoggingState& state() {
  // Built on first use, so a logger requested while other statics are being initialised finds it
  // ready.
  static LoggingState instance;
  return instance;
}

}  // namespace

fs::path log_file_path() {
  if (auto configured = environment_setting("QELVO_MIXER_LOG_PATH")) return expand_user(*configured);
  return application_logs_dir() / LOG_FILE_NAME;
}

void configure_logging(fs::path const& file, bool echo_to_stderr, std::size_t file_limit, int backups) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<RotatingFileSink>(file, file_limit, backups));
  if (echo_to_stderr) sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  for (auto& sink : sinks) {
    sink->set_formatter(line_formatter());
    sink->set_level(spdlog::level::info);
  }
  auto& shared = state();
  std::lock_guard hold(shared.mutex);
  shared.sinks = std::move(sinks);
  // The mutex does not protect a logger's own sink vector, which spdlog reads without it while
  // logging. That is why this must run before other threads log.
  for (auto& existing : shared.loggers) existing->sinks() = shared.sinks;
}

void stop_logging() {
  auto& shared = state();
  std::lock_guard hold(shared.mutex);
  shared.sinks.clear();
  // The loggers stay registered, so a later configure_logging connects them again.
  for (auto& existing : shared.loggers) existing->sinks().clear();
}

std::shared_ptr<spdlog::logger> logger(std::string const& name) {
  auto& shared = state();
  std::lock_guard hold(shared.mutex);
  for (auto& existing : shared.loggers) {
    if (existing->name() == name) return existing;
  }
  auto created = std::make_shared<spdlog::logger>(name, shared.sinks.begin(), shared.sinks.end());
  created->set_level(spdlog::level::info);
  // Each line that passes the level is flushed at once and does not linger in the stdio buffer.
  created->flush_on(spdlog::level::info);
  shared.loggers.push_back(created);
  return created;
}

}  // namespace qelvo::service
