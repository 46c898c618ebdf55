/*
 * Exercises the functions that read loosely typed profile JSON and turn it into a normalized,
 * stored, public or exported profile. Most tests walk a table of inputs and expected results.
 * Profiles are often compared as dumped text, so the order of members and the kind of each value
 * count: true and 1 would differ. The hasher is passed in as a function, which lets the tests see
 * the PIN that reaches it and count its calls.
 */
#include "service/musicians/profile_validation.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "errors.hpp"
#include "service/musicians/profile_transfer.hpp"
#include "support/expect_error.hpp"

namespace qelvo::service {
namespace {

using testing::expect_error;

// Marks what would be hashed, so that tests see exactly which PIN reached the hasher.
std::string fake_hash(std::string_view pin) { return "hash:" + std::string(pin); }

// The number after "input:" is read as a number from 1 to 32, so "03" and "+7" pass while "3.0"
// does not. The fx_return keys must match as text, which is why "fx_return:01" is refused.
TEST(allowed_source, accepts_only_the_known_keys) {
  struct Case {
    std::string_view key;
    bool allowed;
  };
  Case const cases[] = {
      {"input:1", true},     {"input:32", true},     {"input:03", true},     {"input:+7", true},
      {"input:0", false},    {"input:33", false},    {"input:", false},      {"input:3.0", false},
      {"input:x", false},    {"Input:1", false},     {"input 1", false},     {"digital:1", true},
      {"digital:2", false},  {"fx_return:1", true},  {"fx_return:2", true},  {"fx_return:3", false},
      {"fx_return:01", false}, {"bus:1", false},     {"aux:1", false},       {"", false},
  };
  for (auto const& c : cases) EXPECT_EQ(allowed_source(c.key), c.allowed) << c.key;
}

// The size is asserted first because keys[15] and begin() + 16 would reach past the end of a
// shorter list.
TEST(default_sources, are_sixteen_inputs_then_digital_and_fx_returns) {
  auto const keys = default_sources();
  ASSERT_EQ(keys.size(), 19u);
  EXPECT_EQ(keys.front(), "input:1");
  EXPECT_EQ(keys[15], "input:16");
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 16, keys.end()),
            (std::vector<std::string>{"digital:1", "fx_return:1", "fx_return:2"}));
}

// Numbers are cut toward zero, so 3.9 gives 3 and -0.5 gives 0. Text may have spaces around it, a
// sign or leading zeros, but one stray character or a decimal point gives no number. A boolean
// gives none either.
TEST(whole_number, drops_fractions_and_reads_whole_texts) {
  struct Case {
    Json value;
    std::optional<long long> number;
  };
  Case const cases[] = {
      {9, 9},           {3.9, 3},         {-0.5, 0},        {" 9 ", 9},        {"+4", 4},
      {"-2", -2},       {"007", 7},       {"3.5", {}},      {"9a", {}},        {"", {}},
      {nullptr, {}},    {true, {}},       {Json::array({1}), {}},
  };
  for (auto const& c : cases) EXPECT_EQ(whole_number(c.value), c.number) << c.value.dump();
  // Out-of-range values saturate and stay out of range.
  for (auto const& huge : {Json(1e300), Json("99999999999999999999999"), Json(18446744073709551615u)}) {
    // The last value is the largest unsigned 64-bit integer. A plain cast to long long would turn
    // it into -1, which this comparison would catch. The dereference relies on a huge value still
    // giving a number, not an empty optional.
    EXPECT_GT(*whole_number(huge), MAX_AUXILIARY) << huge.dump();
  }
  EXPECT_LT(*whole_number("-99999999999999999999999"), 1);
  EXPECT_LT(*whole_number(-1e300), 1);
}

// In UTF-8, Ç and ã take two bytes each, so the first four characters here fill seven bytes. A cut
// after four bytes would leave just "Çã", and a cut inside a character would leave invalid text.
TEST(first_characters, counts_characters_not_bytes) {
  EXPECT_EQ(first_characters("ÇãoÇão", 4), "ÇãoÇ");
  EXPECT_EQ(first_characters("abc", 30), "abc");
  EXPECT_EQ(first_characters("🎸🎸", 1), "🎸");
}

// Empty arrays and objects count as false, while "0" and "false" are non-empty texts and count as
// true.
TEST(truthy, follows_the_front_end_rules) {
  for (auto const& value : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(), Json::object()}) {
    EXPECT_FALSE(truthy(value)) << value.dump();
  }
  for (auto const& value : {Json(true), Json(2), Json("0"), Json("false"), Json::array({0}), Json{{"a", 0}}}) {
    EXPECT_TRUE(truthy(value)) << value.dump();
  }
}

