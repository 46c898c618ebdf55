// Known answers for the system's hashing: the same table passes on every platform, so a PIN hash
// or an installer digest made on one system checks on another.
#include "platform/crypto.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qelvo::platform {
namespace {

std::span<std::uint8_t const> bytes_of(std::string_view text) {
  return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

TEST(sha256, gives_the_published_digests) {
  struct Case {
    std::string_view name;
    std::string input;
    std::string_view digest;
  };
  Case const cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_hex(sha256(c.input)), c.digest);
    // The same bytes fed in uneven pieces, as a download arrives.
    Sha256 pieces;
    std::string_view rest = c.input;
    for (std::size_t size = 1; !rest.empty(); size = size * 3 + 1) {
      auto const piece = rest.substr(0, size);
      pieces.update(piece);
      rest.remove_prefix(piece.size());
    }
    EXPECT_EQ(to_hex(pieces.finish()), c.digest);
  }
}

TEST(pbkdf2_hmac_sha256, gives_the_published_keys) {
  struct Case {
    std::string_view name;
    std::string password, salt;
    unsigned iterations;
    std::string_view key;
  };
  using namespace std::string_literals;
  Case const cases[] = {
      {"one round", "password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {"two rounds", "password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {"4096 rounds", "password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      {"key longer than a digest", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {"zero bytes inside", "pass\0word"s, "sa\0lt"s, 4096, "89b69d0516f829893c696226650a8687"},
      {"password longer than a block", std::string(65, 'p') + std::string(35, '!'), "salt", 3,
       "11f46d3a07a32b91479f8b56591e2cd5ea9735998d30c87501c2fc03f572277c1b8b2864ea899bf2"},
      {"empty password", "", "salt", 1, "f135c27993baf98773c5cdb40a5706ce6a345cde61b000a67858650cd6a324d7"},
      {"64-byte key", "passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const key = pbkdf2_hmac_sha256(c.password, bytes_of(c.salt), c.iterations, c.key.size() / 2);
    EXPECT_EQ(to_hex(key), c.key);
  }
}

TEST(pbkdf2_hmac_sha256, refuses_zero_rounds) {
  EXPECT_THROW(pbkdf2_hmac_sha256("password", bytes_of("salt"), 0, 32), std::invalid_argument);
}

TEST(random_bytes, fills_every_call_anew) {
  std::array<std::uint8_t, 32> first{}, second{};
  random_bytes(first);
  random_bytes(second);
  // 256 random bits: equal draws or all zeros mean the source is broken, not bad luck.
  EXPECT_NE(first, second);
  EXPECT_NE(first, decltype(first){});
}

TEST(constant_time_equal, compares_contents_and_lengths) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  Case const cases[] = {{"", "", true}, {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
                        {"xbc", "abc", false}};
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(constant_time_equal(bytes_of(c.a), bytes_of(c.b)), c.equal);
  }
}

}  // namespace
}  // namespace qelvo::platform
