/*
 * Checks the service's file logging: the exact line layout, rotation by size, closing, and how
 * environment variables choose the path. The fixture tests configure logging on a file in a
 * temporary directory, write through named loggers and then inspect the file on disk. The logging
 * setup is shared by the whole process, so the fixture stops it after each test, before the
 * directory is removed.
 */
#include "service/logging/log_setup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::contents;
namespace fs = std::filesystem;

// Each test's log goes away with its directory.
class LoggingTest : public ::testing::Test {
 protected:
  void TearDown() override { stop_logging(); }
  TempDir temp;
};

TEST_F(LoggingTest, writes_lines_in_the_log_format) {
  auto const file = temp / "logs/qelvo-mixer.log";
  configure_logging(file);
  logger(BACKEND_LOGGER)->info("Conectado à mesa em {}", "10.0.0.1");
  logger(REMOTE_API_LOGGER)->warn("aviso");
  logger(DESKTOP_LOGGER)->error("falha");
  logger(BACKEND_LOGGER)->debug("not written below INFO");
  // regex_match must cover the whole file, so a debug line that slipped through would fail the
  // test just as a wrong field would. The file is read while logging is still on, so lines have to
  // reach it as they are written.
  std::regex const line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO qelvo_mixer\.backend: Conectado à mesa em 10\.0\.0\.1\n)"
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING qelvo_mixer\.remote_api: aviso\n)"
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR qelvo_mixer\.desktop: falha\n)");
  EXPECT_TRUE(std::regex_match(contents(file), line)) << contents(file);
}

TEST_F(LoggingTest, rotates_before_a_line_would_reach_the_limit) {
  auto const file = temp / "qelvo-mixer.log";
  std::string const message(60, 'x');  // 24 + 4 + 20 + 2 + 60 + 1 = 111 bytes per line
  auto const line_size = std::string("2025-01-01 00:00:00,000 INFO qelvo_mixer.backend: ").size() + 61;
  configure_logging(file, false, 3 * line_size, 2);
  auto const log = logger(BACKEND_LOGGER);
  for (int i = 0; i < 2; ++i) log->info(message);
  EXPECT_EQ(fs::file_size(file), 2 * line_size);
  log->info(message);  // would bring the file to the limit: rotate first
  EXPECT_EQ(fs::file_size(file), line_size);
  EXPECT_EQ(fs::file_size(temp / "qelvo-mixer.log.1"), 2 * line_size);
  for (int i = 0; i < 6; ++i) log->info(message);
  EXPECT_TRUE(fs::exists(temp / "qelvo-mixer.log.2"));
  EXPECT_FALSE(fs::exists(temp / "qelvo-mixer.log.3"));  // two rotated files kept
}

TEST_F(LoggingTest, stop_logging_closes_the_file) {
  auto const file = temp / "qelvo-mixer.log";
  configure_logging(file);
  stop_logging();
  logger(BACKEND_LOGGER)->info("dropped");
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(log_file_path, honours_the_environment) {
  TempDir temp;
  ScopedEnv data("QELVO_MIXER_DATA_DIR", temp.path().string());
  ScopedEnv logs("QELVO_MIXER_LOG_DIR", std::nullopt);
  {
    ScopedEnv path("QELVO_MIXER_LOG_PATH", std::nullopt);
    EXPECT_EQ(log_file_path(), temp / "logs/qelvo-mixer.log");
  }
  ScopedEnv path("QELVO_MIXER_LOG_PATH", (temp / "x.log").string());
  EXPECT_EQ(log_file_path(), temp / "x.log");
}

}  // namespace
}  // namespace qelvo::service
