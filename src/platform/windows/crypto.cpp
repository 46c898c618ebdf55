// Hashing and random bytes from Windows' own CNG (BCrypt).
#include "platform/crypto.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <windows.h>
#include <bcrypt.h>

namespace qelvo::platform {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

[[noreturn]] void fail(char const* what, NTSTATUS status) {
  throw std::runtime_error(std::string(what) + " failed (NTSTATUS " + std::to_string(static_cast<unsigned long>(status)) +
                           ")");
}

// The providers are opened once per process and shared: BCrypt's handles are thread-safe.
BCRYPT_ALG_HANDLE provider(bool hmac) {
  static auto const open = [](ULONG flags) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (auto const status = BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, flags);
        !succeeded(status)) {
      fail("BCryptOpenAlgorithmProvider", status);
    }
    return handle;
  };
  static BCRYPT_ALG_HANDLE const plain = open(0);
  static BCRYPT_ALG_HANDLE const keyed = open(BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return hmac ? keyed : plain;
}

ULONG checked_size(std::size_t size) {
  if (size > std::numeric_limits<ULONG>::max()) throw std::invalid_argument("input too long for BCrypt");
  return static_cast<ULONG>(size);
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Sha256Digest sha256(std::span<std::uint8_t const> data) {
  Sha256 digest;
  digest.update(data);
  return digest.finish();
}

Sha256::Sha256() : _state(std::make_unique<State>()) {
  if (auto const status = BCryptCreateHash(provider(false), &_state->hash, nullptr, 0, nullptr, 0, 0); !succeeded(status)) {
    fail("BCryptCreateHash", status);
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<std::uint8_t const> data) {
  // Fed in runs that fit BCrypt's 32-bit lengths.
  constexpr std::size_t RUN = 1u << 30;
  for (std::size_t at = 0; at < data.size(); at += RUN) {
    auto const run = data.subspan(at, std::min(RUN, data.size() - at));
    if (auto const status = BCryptHashData(_state->hash, const_cast<PUCHAR>(run.data()), checked_size(run.size()), 0);
        !succeeded(status)) {
      fail("BCryptHashData", status);
    }
  }
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  if (auto const status = BCryptFinishHash(_state->hash, out.data(), checked_size(out.size()), 0); !succeeded(status)) {
    fail("BCryptFinishHash", status);
  }
  return out;
}

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password, std::span<std::uint8_t const> salt,
                                             unsigned iterations, std::size_t length) {
  if (iterations < 1 || iterations > static_cast<unsigned>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument("invalid PBKDF2 iteration count");
  }
  std::vector<std::uint8_t> key(length);
  auto const status = BCryptDeriveKeyPBKDF2(
      provider(true), reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())), checked_size(password.size()),
      const_cast<PUCHAR>(salt.data()), checked_size(salt.size()), iterations, key.data(), checked_size(key.size()), 0);
  if (!succeeded(status)) fail("BCryptDeriveKeyPBKDF2", status);
  return key;
}

void random_bytes(std::span<std::uint8_t> out) {
  auto const status =
      BCryptGenRandom(nullptr, out.data(), checked_size(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!succeeded(status)) fail("BCryptGenRandom", status);
}

}  // namespace qelvo::platform
