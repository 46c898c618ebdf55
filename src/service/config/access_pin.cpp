#include "service/config/access_pin.hpp"

#include <array>
#include <span>
#include <charconv>
#include <functional>
#include <stdexcept>
#include <vector>

#include "async/blocking.hpp"
#include "platform/crypto.hpp"

namespace qelvo::service {

namespace {

constexpr std::string_view SCHEME = "pbkdf2_sha256";
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t HASH_BYTES = 32;
constexpr int MAX_ITERATIONS = 100'000'000;  // guards against a hand-edited file freezing the hashing

constexpr std::string_view BASE64_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding (RFC 4648), as in every stored hash.
std::string base64(std::span<std::uint8_t const> bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    auto const left = bytes.size() - at;
    std::uint32_t const group = (std::uint32_t{bytes[at]} << 16) | (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
    out.push_back(BASE64_DIGITS[(group >> 18) & 0x3F]);
    out.push_back(BASE64_DIGITS[(group >> 12) & 0x3F]);
    out.push_back(left > 1 ? BASE64_DIGITS[(group >> 6) & 0x3F] : '=');
    out.push_back(left > 2 ? BASE64_DIGITS[group & 0x3F] : '=');
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  auto const padding = static_cast<std::size_t>(text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::uint32_t group = 0;
    for (std::size_t digit = 0; digit < 4; ++digit) {
      auto const c = text[at + digit];
      auto const value = BASE64_DIGITS.find(c);
      bool const pad = c == '=' && at + digit >= text.size() - padding;
      if (value == std::string_view::npos && !pad) return std::nullopt;
      group = (group << 6) | (pad ? 0 : static_cast<std::uint32_t>(value));
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    out.push_back(static_cast<std::uint8_t>(group >> 8));
    out.push_back(static_cast<std::uint8_t>(group));
  }
  out.resize(out.size() - padding);
  return out;
}

std::vector<std::uint8_t> derive(std::string_view pin, std::span<std::uint8_t const> salt, int iterations) {
  return platform::pbkdf2_hmac_sha256(pin, salt, static_cast<unsigned>(iterations), HASH_BYTES);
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
  std::array<std::uint8_t, SALT_BYTES> salt{};
  platform::random_bytes(salt);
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
  return platform::constant_time_equal(key, *stored);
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
      auto const expected = platform::sha256(_text);
      auto const given = platform::sha256(*candidate);
      return platform::constant_time_equal(expected, given);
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
