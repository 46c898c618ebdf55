#include "service/musicians/profile_validation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>


#include "errors.hpp"
#include "platform/crypto.hpp"
#include "service/config/config.hpp"

namespace qelvo::service {

namespace {

constexpr std::string_view NAME_MISSING = "Informe o nome do músico";
constexpr std::string_view AUXILIARY_INVALID = "Auxiliar inválido";
constexpr std::string_view AUXILIARY_RANGE = "O retorno deve ser um AUX entre 1 e 14";
constexpr std::string_view SOURCES_INVALID = "Lista de fontes inválida";
constexpr std::string_view SOURCES_EMPTY = "Selecione ao menos uma fonte para o músico";
constexpr std::string_view PIN_INVALID = "O PIN do músico deve ter de 4 a 8 dígitos";

constexpr int MAX_INPUT_SOURCE = 32;
constexpr int DEFAULT_INPUT_SOURCES = 16;
constexpr std::array<std::string_view, 3> OTHER_SOURCES{"digital:1", "fx_return:1", "fx_return:2"};
constexpr std::size_t PROFILE_ID_BYTES = 5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool valid_pin(std::string_view pin) {
  return pin.size() >= MIN_MUSICIAN_PIN_LENGTH && pin.size() <= MAX_MUSICIAN_PIN_LENGTH &&
         std::ranges::all_of(pin, is_digit);
}

// `data`'s member when present, else `current`'s, else null (the caller's default then applies).
Json const* chosen(Json const& data, Json const* current, char const* name) {
  if (auto const found = data.find(name); found != data.end()) return &*found;
  if (current != nullptr) {
    if (auto const found = current->find(name); found != current->end()) return &*found;
  }
  return nullptr;
}

std::string validated_name(Json const* given) {
  auto name = first_characters(trim(given != nullptr ? json_text(*given) : std::string()), MAX_NAME_LENGTH);
  if (name.empty()) throw ValueError(std::string(NAME_MISSING));
  return name;
}

int validated_auxiliary(Json const* given) {
  auto const number = given != nullptr ? whole_number(*given) : std::optional<long long>(1);
  if (!number) throw ValueError(std::string(AUXILIARY_INVALID));
  if (*number < 1 || *number > MAX_AUXILIARY) throw ValueError(std::string(AUXILIARY_RANGE));
  return static_cast<int>(*number);
}

Json validated_sources(Json const* given) {
  Json sources = Json::array();
  if (given == nullptr) {
    for (auto const& key : default_sources()) sources.push_back(key);
    return sources;
  }
  if (!given->is_array()) throw ValueError(std::string(SOURCES_INVALID));
  std::vector<std::string> taken;
  for (auto const& element : *given) {
    auto key = json_text(element);
    if (!element.is_string() || !allowed_source(key) || std::ranges::find(taken, key) != taken.end()) continue;
    taken.push_back(std::move(key));
  }
  if (taken.empty()) throw ValueError(std::string(SOURCES_EMPTY));
  for (auto& key : taken) sources.push_back(std::move(key));
  return sources;
}

// Sets the PIN members of `out`: `pin_hash`, or a carried-over older clear `pin` that the save hashes.
void store_pin(Json& out, Json const& data, Json const* current, PinHasher const& hash) {
  auto const given = data.find("pin");
  auto const pin = given != data.end() ? trim(json_text(*given)) : std::string();
  if (pin.empty() && current != nullptr && given == data.end()) {
    if (auto const stored = current->find("pin_hash"); stored != current->end()) {
      out["pin_hash"] = json_text(*stored);
    } else if (auto const clear = current->find("pin"); clear != current->end() && !trim(json_text(*clear)).empty()) {
      out["pin"] = trim(json_text(*clear));
    } else {
      out["pin_hash"] = "";
    }
    return;
  }
  if (!pin.empty() && !valid_pin(pin)) throw ValueError(std::string(PIN_INVALID));
  out["pin_hash"] = pin.empty() ? std::string() : hash(pin);
}

}  // namespace

bool allowed_source(std::string_view key) {
  if (std::ranges::find(OTHER_SOURCES, key) != OTHER_SOURCES.end()) return true;
  constexpr std::string_view INPUT = "input:";
  if (!key.starts_with(INPUT)) return false;
  auto const number = whole_number_text(key.substr(INPUT.size()));
  return number && *number >= 1 && *number <= MAX_INPUT_SOURCE;
}

std::vector<std::string> default_sources() {
  std::vector<std::string> keys;
  for (int input = 1; input <= DEFAULT_INPUT_SOURCES; ++input) keys.push_back("input:" + std::to_string(input));
  keys.insert(keys.end(), OTHER_SOURCES.begin(), OTHER_SOURCES.end());
  return keys;
}

std::string new_profile_id() {
  std::array<std::uint8_t, PROFILE_ID_BYTES> bytes{};
  platform::random_bytes(bytes);
  return platform::to_hex(bytes);
}

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    bool const starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts_character && characters++ == count) return std::string(text.substr(0, at));
  }
  return std::string(text);
}

