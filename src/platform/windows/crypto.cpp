// Hashing and random bytes from Windows' own CNG (BCrypt).
#include "platform/crypto.hpp"

#include <algorithm>
#include <array>
#include <memory>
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

namespace {

// A SHA-256 object that has taken one of HMAC's padded key blocks; each round copies it, so a
// round costs two compressions instead of four. Wine's BCryptDeriveKeyPBKDF2 rekeys every round
// and is about 1.8 times slower than OpenSSL; this loop is within 1.4 times.
class PadState {
 public:
  PadState(std::span<std::uint8_t const, 64> block) {
    if (auto const status = BCryptCreateHash(provider(false), &_hash, nullptr, 0, nullptr, 0, 0); !succeeded(status)) {
      fail("BCryptCreateHash", status);
    }
    hash_into(_hash, block);
  }
  PadState(PadState const&) = delete;
  PadState& operator=(PadState const&) = delete;
  ~PadState() { BCryptDestroyHash(_hash); }

  // The digest of the pad followed by `first` and `second`.
  void digest(std::span<std::uint8_t const> first, std::span<std::uint8_t const> second, Sha256Digest& out) const {
    BCRYPT_HASH_HANDLE copy = nullptr;
    if (auto const status = BCryptDuplicateHash(_hash, &copy, nullptr, 0, 0); !succeeded(status)) {
      fail("BCryptDuplicateHash", status);
    }
    std::unique_ptr<void, decltype(&BCryptDestroyHash)> owned(copy, BCryptDestroyHash);
    hash_into(copy, first);
    hash_into(copy, second);
    if (auto const status = BCryptFinishHash(copy, out.data(), checked_size(out.size()), 0); !succeeded(status)) {
      fail("BCryptFinishHash", status);
    }
  }

 private:
  static void hash_into(BCRYPT_HASH_HANDLE hash, std::span<std::uint8_t const> data) {
    if (data.empty()) return;
    if (auto const status = BCryptHashData(hash, const_cast<PUCHAR>(data.data()), checked_size(data.size()), 0);
        !succeeded(status)) {
      fail("BCryptHashData", status);
    }
  }

  BCRYPT_HASH_HANDLE _hash = nullptr;
};

}  // namespace

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password, std::span<std::uint8_t const> salt,
                                             unsigned iterations, std::size_t length) {
  if (iterations < 1 || iterations > static_cast<unsigned>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument("invalid PBKDF2 iteration count");
  }
  // HMAC's key block: a key longer than a block is hashed first.
  std::array<std::uint8_t, 64> inner{}, outer{};
  auto const password_bytes = std::span(reinterpret_cast<std::uint8_t const*>(password.data()), password.size());
  if (password_bytes.size() > inner.size()) {
    auto const hashed = sha256(password_bytes);
    std::copy(hashed.begin(), hashed.end(), inner.begin());
  } else {
    std::copy(password_bytes.begin(), password_bytes.end(), inner.begin());
  }
  outer = inner;
  for (auto& b : inner) b ^= 0x36;
  for (auto& b : outer) b ^= 0x5c;
  PadState const inner_pad(inner), outer_pad(outer);
  auto const hmac = [&](std::span<std::uint8_t const> first, std::span<std::uint8_t const> second, Sha256Digest& out) {
    inner_pad.digest(first, second, out);
    outer_pad.digest(out, {}, out);
  };

  std::vector<std::uint8_t> key(length);
  Sha256Digest u{}, block{};
  for (std::uint32_t index = 1; (index - 1) * u.size() < length; ++index) {
    std::uint8_t const counter[4] = {static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
                                     static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
    hmac(salt, counter, u);
    block = u;
    for (unsigned round = 1; round < iterations; ++round) {
      hmac(u, {}, u);
      for (std::size_t at = 0; at < u.size(); ++at) block[at] ^= u[at];
    }
    auto const at = (index - 1) * u.size();
    std::copy_n(block.begin(), std::min(block.size(), length - at), key.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return key;
}

void random_bytes(std::span<std::uint8_t> out) {
  auto const status =
      BCryptGenRandom(nullptr, out.data(), checked_size(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!succeeded(status)) fail("BCryptGenRandom", status);
}

}  // namespace qelvo::platform
