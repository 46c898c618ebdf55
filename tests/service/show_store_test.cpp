// The show store's files: one per show, atomic writes, backups, ids that never become paths.
#include "service/shows/show_store.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "temp_env.hpp"

namespace qelvo::service {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

ShowFile big_show(std::string name) {
  return show_from_console(std::move(name), *model_for_key("vantrel32"), {}, {{0, "Bumbo"}}, utc_timestamp_now(),
                           "0.1.0-dev");
}

std::size_t files_in(fs::path const& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (auto const& entry : fs::directory_iterator(folder, error)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

TEST(show_store, accepts_only_the_ids_it_makes) {
  TempDir data;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ShowStore store(data / "shows");
  auto const id = store.add(big_show("Ensaio"));
  EXPECT_TRUE(valid_show_id(id));
  for (std::string const& bad : std::vector<std::string>{"", "../config", "0123456789AB", "0123456789abc", "0123456789a/", id + ".json"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(valid_show_id(bad));
    EXPECT_FALSE(store.load(bad));
    EXPECT_FALSE(store.remove(bad));
  }
  ASSERT_TRUE(store.replace(id, big_show("Culto")));
  EXPECT_EQ(store.load(id)->name, "Culto");
  EXPECT_EQ(files_in(data / "backups"), 1u);  // the overwritten show
  EXPECT_TRUE(store.remove(id));
  EXPECT_EQ(files_in(data / "backups"), 2u);  // and the deleted one
  EXPECT_TRUE(store.list().empty());
}

// A save killed at any moment leaves the previous show whole: the file is only ever replaced
// by a rename.
TEST(show_store, a_save_killed_midway_leaves_the_old_file_whole) {
  TempDir data;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ShowStore store(data / "shows");
  auto const id = store.add(big_show("Original"));
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int round = 0;; ++round) store.replace(id, big_show(round % 2 ? "Um" : "Dois"));
  }
  // Some saves have gone through (each leaves a backup), so the kill lands among them.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (files_in(data / "backups") < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(files_in(data / "backups"), 3u);

  auto const show = store.load(id);
  ASSERT_TRUE(show);
  EXPECT_TRUE(show->name == "Um" || show->name == "Dois");
  EXPECT_EQ(show->parameters.size(), show_parameters(*show->model).size());
  remove_stale_temporaries(store.folder());
  EXPECT_EQ(files_in(store.folder()), 1u);
}

}  // namespace
}  // namespace qelvo::service
