/*
 * Runs the profile store against real files in two temporary folders, one for the user's data and
 * one for the shipped defaults. The tests write JSON by hand, load, save or log in through the
 * store, and then look at the files again. The data file takes precedence once it exists, and
 * saving writes there while the shipped file stays as it was.
 */
#include "service/musicians/profile_store.hpp"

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

constexpr int FAST_HASHING = 1000;

class ProfileStoreTest : public ::testing::Test {
 protected:
  // Loads again on each call, so a test can rewrite a file and see the effect at once.
  std::vector<std::string> loaded_ids() const {
    std::vector<std::string> ids;
    for (auto const& profile : store.load_profiles()) ids.push_back(profile_id(profile));
    return ids;
  }

  // The declaration order matters: data must exist before data_env reads its path, and resources
  // before the store receives its own.
  TempDir data, resources;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ProfileStore store{resources.path(), FAST_HASHING};
};

TEST_F(ProfileStoreTest, reads_the_object_or_the_bare_array_form) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> ids;
  };
  // Entries that are not objects, such as the 3, are skipped without losing their neighbours.
  Case const cases[] = {
      {"object", R"({"schema_version": 7, "profiles": [{"id": "a"}, {"id": "b"}]})", {"a", "b"}},
      {"bare array", R"([{"id": "a"}, 3, {"id": "c"}])", {"a", "c"}},
      {"object without profiles", R"({"schema_version": 1})", {}},
      {"profiles not a list", R"({"profiles": {"id": "a"}})", {}},
      {"null", "null", {}},
      {"text", R"("profiles")", {}},
      {"malformed", R"({"profiles": [)", {}},
      {"empty", "", {}},
  };
  // This default must not appear in any case below: a data file that is malformed or empty gives
  // no profiles and does not bring back the shipped ones.
  write(resources / "musicians.json", R"([{"id": "default"}])");
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    write(data / "musicians.json", c.text);
    EXPECT_EQ(loaded_ids(), c.ids);
  }
}

// The first add carries the shipped profiles over into the data file, so "default" is still listed
// beside the new one.
TEST_F(ProfileStoreTest, falls_back_to_the_shipped_file_then_to_no_profiles) {
  EXPECT_EQ(loaded_ids(), std::vector<std::string>{});
  write(resources / "musicians.json", R"({"profiles": [{"id": "default"}]})");
  EXPECT_EQ(loaded_ids(), std::vector<std::string>{"default"});
  auto const added = store.add_profile(Json{{"name", "Ana"}});
  EXPECT_EQ(loaded_ids(), (std::vector<std::string>{"default", profile_id(added)}));
  EXPECT_EQ(contents(resources / "musicians.json"), R"({"profiles": [{"id": "default"}]})");
}

// Saving turns the bare array into the object form. The hash takes the place of the clear PIN
// among the members, unknown members such as "extra" survive, and an empty PIN becomes an empty
// hash.
TEST_F(ProfileStoreTest, saves_the_object_form_with_every_pin_hashed) {
  write(data / "musicians.json",
        R"([{"id": "a", "pin": " 1234 ", "name": "Ana", "extra": [1]}, {"id": "b", "pin": "", "name": "Bia"}])");
  store.save_profiles(store.load_profiles());
  auto const saved = read_json(data / "musicians.json", nullptr);
  // Counts the two members of the saved object, schema_version and profiles, not the two profiles.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved["schema_version"], STORAGE_SCHEMA_VERSION);
  auto const& first = saved["profiles"][0];
  std::vector<std::string> keys;
  for (auto const& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "pin_hash", "name", "extra"}));
  EXPECT_TRUE(pin_hash_matches(first["pin_hash"].get<std::string>(), "1234"));
  EXPECT_EQ(saved["profiles"][1].dump(), R"({"id":"b","pin_hash":"","name":"Bia"})");
  EXPECT_FALSE(fs::exists(data / "backups"));
}

// Two profiles share the id "off". The disabled one is passed over, so its PIN 0042 is wrong and
// the enabled one's 7777 is accepted. PINs compare as text, so "42" does not match "0042". A
// profile without a PIN accepts whatever is typed.
TEST_F(ProfileStoreTest, a_login_checks_the_pin_in_either_form) {
  auto const hashed = hash_pin("0042", FAST_HASHING);
  write(data / "musicians.json", Json::array({
                                                 {{"id", "off"}, {"pin_hash", hashed}, {"enabled", false}},
                                                 {{"id", "off"}, {"pin", "7777"}},
                                                 {{"id", "hash"}, {"pin_hash", hashed}},
                                                 {{"id", "open"}},
                                             })
                                     .dump());
  using Status = MusicianLogin::Status;
  struct Case {
    std::string id, pin;
    Status status;
  };
  Case const cases[] = {
      {"hash", "0042", Status::accepted},   {"hash", "42", Status::wrong_pin},   {"hash", "", Status::wrong_pin},
      {"off", "0042", Status::wrong_pin},   {"off", " 7777 ", Status::accepted}, {"open", "", Status::accepted},
      {"open", "9", Status::accepted},      {"none", "", Status::unavailable},
  };
  for (auto const& c : cases) {
    auto const result = store.login(c.id, c.pin);
    EXPECT_EQ(result.status, c.status) << c.id << " " << c.pin;
    if (result.status == Status::accepted) {
      EXPECT_EQ(result.profile["id"], c.id);
    }
  }
}

TEST_F(ProfileStoreTest, a_failed_write_leaves_the_previous_file) {
  write(data / "musicians.json", R"([{"id": "a"}])");
  // Invalid UTF-8 cannot be written as JSON text.
  EXPECT_THROW(store.save_profiles({Json{{"id", "\xFF"}}}), nlohmann::json::exception);
  // The byte 0xFF cannot occur in UTF-8, so making the JSON text throws. The old content can
  // survive only if the file is left untouched until that text is complete.
  EXPECT_EQ(contents(data / "musicians.json"), R"([{"id": "a"}])");
}

}  // namespace
}  // namespace qelvo::service
