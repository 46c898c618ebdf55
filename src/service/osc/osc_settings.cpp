#include "service/osc/osc_settings.hpp"

#include <charconv>

#include "service/text/ascii_text.hpp"

namespace qelvo::service {
namespace {

constexpr char const* INVALID_PORT = "Porta OSC inválida: use um número de 1 a 65535";

std::optional<std::uint16_t> port_number(Json const& value, bool zero_allowed) {
  if (!value.is_number_integer()) return std::nullopt;
  auto const number = value.get<std::int64_t>();
  if (number < (zero_allowed ? 0 : 1) || number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

std::optional<std::vector<std::string>> text_list(Json const& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (auto const& item : value) {
    if (!item.is_string()) return std::nullopt;
    auto text = trim(item.get<std::string>());
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

OscSettings resolve_osc_settings(Json const& saved, std::optional<std::string> environment_port) {
  OscSettings settings;
  if (saved.is_object()) {
    if (auto const port = saved.find("osc_port"); port != saved.end()) settings.port = port_number(*port, false);
    if (auto const allowed = saved.find("osc_allowed"); allowed != saved.end()) {
      if (auto list = text_list(*allowed); list && OscAllowList::parse(*list).list) settings.allowed = std::move(*list);
    }
  }
  if (environment_port) {
    auto const text = trim(*environment_port);
    settings.port.reset();
    std::uint32_t number = 0;
    auto const [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!text.empty() && failure == std::errc() && end == text.data() + text.size() && number <= 65535) {
      settings.port = static_cast<std::uint16_t>(number);
    }
  }
  return settings;
}

void put_osc_settings(Json& document, OscSettings const& settings) {
  document["osc_port"] = settings.port ? Json(*settings.port) : Json(nullptr);
  document["osc_allowed"] = settings.allowed;
}

OscSettingsChange change_osc_settings(OscSettings current, Json const& request) {
  if (!request.is_object()) return {std::nullopt, "Envie um objeto JSON"};
  std::optional<std::uint16_t> port = current.port;
  if (auto const given = request.find("port"); given != request.end() && !given->is_null()) {
    port = port_number(*given, false);
    if (!port) return {std::nullopt, INVALID_PORT};
  }
  if (auto const enabled = request.find("enabled"); enabled != request.end()) {
    if (!enabled->is_boolean()) return {std::nullopt, "O campo enabled deve ser verdadeiro ou falso"};
    if (!enabled->get<bool>()) {
      port.reset();
    } else if (!port || *port == 0) {
      return {std::nullopt, INVALID_PORT};
    }
  }
  current.port = port;
  if (auto const allowed = request.find("allowed"); allowed != request.end()) {
    auto list = text_list(*allowed);
    if (!list) return {std::nullopt, "A lista de endereços permitidos deve ser uma lista de textos"};
    auto const parsed = OscAllowList::parse(*list);
    if (!parsed.list) return {std::nullopt, "Endereço permitido inválido: " + parsed.invalid_entry};
    current.allowed = std::move(*list);
  }
  return {std::move(current), {}};
}

}  // namespace qelvo::service
