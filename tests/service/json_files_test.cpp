/*
 * Checks how JSON files are read, written and backed up, on real files in temporary directories.
 * Reading turns every failure into the caller's fallback, while writing reports failure by
 * throwing and leaves the old file in place. A write can first copy the current file into the
 * backups folder of the data directory, where old copies of the same file are trimmed. The backup
 * tests therefore point the data directory variable at a temporary folder.
 */
#include "service/storage/json_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::contents;
using testing::write;
namespace fs = std::filesystem;

// Sorted because a directory iterator gives entries in no fixed order, and the tests compare whole
// lists.
std::vector<std::string> names_in(fs::path const& directory) {
  std::vector<std::string> names;
  for (auto const& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(json_file_text, writes_the_stored_format) {
  // The keys are deliberately out of alphabetical order: the text must keep insertion order, leave
  // non-ASCII characters unescaped, put empty containers on one line and end in a newline.
  Json data = Json::object();
  data["zeta"] = "ação ✓";
  data["alpha"] = Json::array({1, 2.5, nullptr, true});
  data["empty_list"] = Json::array();
  data["empty_object"] = Json::object();
  data["nested"] = {{"b", 1}, {"a", "x"}};
  EXPECT_EQ(json_file_text(data),
            "{\n"
            "  \"zeta\": \"ação ✓\",\n"
            "  \"alpha\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    null,\n"
            "    true\n"
            "  ],\n"
            "  \"empty_list\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"nested\": {\n"
            "    \"b\": 1,\n"
            "    \"a\": \"x\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(json_file_text(Json::array()), "[]\n");
}

TEST(read_json, gives_the_fallback_for_unreadable_or_malformed_files) {
  TempDir temp;
  struct Case {
    std::string_view name;
    std::optional<std::string_view> text;  // nullopt: no file
  };
  // In the last row 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the
  // text is refused although its quotes match.
  Case const cases[] = {
      {"missing", std::nullopt}, {"empty", ""}, {"open brace", "{"}, {"trailing garbage", "{} x"},
      {"byte order mark", "\xEF\xBB\xBF{}"}, {"invalid UTF-8", "\"\xC3\x28\""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const file = temp / (std::string(c.name) + ".json");
    if (c.text) write(file, *c.text);
    EXPECT_EQ(read_json(file, Json{{"fallback", true}}), (Json{{"fallback", true}}));
  }
  // A path that names a directory is unreadable too and gives the fallback.
  EXPECT_EQ(read_json(temp.path(), Json("dir")), Json("dir"));
}

TEST(read_json, gives_any_valid_value_as_it_is) {
  TempDir temp;
  write(temp / "null.json", "null");
  write(temp / "list.json", "[1, \"é\"]");
  write(temp / "object.json", "{\"b\": 1, \"a\": 2}");
  // A stored null is a valid value and must not be mistaken for a failed read, which would give
  // the empty object.
  EXPECT_TRUE(read_json(temp / "null.json", Json::object()).is_null());
  EXPECT_EQ(read_json(temp / "list.json", Json::object()), (Json::array({1, "é"})));
  auto const object = read_json(temp / "object.json", Json::object());
  EXPECT_EQ(object.begin().key(), "b");  // the file's order survives
}

// Puts the arrays inside an object, with a key after them: depth 2 gives {"x":[[]],"z":1}.
std::string nested_arrays(std::size_t depth) {
  return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"z\":1}";
}

TEST(parse_json, refuses_nesting_deeper_than_the_limit_without_building_it) {
  EXPECT_TRUE(parse_json(nested_arrays(50'000)).is_discarded());
  // With MAX_JSON_DEPTH arrays the enclosing object makes one level too many; one array fewer
  // lands exactly on the limit and is accepted.
  EXPECT_TRUE(parse_json(nested_arrays(MAX_JSON_DEPTH)).is_discarded());  // the object is a level too
  auto const deepest = parse_json(nested_arrays(MAX_JSON_DEPTH - 1));
  ASSERT_FALSE(deepest.is_discarded());
  // The key after the nest shows that parsing carried on correctly once the arrays closed.
  EXPECT_EQ(deepest.at("z"), 1);
  EXPECT_TRUE(parse_json("{\"a\": 1,}").is_discarded());
  EXPECT_TRUE(parse_json("").is_discarded());
  EXPECT_EQ(parse_json("[1, {\"b\": null}]").dump(), "[1,{\"b\":null}]");
}

TEST(atomic_write_json, writes_owner_only_and_leaves_no_temporary_file) {
  TempDir temp;
  // Neither parent folder exists yet, so the write has to create both.
  auto const file = temp / "deep/dir/config.json";
  atomic_write_json(file, Json{{"mixer_host", "10.0.0.1"}});
  EXPECT_EQ(contents(file), "{\n  \"mixer_host\": \"10.0.0.1\"\n}\n");
#if !defined(_WIN32)  // Windows has no permission bits: the file takes its folder's access list
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_EQ(names_in(temp / "deep/dir"), std::vector<std::string>{"config.json"});
  // The second write replaces an existing file, and the shorter text must leave nothing of the
  // longer one behind.
  atomic_write_json(file, Json::array());
  EXPECT_EQ(contents(file), "[]\n");
}

TEST(atomic_write_json, keeps_the_old_file_when_the_value_cannot_be_written) {
  TempDir temp;
  auto const file = temp / "config.json";
  write(file, "old");
  // The byte 0xFF can't occur in UTF-8, so turning the value into text throws, and the file on
  // disk must still hold its old contents.
  EXPECT_THROW(atomic_write_json(file, Json{{"bad", "\xFF"}}), nlohmann::json::type_error);
  EXPECT_EQ(contents(file), "old");
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"config.json"});
}

TEST(atomic_write_json, removes_the_temporary_file_when_the_rename_fails) {
  TempDir temp;
  // The folder inside makes the target a non-empty directory, so the failure comes at the final
  // rename, when the temporary file already exists and has to be removed.
  fs::create_directories(temp / "config.json/inside");  // a directory cannot be replaced by a file
  EXPECT_THROW(atomic_write_json(temp / "config.json", Json::object()), fs::filesystem_error);
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"config.json"});
  EXPECT_TRUE(fs::is_directory(temp / "config.json/inside"));
}

TEST(backup_name, uses_fixed_width_local_time_fields) {
  // Backup names use local time, so the zone is pinned to UTC; tzset makes the C library take up
  // the new value.
  ScopedEnv zone("TZ", "UTC");
  ::tzset();
  using namespace std::chrono;
  auto const when = sys_days{2025y / March / 14} + 9h + 15min + 2s + 45123us;
  // The last field is microseconds padded to six digits: 45123 becomes 045123. Fixed widths make
  // names of one file sort by time.
  EXPECT_EQ(backup_name("config.json", when), "config-20250314-091502-045123.json.bak");
  // Only the last extension moves behind the time stamp, and the directory is dropped. A name
  // without an extension, as in the next case, goes straight to .bak.
  EXPECT_EQ(backup_name("/x/archive.tar.gz", when), "archive.tar-20250314-091502-045123.gz.bak");
  EXPECT_EQ(backup_name("notes", sys_days{2025y / January / 2} + 3us), "notes-20250102-000000-000003.bak");
}

// The backups folder is only named here, not created, so tests can check whether the code makes
// it.
class BackupTest : public ::testing::Test {
 protected:
  TempDir data;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  fs::path backups = data / "backups";
};

TEST_F(BackupTest, copies_bytes_modification_time_and_permissions) {
  // The file lies outside the data directory, yet its copy must land in the data directory's
  // backups.
  TempDir elsewhere;
  auto const file = elsewhere / "config.json";
  write(file, "{\"a\": 1}\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  // Five hours back, so that a copy stamped with the current time can't pass.
  auto const old_time = fs::last_write_time(file) - std::chrono::hours(5);
  fs::last_write_time(file, old_time);

  auto const copy = backup_file(file);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->parent_path(), backups);
  EXPECT_TRUE(copy->filename().string().starts_with("config-"));
  EXPECT_TRUE(copy->filename().string().ends_with(".json.bak"));
  EXPECT_EQ(contents(*copy), "{\"a\": 1}\n");
  EXPECT_EQ(fs::last_write_time(*copy), old_time);
#if defined(_WIN32)
  // Of the bits, Windows keeps only whether the file is read-only.
  EXPECT_EQ(fs::status(*copy).permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);  // so that the folders can go
  fs::permissions(*copy, fs::perms::owner_write, fs::perm_options::add);
#else
  EXPECT_EQ(fs::status(*copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
#endif
}

TEST_F(BackupTest, gives_nothing_for_a_missing_file_or_a_directory) {
  EXPECT_EQ(backup_file(data / "missing.json"), std::nullopt);
  fs::create_directories(data / "folder.json");
  EXPECT_EQ(backup_file(data / "folder.json"), std::nullopt);
  // With nothing to copy, not even the backups folder may appear.
  EXPECT_FALSE(fs::exists(backups));
}

TEST_F(BackupTest, keeps_the_newest_ten_of_each_file) {
  fs::create_directories(backups);
  // Ten backups, days 01 to 10, already fill the quota. The write below adds an eleventh, so
  // exactly day 01 has to go.
  for (int day = 1; day <= 10; ++day) {
    write(backups / ("config-200001" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                     "-000000-000000.json.bak"),
          "old");
  }
  // These two differ from config.json in stem or in suffix, so they must neither be removed nor
  // count towards its ten.
  write(backups / "musicians-20200101-000000-000000.json.bak", "other file");
  write(backups / "config-20200101-000000-000000.txt.bak", "other suffix");
  write(data / "config.json", "{}");

  atomic_write_json(data / "config.json", Json{{"new", true}}, true);

  auto const names = names_in(backups);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](auto& n) { return n.ends_with(".json.bak") && n.starts_with("config-"); }), 10);
  EXPECT_FALSE(fs::exists(backups / "config-20000101-000000-000000.json.bak"));  // the oldest
  EXPECT_TRUE(fs::exists(backups / "config-20000102-000000-000000.json.bak"));
  EXPECT_TRUE(fs::exists(backups / "musicians-20200101-000000-000000.json.bak"));
  EXPECT_TRUE(fs::exists(backups / "config-20200101-000000-000000.txt.bak"));
  EXPECT_EQ(contents(data / "config.json"), "{\n  \"new\": true\n}\n");
}

TEST_F(BackupTest, counts_a_keep_below_one_as_one) {
  write(data / "window.json", "1");
  // Even with a keep of 0 or -3 the copy just made survives; only the earlier one is removed.
  backup_file(data / "window.json", 0);
  write(data / "window.json", "2");
  auto const last = backup_file(data / "window.json", -3);
  EXPECT_EQ(names_in(backups), std::vector<std::string>{last->filename().string()});
  EXPECT_EQ(contents(*last), "2");
}

TEST_F(BackupTest, a_failed_backup_fails_the_write_and_keeps_the_file) {
  write(data / "config.json", "old");
  // A plain file occupies the folder's path, so the backup fails. It runs before the replacement,
  // which is why the old contents remain.
  write(backups, "a file where the backups directory should be");
  EXPECT_THROW(atomic_write_json(data / "config.json", Json::object(), true), fs::filesystem_error);
  EXPECT_EQ(contents(data / "config.json"), "old");
}

TEST_F(BackupTest, writes_without_backup_by_default) {
  write(data / "config.json", "old");
  atomic_write_json(data / "config.json", Json::object());
  EXPECT_FALSE(fs::exists(backups));
}

}  // namespace
}  // namespace qelvo::service
