#include "service/config/access_pin.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "support/io_test.hpp"

namespace qelvo::service {
namespace {

constexpr int FAST = 1000;  // iterations for tests; the count travels inside the hash

TEST(hash_pin, encodes_scheme_count_salt_and_hash) {
  auto const hash = hash_pin("1234", FAST);
  EXPECT_TRUE(hash.starts_with("pbkdf2_sha256$1000$")) << hash;
  EXPECT_NE(hash, hash_pin("1234", FAST));  // a fresh salt each time
  EXPECT_TRUE(pin_hash_matches(hash, "1234"));
  EXPECT_FALSE(pin_hash_matches(hash, "12345"));
  EXPECT_FALSE(pin_hash_matches(hash, ""));
  EXPECT_TRUE(hash_pin("0000").starts_with("pbkdf2_sha256$600000$"));
}

TEST(pin_hash_matches, refuses_hashes_it_cannot_read) {
  auto const good = hash_pin("1234", FAST);
  auto const parts_after = [&](int dollars) {
    std::size_t at = 0;
    for (int i = 0; i < dollars; ++i) at = good.find('$', at) + 1;
    return good.substr(at);
  };
  std::string const cases[] = {
      "", "1234", "plain$1000$" + parts_after(2), "pbkdf2_sha256$0$" + parts_after(2),
      "pbkdf2_sha256$x$" + parts_after(2), "pbkdf2_sha256$1000$!!!!$" + parts_after(3),
      "pbkdf2_sha256$1000$" + parts_after(2) + "$extra", good.substr(0, good.size() - 4),
  };
  for (auto const& encoded : cases) {
    SCOPED_TRACE(encoded);
    EXPECT_FALSE(pin_hash_matches(encoded, "1234"));
  }
}

// Hashes made elsewhere (Python's hashlib, salt 00 01 ... 0f): config.json and musicians.json move
// between machines, so every build must check the same stored text the same way.
TEST(pin_hash_matches, checks_hashes_written_by_another_implementation) {
  struct Case {
    std::string_view name, encoded, candidate;
    bool matches;
  };
  constexpr std::string_view THOUSAND = "pbkdf2_sha256$1000$AAECAwQFBgcICQoLDA0ODw==$IkDqKiJ1SjxGEDVu+OTXrPJa8qw9LRGGbel6i3gSxSw=";
  Case const cases[] = {
      {"1000 rounds", THOUSAND, "1234", true},
      {"1000 rounds, another PIN", THOUSAND, "1235", false},
      {"UTF-8 text", "pbkdf2_sha256$1000$AAECAwQFBgcICQoLDA0ODw==$9PGscPkpfhaJ0bdMYZi62ydPoSKSlWKnLACqoHogrdc=",
       "Ação", true},
      {"the stored count",
       "pbkdf2_sha256$600000$AAECAwQFBgcICQoLDA0ODw==$mj8Uk1lF7SLS70PvzppZDceQEIBGQtufTiYwfc03sp4=", "0042", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pin_hash_matches(c.encoded, c.candidate), c.matches);
  }
}

TEST(AccessPin, verifies_candidates_by_form) {
  struct Case {
    std::string_view name;
    AccessPin pin;
    std::optional<std::string_view> candidate;
    bool passes;
  };
  auto const hashed = AccessPin::from_hash(hash_pin("4321", FAST));
  Case const cases[] = {
      {"none, absent", AccessPin(), std::nullopt, true},
      {"none, any", AccessPin(), "999", true},
      {"empty clear text is none", AccessPin::in_clear(""), std::nullopt, true},
      {"empty hash is none", AccessPin::from_hash(""), std::nullopt, true},
      {"clear, equal", AccessPin::in_clear("1234"), "1234", true},
      {"clear, absent", AccessPin::in_clear("1234"), std::nullopt, false},
      {"clear, different", AccessPin::in_clear("1234"), "12345", false},
      {"clear is exact", AccessPin::in_clear("1234"), " 1234", false},
      {"hash, equal", hashed, "4321", true},
      {"hash, absent", hashed, std::nullopt, false},
      {"hash, different", hashed, "4322", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pin.verify(c.candidate), c.passes);
  }
  EXPECT_FALSE(AccessPin().configured());
  EXPECT_TRUE(hashed.configured());
  EXPECT_EQ(hashed.form(), AccessPin::Form::hashed);
}

class VerifyAccessPin : public testing::IoTest {
 protected:
  boost::asio::thread_pool pool{1};
};

TEST_F(VerifyAccessPin, hashes_on_the_pool_and_resumes_on_the_loop) {
  auto const pin = AccessPin::from_hash(hash_pin("2468", FAST));
  EXPECT_TRUE(run(verify_access_pin(pin, "2468", pool)));
  EXPECT_FALSE(run(verify_access_pin(pin, "2469", pool)));
  EXPECT_FALSE(run(verify_access_pin(pin, std::nullopt, pool)));
  EXPECT_TRUE(run(verify_access_pin(AccessPin::in_clear("11"), "11", pool)));
}

}  // namespace
}  // namespace qelvo::service
