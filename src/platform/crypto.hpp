#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Hashing and random bytes from the system's own library (OpenSSL on POSIX systems, BCrypt on
// Windows). Results leave the machine (PIN hashes in config.json and musicians.json, installer
// digests), so both give the same bytes; the known-answer tests run on both.
namespace qelvo::platform {

inline constexpr std::size_t SHA256_BYTES = 32;
using Sha256Digest = std::array<std::uint8_t, SHA256_BYTES>;

Sha256Digest sha256(std::span<std::uint8_t const> data);
Sha256Digest sha256(std::string_view text);

// A SHA-256 fed piece by piece (a download on its way to disk).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256 const&) = delete;
  Sha256& operator=(Sha256 const&) = delete;

  void update(std::span<std::uint8_t const> data);
  void update(std::string_view text);
  // The digest of everything fed; the object is spent afterwards.
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> _state;
};

// PBKDF2 with HMAC-SHA256 (RFC 8018), `length` bytes of key. Throws std::invalid_argument for an
// iteration count below 1, std::runtime_error when the system library fails.
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password, std::span<std::uint8_t const> salt,
                                             unsigned iterations, std::size_t length);

// Bytes from the system's cryptographic random source; throws std::runtime_error when it fails.
void random_bytes(std::span<std::uint8_t> out);

// Whether two byte runs are equal, in a time that depends only on their lengths.
bool constant_time_equal(std::span<std::uint8_t const> a, std::span<std::uint8_t const> b);

// Lower-case hexadecimal of a digest or any bytes.
std::string to_hex(std::span<std::uint8_t const> bytes);

}  // namespace qelvo::platform
