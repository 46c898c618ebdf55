#include "service/musicians/profile_transfer.hpp"

#include <algorithm>
#include <string>

#include "errors.hpp"
#include "service/config/config.hpp"

namespace qelvo::service {

namespace {

constexpr std::string_view INCOMPATIBLE = "Arquivo de perfis incompatível com o Qelvo Mixer";
constexpr std::string_view UNSUPPORTED_VERSION = "Versão do arquivo de perfis não suportada";
constexpr std::string_view NO_PROFILE_LIST = "O arquivo não contém uma lista de perfis válida";
constexpr std::string_view TOO_MANY = "O arquivo excede o limite de 100 perfis";

std::string element_message(std::size_t position, std::string_view message) {
  return "Perfil " + std::to_string(position) + ": " + std::string(message);
}

std::vector<Json> imported_profiles(Json const& list, PinHasher const& hash) {
  std::vector<Json> imported;
  std::vector<std::string> ids;
  for (std::size_t index = 0; index < list.size(); ++index) {
    auto const position = index + 1;
    auto const& element = list[index];
    if (!element.is_object()) throw ValueError("Perfil " + std::to_string(position) + " inválido");
    auto const given = element.find("id");
    auto id = given == element.end() ? std::string() : trim(json_text(*given));
    Json profile;
    try {
      profile = normalize_profile(element, nullptr, hash);
    } catch (ValueError const& error) {
      throw ValueError(element_message(position, error.what()));
    }
    if (!id.empty()) profile["id"] = id;
    auto final_id = profile_id(profile);
    if (std::ranges::find(ids, final_id) != ids.end()) {
      throw ValueError(element_message(position, "identificador duplicado"));
    }
    ids.push_back(std::move(final_id));
    imported.push_back(std::move(profile));
  }
  return imported;
}

}  // namespace

Json export_document(std::vector<Json> const& profiles) {
  Json document = Json::object();
  document["format"] = BACKUP_FORMAT;
  document["version"] = BACKUP_VERSION;
  Json list = Json::array();
  for (auto const& profile : profiles) {
    auto view = public_profile(profile);
    view.erase("has_pin");
    list.push_back(std::move(view));
  }
  document["profiles"] = std::move(list);
  return document;
}

std::vector<Json> import_profiles(Json const& document, PinHasher const& hash) {
  auto const member = [&](char const* name) -> Json const* {
    if (!document.is_object()) return nullptr;
    auto const found = document.find(name);
    return found == document.end() ? nullptr : &*found;
  };
  auto const* format = member("format");
  if (format == nullptr || *format != BACKUP_FORMAT) throw ValueError(std::string(INCOMPATIBLE));
  auto const* version = member("version");
  if (version == nullptr || !version->is_number() || *version != BACKUP_VERSION) {
    throw ValueError(std::string(UNSUPPORTED_VERSION));
  }
  auto const* list = member("profiles");
  if (list == nullptr || !list->is_array()) throw ValueError(std::string(NO_PROFILE_LIST));
  if (list->size() > MAX_IMPORTED_PROFILES) throw ValueError(std::string(TOO_MANY));

  // Every element is checked before any PIN is hashed: a refusal costs no hashing.
  imported_profiles(*list, [](std::string_view) { return std::string(); });
  return imported_profiles(*list, hash);
}

}  // namespace qelvo::service
