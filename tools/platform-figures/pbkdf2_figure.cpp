// qelvo-pbkdf2-figure [runs]: wall time of one PIN hash (PBKDF2-HMAC-SHA256 at the stored
// iteration count) with this system's library, each run and the median.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/crypto.hpp"

int main(int argc, char** argv) {
  constexpr unsigned ITERATIONS = 600'000;  // the count new PIN hashes carry
  int const runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::array<std::uint8_t, 16> salt{};
  qelvo::platform::random_bytes(salt);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    auto const start = std::chrono::steady_clock::now();
    auto const key = qelvo::platform::pbkdf2_hmac_sha256("1234", salt, ITERATIONS, 32);
    std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    std::printf("run %d: %.1f ms (%02x...)\n", run + 1, took.count(), key[0]);
  }
  std::sort(times.begin(), times.end());
  std::printf("PBKDF2-HMAC-SHA256, %u iterations: median %.1f ms of %d runs\n", ITERATIONS, times[times.size() / 2],
              runs);
  return 0;
}
