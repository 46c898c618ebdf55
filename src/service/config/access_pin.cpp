#include "service/config/access_pin.hpp"

#include <array>
#include <span>
#include <charconv>
#include <functional>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "async/blocking.hpp"

namespace qelvo::service {

namespace {

constexpr std::string_view SCHEME = "pbkdf2_sha256";
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t HASH_BYTES = 32;
constexpr int MAX_ITERATIONS = 100'000'000;  // guards against a hand-edited file freezing the hashing

std::string base64(std::span<unsigned char const> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  auto const length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  auto const length = EVP_DecodeBlock(out.data(), reinterpret_cast<unsigned char const*>(text.data()),
                                      static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  auto padding = static_cast<std::size_t>(text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0);
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

std::array<unsigned char, HASH_BYTES> derive(std::string_view pin, std::span<unsigned char const> salt,
                                             int iterations) {
  std::array<unsigned char, HASH_BYTES> key{};
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1) {
    throw std::runtime_error("PIN hashing failed");
  }
  return key;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> digest(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> out{};
  SHA256(reinterpret_cast<unsigned char const*>(text.data()), text.size(), out.data());
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto const end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Built outside the coroutine: the check owns copies that the pool thread may use.
std::function<bool()> pin_check(AccessPin pin, std::string candidate) {
  return [pin = std::move(pin), candidate = std::move(candidate)] { return pin.verify(candidate); };
}

}  // namespace

std::string hash_pin(std::string_view pin, int iterations) {
  if (iterations < 1 || iterations > MAX_ITERATIONS) throw std::invalid_argument("invalid PIN hash iteration count");
  std::array<unsigned char, SALT_BYTES> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw std::runtime_error("no random salt");
  auto const key = derive(pin, salt, iterations);
  return std::string(SCHEME) + "$" + std::to_string(iterations) + "$" + base64(salt) + "$" + base64(key);
}

bool pin_hash_matches(std::string_view encoded, std::string_view candidate) {
  auto const parts = split(encoded, '$');
  if (parts.size() != 4 || parts[0] != SCHEME) return false;
  int iterations = 0;
  auto const [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  if (error != std::errc{} || end != parts[1].data() + parts[1].size()) return false;
  if (iterations < 1 || iterations > MAX_ITERATIONS) return false;
  auto const salt = from_base64(parts[2]);
  auto const stored = from_base64(parts[3]);
  if (!salt || !stored || stored->size() != HASH_BYTES) return false;
  auto const key = derive(candidate, *salt, iterations);
  return CRYPTO_memcmp(key.data(), stored->data(), HASH_BYTES) == 0;
}

AccessPin AccessPin::in_clear(std::string pin) {
  if (pin.empty()) return {};
  return AccessPin(Form::clear, std::move(pin));
}

AccessPin AccessPin::from_hash(std::string encoded) {
  if (encoded.empty()) return {};
  return AccessPin(Form::hashed, std::move(encoded));
}

bool AccessPin::verify(std::optional<std::string_view> candidate) const {
  switch (_form) {
    case Form::none: return true;
    case Form::clear: {
      if (!candidate) return false;
      // Digests of equal length keep the comparison's time independent of where texts differ.
      auto const expected = digest(_text);
      auto const given = digest(*candidate);
      return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
    }
    case Form::hashed: return candidate && pin_hash_matches(_text, *candidate);
  }
  return false;
}

boost::asio::awaitable<bool> verify_access_pin(AccessPin pin, std::optional<std::string> candidate,
                                               boost::asio::thread_pool& pool) {
  if (pin.form() != AccessPin::Form::hashed || !candidate) co_return pin.verify(candidate);
  auto check = pin_check(std::move(pin), std::move(*candidate));
  co_return co_await run_blocking(pool, std::move(check));
}

}  // namespace qelvo::service