Json normalize_profile(Json const& data, Json const* current, PinHasher const& hash) {
  if (!data.is_object()) throw std::invalid_argument("profile data must be an object");
  Json out = Json::object();
  out["id"] = "";  // placed first; decided last, once everything else passed
  out["name"] = validated_name(chosen(data, current, "name"));
  auto const auxiliary = validated_auxiliary(chosen(data, current, "auxiliary"));
  auto sources = validated_sources(chosen(data, current, "sources"));
  store_pin(out, data, current, hash);
  out["auxiliary"] = auxiliary;
  out["sources"] = std::move(sources);
  auto const* enabled = chosen(data, current, "enabled");
  out["enabled"] = enabled == nullptr || truthy(*enabled);
  auto id = current != nullptr ? profile_id(*current) : std::string();
  out["id"] = id.empty() ? new_profile_id() : std::move(id);
  return out;
}

AccessPin profile_pin(Json const& profile) {
  if (auto const stored = profile.find("pin_hash"); stored != profile.end()) {
    return AccessPin::from_hash(json_text(*stored));
  }
  if (auto const clear = profile.find("pin"); clear != profile.end()) return AccessPin::in_clear(trim(json_text(*clear)));
  return {};
}

bool has_pin(Json const& profile) { return profile_pin(profile).configured(); }

bool profile_enabled(Json const& profile) {
  auto const found = profile.find("enabled");
  return found == profile.end() || truthy(*found);
}

std::string profile_id(Json const& profile) {
  auto const found = profile.find("id");
  return found == profile.end() ? std::string() : json_text(*found);
}

Json public_profile(Json const& profile) {
  Json out = Json::object();
  out["id"] = profile_id(profile);
  auto const name = profile.find("name");
  out["name"] = name == profile.end() ? std::string(DEFAULT_MUSICIAN_NAME) : json_text(*name);
  auto const auxiliary = profile.find("auxiliary");
  auto const number = auxiliary == profile.end() ? std::nullopt : whole_number(*auxiliary);
  out["auxiliary"] = number ? *number : 1;
  Json sources = Json::array();
  if (auto const stored = profile.find("sources"); stored != profile.end() && stored->is_array()) {
    for (auto const& key : *stored) {
      if (key.is_string() && allowed_source(key.get_ref<std::string const&>())) sources.push_back(key);
    }
  }
  out["sources"] = std::move(sources);
  out["enabled"] = profile_enabled(profile);
  out["has_pin"] = has_pin(profile);
  return out;
}

Json storable_profile(Json const& profile, PinHasher const& hash) {
  bool const hashed = profile.contains("pin_hash");
  Json out = Json::object();
  for (auto const& [key, value] : profile.items()) {
    if (key != "pin") {
      out[key] = value;
    } else if (!hashed) {
      auto const clear = trim(json_text(value));
      out["pin_hash"] = clear.empty() ? std::string() : hash(clear);
    }
  }
  if (!out.contains("pin_hash")) out["pin_hash"] = "";
  return out;
}

}  // namespace qelvo::service
