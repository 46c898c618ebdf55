#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/config/access_pin.hpp"
#include "service/json/json_values.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

inline constexpr std::size_t MAX_NAME_LENGTH = 30;  // characters, not bytes
inline constexpr int MAX_AUXILIARY = 14;             // whatever the console model
inline constexpr std::size_t MIN_MUSICIAN_PIN_LENGTH = 4;
inline constexpr std::size_t MAX_MUSICIAN_PIN_LENGTH = 8;
inline constexpr char const* DEFAULT_MUSICIAN_NAME = "Músico";

// Turns a musician PIN into its stored salted hash (hash_pin in the service).
using PinHasher = std::function<std::string(std::string_view pin)>;

// `input:<n>` with n a whole number 1-32 (written as given), `digital:1`, `fx_return:1`, `fx_return:2`.
bool allowed_source(std::string_view key);
// input:1 to input:16, digital:1, fx_return:1, fx_return:2.
std::vector<std::string> default_sources();

// Ten random lowercase hexadecimal digits.
std::string new_profile_id();

// The first `count` characters of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

// The stored profile that `data` describes, checked in order (name, aux, sources, PIN, enabled, id)
// and stopped at the first failure with a ValueError. `current` is the profile being changed, or
// null when creating: members missing from `data` keep its values, and its PIN is carried over
// (hash or older clear form) when `data` has no `pin` member. A new PIN is stored as hash(pin).
Json normalize_profile(Json const& data, Json const* current, PinHasher const& hash);

// The stored PIN: a hash when `pin_hash` is present, else an older file's trimmed clear `pin`, else none.
AccessPin profile_pin(Json const& profile);
bool has_pin(Json const& profile);
// The stored flag, true when absent.
bool profile_enabled(Json const& profile);
// The stored id as text, empty when absent.
std::string profile_id(Json const& profile);

// What leaves the service: id, name, auxiliary, sources (valid keys only), enabled, has_pin.
// Never a PIN in any form.
Json public_profile(Json const& profile);

// The stored form: a clear `pin` from an older file becomes `pin_hash` in its place, and a
// profile without either gets an empty `pin_hash`.
Json storable_profile(Json const& profile, PinHasher const& hash);

}  // namespace qelvo::service