// The members are given out of order, and the result must still come out in the fixed storage
// order. The PIN loses its outer spaces but keeps its leading zero, so it has to stay text and not
// become a number.
TEST(normalize_profile, stores_members_in_order_and_hashes_a_new_pin) {
  auto const profile = normalize_profile(
      Json{{"enabled", false}, {"pin", " 0123 "}, {"sources", {"fx_return:1"}}, {"name", "Ana"}, {"auxiliary", 2}},
      nullptr, fake_hash);
  // With no current profile the id is newly made, so it can be checked just by its shape and is
  // removed from a copy before the exact comparison.
  EXPECT_TRUE(std::regex_match(profile["id"].get<std::string>(), std::regex("[0-9a-f]{10}")));
  auto without_id = profile;
  without_id.erase("id");
  EXPECT_EQ(without_id.dump(),
            R"({"name":"Ana","pin_hash":"hash:0123","auxiliary":2,"sources":["fx_return:1"],"enabled":false})");
  EXPECT_EQ(profile.begin().key(), "id");
  EXPECT_NE(new_profile_id(), new_profile_id());
}

// A member missing from the data is taken from the current profile. For the PIN, missing and blank
// differ: missing keeps the stored hash, while blank or null clears it to an empty text.
TEST(normalize_profile, keeps_the_current_values_and_id) {
  Json const current{{"id", "abc"},         {"name", "Ana"},         {"pin_hash", "stored"},
                     {"auxiliary", 4},      {"sources", {"input:2"}}, {"enabled", false}};
  struct Case {
    std::string_view name;
    Json data, expected;
  };
  // An id or pin_hash in the data has no effect, so a caller cannot put a ready-made hash into a
  // profile. A numeric PIN is read as text, 98765 becoming "98765", and enabled accepts 1 as true.
  Case const cases[] = {
      {"nothing given", Json::object(), current},
      {"id and pin_hash ignored", {{"id", "new"}, {"pin_hash", "forged"}}, current},
      {"new name only", {{"name", "Bia"}},
       {{"id", "abc"}, {"name", "Bia"}, {"pin_hash", "stored"}, {"auxiliary", 4}, {"sources", {"input:2"}}, {"enabled", false}}},
      {"blank pin removes it", {{"pin", " "}},
       {{"id", "abc"}, {"name", "Ana"}, {"pin_hash", ""}, {"auxiliary", 4}, {"sources", {"input:2"}}, {"enabled", false}}},
      {"null pin removes it", {{"pin", nullptr}},
       {{"id", "abc"}, {"name", "Ana"}, {"pin_hash", ""}, {"auxiliary", 4}, {"sources", {"input:2"}}, {"enabled", false}}},
      {"new pin", {{"pin", 98765}, {"enabled", 1}},
       {{"id", "abc"}, {"name", "Ana"}, {"pin_hash", "hash:98765"}, {"auxiliary", 4}, {"sources", {"input:2"}}, {"enabled", true}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_profile(c.data, &current, fake_hash).dump(), c.expected.dump());
  }
}

// The older profile holds its PIN in clear and has no hash. Normalizing trims that PIN but leaves
// it in clear, and storable_profile then replaces it with the hash. Code that writes a normalized
// profile must therefore pass it through that second step. The missing enabled member becomes
// true.
TEST(normalize_profile, carries_an_older_clear_pin_for_the_save_to_hash) {
  Json const older{{"id", "abc"}, {"name", "Ana"}, {"pin", " 4321 "}, {"auxiliary", 1}, {"sources", {"input:1"}}};
  auto const changed = normalize_profile(Json{{"name", "Bia"}}, &older, fake_hash);
  EXPECT_EQ(changed["pin"], "4321");
  EXPECT_FALSE(changed.contains("pin_hash"));
  auto const stored = storable_profile(changed, fake_hash);
  EXPECT_EQ(stored.dump(),
            R"({"id":"abc","name":"Bia","pin_hash":"hash:4321","auxiliary":1,"sources":["input:1"],"enabled":true})");
}

// The order is name, auxiliary, sources, PIN. Most cases also carry faults in later members, so
// the message shows which check came first. A missing auxiliary or source list is no error, as the
// later cases get past those checks. In {1, "bus:1"} neither entry is an allowed source, so the
// list counts as empty.
TEST(normalize_profile, checks_in_order_and_stops_at_the_first_failure) {
  struct Case {
    Json data;
    std::string_view message;
  };
  Case const cases[] = {
      {{{"name", " "}, {"auxiliary", 99}, {"sources", 5}, {"pin", "1"}}, "Informe o nome do músico"},
      {{{"name", "A"}, {"auxiliary", 99}, {"sources", 5}, {"pin", "1"}}, "O retorno deve ser um AUX entre 1 e 14"},
      {{{"name", "A"}, {"auxiliary", "x"}, {"sources", 5}}, "Auxiliar inválido"},
      {{{"name", "A"}, {"sources", 5}, {"pin", "1"}}, "Lista de fontes inválida"},
      {{{"name", "A"}, {"sources", {1, "bus:1"}}, {"pin", "1"}}, "Selecione ao menos uma fonte para o músico"},
      {{{"name", "A"}, {"pin", "1"}}, "O PIN do músico deve ter de 4 a 8 dígitos"},
  };
  for (auto const& c : cases) {
    expect_error<ValueError>([&] { normalize_profile(c.data, nullptr, fake_hash); }, c.message);
  }
}

// Stored data is coerced here and not refused: an unreadable auxiliary becomes 1, and unknown
// sources are dropped. Missing sources give an empty list, unlike an import, which fills in the
// defaults. When pin_hash is present it decides has_pin even if empty, so the clear "1234" beside
// an empty hash still gives false.
TEST(public_profile, coerces_a_stored_profile_and_never_shows_a_pin) {
  struct Case {
    Json stored;
    std::string_view view;
  };
  Case const cases[] = {
      {Json::object(), R"({"id":"","name":"Músico","auxiliary":1,"sources":[],"enabled":true,"has_pin":false})"},
      {{{"id", 12}, {"name", 5}, {"auxiliary", "7"}, {"sources", {"input:9", 3, "bus:2", "digital:1"}},
        {"enabled", 0}, {"pin", "1234"}},
       R"({"id":"12","name":"5","auxiliary":7,"sources":["input:9","digital:1"],"enabled":false,"has_pin":true})"},
      {{{"id", "a"}, {"auxiliary", "x"}, {"sources", "input:1"}, {"pin_hash", ""}, {"pin", "1234"}},
       R"({"id":"a","name":"Músico","auxiliary":1,"sources":[],"enabled":true,"has_pin":false})"},
      {{{"id", "b"}, {"pin_hash", "pbkdf2_sha256$1$x$y"}},
       R"({"id":"b","name":"Músico","auxiliary":1,"sources":[],"enabled":true,"has_pin":true})"},
      {{{"id", "c"}, {"pin", "  "}}, R"({"id":"c","name":"Músico","auxiliary":1,"sources":[],"enabled":true,"has_pin":false})"},
  };
  for (auto const& c : cases) EXPECT_EQ(public_profile(c.stored).dump(), c.view);
}

// The exported view also leaves out has_pin, so the document does not tell whether a profile had a
// PIN.
TEST(export_document, carries_public_views_without_pins) {
  std::vector<Json> const profiles{
      {{"id", "a1"}, {"name", "Ana"}, {"pin_hash", "secret"}, {"auxiliary", 3}, {"sources", {"input:1"}}, {"enabled", false}}};
  EXPECT_EQ(export_document(profiles).dump(),
            R"({"format":"qelvo-mixer-musicians","version":1,"profiles":[)"
            R"({"id":"a1","name":"Ana","auxiliary":3,"sources":["input:1"],"enabled":false}]})");
}

// A given id is trimmed and kept, while an empty one is replaced by a new id. Bia has no sources,
// so she gets the 19 default ones.
TEST(import_profiles, keeps_given_ids_and_hashes_given_pins) {
  Json const document{{"format", "qelvo-mixer-musicians"},
                      {"version", 1},
                      {"profiles", {{{"id", " x1 "}, {"name", "Ana"}, {"pin", "2468"}}, {{"name", "Bia"}, {"id", ""}}}}};
  auto const imported = import_profiles(document, fake_hash);
  ASSERT_EQ(imported.size(), 2u);
  EXPECT_EQ(imported[0]["id"], "x1");
  EXPECT_EQ(imported[0]["pin_hash"], "hash:2468");
  EXPECT_EQ(imported[1]["sources"].size(), 19u);
  EXPECT_TRUE(std::regex_match(imported[1]["id"].get<std::string>(), std::regex("[0-9a-f]{10}")));
}

// The first profile is valid and has a PIN, yet the hasher must not run, so the whole list has to
// be validated before the first hash is made. The position in the message counts from 1. Version
// 1.0 is accepted as 1, otherwise the error would be a different one.
TEST(import_profiles, hashes_nothing_when_an_element_is_refused) {
  Json const document{{"format", "qelvo-mixer-musicians"},
                      {"version", 1.0},
                      {"profiles", {{{"name", "Ana"}, {"pin", "2468"}}, {{"name", ""}}}}};
  int hashed = 0;
  expect_error<ValueError>([&] { import_profiles(document, [&](std::string_view) { ++hashed; return std::string(); }); },
                           "Perfil 2: Informe o nome do músico");
  EXPECT_EQ(hashed, 0);
}

}  // namespace
}  // namespace qelvo::service
