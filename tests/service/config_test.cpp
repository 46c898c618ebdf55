/*
 * Checks how the service settings are put together: which addresses and PINs count as well formed,
 * how environment, saved JSON and built-in defaults rank, and what text is written back. The
 * ranking is tested first on plain values, then through load_service_config with real files and
 * environment variables.
 */
#include "service/config/config.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(is_ipv4_address, takes_canonical_dotted_quads_only) {
  for (auto good : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "10.0.0.1"}) {
    EXPECT_TRUE(is_ipv4_address(good)) << good;
  }
  // Near misses for a lenient parser: 256 is one past an octet's range, 01 could be read as octal,
  // and the last entry ends in a digit that is not ASCII.
  for (auto bad : {"192.168.1.256", "192.168.01.20", "mesa", "", "1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.4.",
                   " 1.2.3.4", "+1.2.3.4", "1.2.3.0x1", "1234.1.1.1", "1.2.3.٣"}) {
    EXPECT_FALSE(is_ipv4_address(bad)) << bad;
  }
}

TEST(is_valid_pin, takes_four_to_twelve_ascii_digits) {
  for (auto good : {"1234", "000000", "123456789012"}) EXPECT_TRUE(is_valid_pin(good)) << good;
  // Lengths 3 and 13 lie just outside the range. The full-width digits are four characters but
  // twelve UTF-8 bytes, so a length check in bytes would let them through.
  for (auto bad : {"123", "1234567890123", "12a4", "12 34", "", "１２３４"}) EXPECT_FALSE(is_valid_pin(bad)) << bad;
}

TEST(resolve_service_config, takes_environment_over_file_over_defaults) {
  auto const saved = Json{{"mixer_host", "10.0.0.9"}, {"pin_hash", "pbkdf2_sha256$1$AAAA$BBBB"}};
  struct Case {
    std::string_view name;
    Json saved;
    std::optional<std::string> host, pin;
    std::string expected_host;
    AccessPin::Form form;
    std::string pin_text;
  };
  // A pin_hash member outranks pin, and a pin saved as the number 2468 comes out as the text 2468.
  Case const cases[] = {
      {"defaults", Json::object(), {}, {}, "192.168.100.3", AccessPin::Form::none, ""},
      {"saved", saved, {}, {}, "10.0.0.9", AccessPin::Form::hashed, "pbkdf2_sha256$1$AAAA$BBBB"},
      {"environment wins", saved, "172.16.0.2", "5678", "172.16.0.2", AccessPin::Form::clear, "5678"},
      {"empty KESTO_PIN means none", saved, {}, "", "10.0.0.9", AccessPin::Form::none, ""},
      {"blank host is unset", saved, "  ", {}, "10.0.0.9", AccessPin::Form::hashed, "pbkdf2_sha256$1$AAAA$BBBB"},
      {"older clear pin", Json{{"pin", "2468"}}, {}, {}, "192.168.100.3", AccessPin::Form::clear, "2468"},
      {"numeric clear pin", Json{{"pin", 2468}}, {}, {}, "192.168.100.3", AccessPin::Form::clear, "2468"},
      {"hash wins over pin", Json{{"pin", "2468"}, {"pin_hash", ""}}, {}, {}, "192.168.100.3",
       AccessPin::Form::none, ""},
      {"non-text host ignored", Json{{"mixer_host", 5}}, {}, {}, "192.168.100.3", AccessPin::Form::none, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const config = resolve_service_config(c.saved, c.host, c.pin);
    EXPECT_EQ(config.mixer_host, c.expected_host);
    EXPECT_EQ(config.access_pin.form(), c.form);
    EXPECT_EQ(config.access_pin.text(), c.pin_text);
  }
}

TEST(read_saved_config, prefers_the_data_file_and_wants_an_object) {
  TempDir data, resources;
  auto const data_file = data / "config.json", default_file = resources / "config.json";
  EXPECT_EQ(read_saved_config(data_file, default_file), Json::object());
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next read.
  std::ofstream(default_file) << R"({"mixer_host": "10.1.1.1"})";
  EXPECT_EQ(read_saved_config(data_file, default_file), (Json{{"mixer_host", "10.1.1.1"}}));
  std::ofstream(data_file) << "[1, 2]";  // exists, so it is used, and is no object
  EXPECT_EQ(read_saved_config(data_file, default_file), Json::object());
  // Opening again truncates the file, leaving unfinished JSON: the result is an empty object,
  // without an exception or a fallback to the default file's host.
  std::ofstream(data_file) << "{";
  EXPECT_EQ(read_saved_config(data_file, default_file), Json::object());
}

TEST(load_service_config, reads_the_environment_variables) {
  TempDir data, resources;
  std::ofstream(data / "config.json") << R"({"mixer_host": "10.1.1.1", "pin": "1357"})";
  {
    // The block ends this pair of variables before the next is made. The first load takes host
    // from the environment and PIN from the file, the second the reverse.
    ScopedEnv host("QELVO_MIXER_HOST", "10.2.2.2");
    ScopedEnv pin("KESTO_PIN", std::nullopt);
    auto const config = load_service_config(data.path(), resources.path());
    EXPECT_EQ(config.mixer_host, "10.2.2.2");
    EXPECT_EQ(config.access_pin.text(), "1357");
  }
  ScopedEnv host("QELVO_MIXER_HOST", std::nullopt);
  ScopedEnv pin("KESTO_PIN", "9999");
  auto const config = load_service_config(data.path(), resources.path());
  EXPECT_EQ(config.mixer_host, "10.1.1.1");
  EXPECT_EQ(config.access_pin.text(), "9999");
}

TEST(config_document, lists_members_in_file_order) {
  // Compared as whole text, so member order, the two-space indent and the final newline are fixed
  // too.
  EXPECT_EQ(json_file_text(config_document("10.0.0.1", "")),
            "{\n  \"schema_version\": 1,\n  \"mixer_host\": \"10.0.0.1\",\n  \"pin_hash\": \"\"\n}\n");
}

}  // namespace
}  // namespace qelvo::service
