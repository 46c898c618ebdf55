// qelvo-pbkdf2-figure [runs]: wall and CPU time of one PIN hash (PBKDF2-HMAC-SHA256 at the
// stored iteration count) with this system's library, each run and the medians. The CPU time is
// the calling thread's own, which other work on a busy machine does not inflate. On Windows it also times
// the system's own BCryptDeriveKeyPBKDF2 to the same bytes, against the loop the service uses
// (Wine's BCrypt is its own code, not Windows' CNG).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/crypto.hpp"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <time.h>
#endif

namespace {

constexpr unsigned ITERATIONS = 600'000;  // the count new PIN hashes carry
constexpr std::size_t KEY_BYTES = 32;

using Key = std::vector<std::uint8_t>;
using Derive = std::function<Key(std::string_view, std::span<std::uint8_t const>)>;

// The calling thread's CPU time in milliseconds.
double thread_cpu_ms() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto const ticks = [](FILETIME const& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10'000.0;  // 100 ns ticks
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
#endif
}

#ifdef _WIN32
void check(NTSTATUS status, char const* what) {
  if (status < 0) throw std::runtime_error(what);
}

BCRYPT_ALG_HANDLE open_sha256(ULONG flags) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  check(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, flags), "BCryptOpenAlgorithmProvider");
  return handle;
}

PUCHAR bytes(void const* data) { return static_cast<PUCHAR>(const_cast<void*>(data)); }

// The system's own PBKDF2 call, which the service's loop replaced (it rekeys HMAC every round).
Key system_call(std::string_view password, std::span<std::uint8_t const> salt) {
  static BCRYPT_ALG_HANDLE const hmac = open_sha256(BCRYPT_ALG_HANDLE_HMAC_FLAG);
  Key key(KEY_BYTES);
  check(BCryptDeriveKeyPBKDF2(hmac, bytes(password.data()), static_cast<ULONG>(password.size()), bytes(salt.data()),
                              static_cast<ULONG>(salt.size()), ITERATIONS, key.data(), static_cast<ULONG>(key.size()),
                              0),
        "BCryptDeriveKeyPBKDF2");
  return key;
}
#endif

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measure(char const* name, int runs, std::span<std::uint8_t const> salt, Derive const& derive, Key const& expected) {
  std::vector<double> wall, cpu;
  for (int run = 0; run < runs; ++run) {
    auto const start = std::chrono::steady_clock::now();
    auto const cpu_start = thread_cpu_ms();
    auto const key = derive("1234", salt);
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!expected.empty() && key != expected) {
      std::printf("%s: a different key\n", name);
      std::exit(1);
    }
    std::printf("%s, run %d: %.1f ms, CPU %.1f ms (%02x...)\n", name, run + 1, wall.back(), cpu.back(), key[0]);
  }
  std::printf("%s: PBKDF2-HMAC-SHA256, %u iterations: median %.1f ms, CPU %.1f ms, of %d runs\n", name, ITERATIONS,
              median(wall), median(cpu), runs);
}

}  // namespace

int main(int argc, char** argv) {
  int const runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::array<std::uint8_t, 16> salt{};
  qelvo::platform::random_bytes(salt);
  auto const library = [](std::string_view password, std::span<std::uint8_t const> salt_bytes) {
    return qelvo::platform::pbkdf2_hmac_sha256(password, salt_bytes, ITERATIONS, KEY_BYTES);
  };
  auto const expected = library("1234", salt);
  measure("library", runs, salt, library, expected);
#ifdef _WIN32
  measure("BCryptDeriveKeyPBKDF2", runs, salt, system_call, expected);
#endif
  return 0;
}
