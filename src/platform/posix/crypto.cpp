// Hashing and random bytes from OpenSSL.
#include "platform/crypto.hpp"

#include <limits>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace qelvo::platform {

struct Sha256::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256Digest sha256(std::span<std::uint8_t const> data) {
  Sha256Digest out{};
  SHA256(data.data(), data.size(), out.data());
  return out;
}

Sha256::Sha256() : _state(std::make_unique<State>()) {
  if (!_state->context || EVP_DigestInit_ex(_state->context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 unavailable");
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<std::uint8_t const> data) {
  if (EVP_DigestUpdate(_state->context.get(), data.data(), data.size()) != 1) throw std::runtime_error("SHA-256 failed");
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned length = 0;
  if (EVP_DigestFinal_ex(_state->context.get(), out.data(), &length) != 1 || length != out.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password, std::span<std::uint8_t const> salt,
                                             unsigned iterations, std::size_t length) {
  constexpr auto LIMIT = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (iterations < 1 || iterations > LIMIT) throw std::invalid_argument("invalid PBKDF2 iteration count");
  if (password.size() > LIMIT || salt.size() > LIMIT || length > LIMIT) throw std::invalid_argument("PBKDF2 input too long");
  std::vector<std::uint8_t> key(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length), key.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return key;
}

void random_bytes(std::span<std::uint8_t> out) {
  if (out.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("no random bytes");
  }
}

}  // namespace qelvo::platform
