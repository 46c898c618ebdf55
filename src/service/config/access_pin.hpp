#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

namespace qelvo::service {

// PBKDF2-HMAC-SHA256 rounds for new PIN hashes. The count is stored in each hash,
// so raising it later keeps older hashes valid.
inline constexpr int PIN_HASH_ITERATIONS = 600'000;

// The request header that carries the access PIN on protected routes, and the refusal's text.
inline constexpr char const* ACCESS_PIN_HEADER = "X-Qelvo-Pin";
inline constexpr std::string_view ACCESS_DENIED = "PIN de acesso inválido";

// "pbkdf2_sha256$<iterations>$<salt, base64>$<hash, base64>" with a fresh 16-byte salt.
std::string hash_pin(std::string_view pin, int iterations = PIN_HASH_ITERATIONS);

// Whether `candidate` gives the stored hash; false for a hash in an unknown form.
// Compares in constant time. Costs one full PBKDF2 run: keep it off the event loop.
bool pin_hash_matches(std::string_view encoded, std::string_view candidate);

// The configured access PIN: none, a PIN in clear (environment or an older file) or a salted hash.
class AccessPin {
 public:
  enum class Form { none, clear, hashed };

  AccessPin() = default;
  // Empty text means no PIN.
  static AccessPin in_clear(std::string pin);
  static AccessPin from_hash(std::string encoded);

  bool configured() const { return _form != Form::none; }
  Form form() const { return _form; }
  // The PIN in clear or the encoded hash; empty for none.
  std::string const& text() const { return _text; }

  // No PIN: everything passes, an absent candidate included. Otherwise an absent
  // candidate fails, a clear PIN must equal the candidate, a hash must match it.
  // Blocking for a hash (see pin_hash_matches).
  bool verify(std::optional<std::string_view> candidate) const;

 private:
  AccessPin(Form form, std::string text) : _form(form), _text(std::move(text)) {}
  Form _form = Form::none;
  std::string _text;
};

// verify() with hashing on `pool`, so the event loop keeps running meanwhile.
boost::asio::awaitable<bool> verify_access_pin(AccessPin pin, std::optional<std::string> candidate,
                                               boost::asio::thread_pool& pool);

}  // namespace qelvo::service
