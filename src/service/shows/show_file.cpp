/*
 * Converts shows between their JSON form and ShowFile, and builds a ShowFile from console values.
 * Reading checks the format and version first, then finds the model, because the checks on
 * parameters and names depend on it. The first check that fails throws a ValueError, so a caller
 * gets a whole show or none. Both the reader and show_from_console go by show_parameters and
 * nameable_object, which decide what belongs to a model.
 */
#include "service/shows/show_file.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>

#include <fmt/chrono.h>

#include "console/parameters/address_map.hpp"
#include "console/parameters/state_parameters.hpp"
#include "console/protocol/commands.hpp"
#include "errors.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {

namespace {

constexpr std::string_view UNSUPPORTED_VERSION = "Versão do arquivo de show não suportada";
constexpr std::string_view UNKNOWN_MODEL = "O arquivo de show é de um modelo de mesa desconhecido";
constexpr std::string_view NO_PARAMETERS = "O arquivo de show não contém a lista de parâmetros";
constexpr std::string_view NO_NAMES = "Os nomes do arquivo de show são inválidos";
constexpr std::string_view NAME_MISSING = "Informe o nome do show";

// A missing member and one that is not a string both come back empty. That makes the format check
// fail, while saved_at and program_version are simply left empty.
std::string text_member(Json const& document, char const* name) {
  auto const found = document.find(name);
  return found != document.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A whole number written as decimal digits only ("0065" is refused: one spelling per key).
std::optional<int> key_number(std::string const& key, int maximum) {
  int value = 0;
  // from_chars stops at the first character that is not a digit, so the end is compared too: "12a"
  // reads as 12 but is refused.
  auto const [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (error != std::errc{} || end != key.data() + key.size() || key.empty() || value < 0 || value > maximum) {
    return std::nullopt;
  }
  if (key.size() > 1 && key.front() == '0') return std::nullopt;
  return value;
}

console::ParameterMap parse_parameters(Json const& document, console::MixerModel const& model) {
  auto const found = document.find("parameters");
  if (found == document.end() || !found->is_object()) throw ValueError(std::string(NO_PARAMETERS));
  auto const& allowed = show_parameters(model);
  console::ParameterMap values;
  for (auto const& [key, value] : found->items()) {
    auto const number = key_number(key, 65535);
    // The binary search relies on show_parameters being in ascending order. key_number has already
    // held the number to 65535 before the cast.
    if (!number || !std::binary_search(allowed.begin(), allowed.end(), static_cast<console::ParameterNumber>(*number))) {
      throw ValueError("O parâmetro " + key + " não pertence ao estado da " + std::string(model.label));
    }
    // Checked as 64 bits before narrowing, so 65536 is refused instead of wrapping to 0. A value
    // written as 5.0 is not an integer to the JSON library and is refused as well.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535) {
      throw ValueError("O valor do parâmetro " + key + " deve ser um inteiro de 0 a 65535");
    }
    values[static_cast<console::ParameterNumber>(*number)] = static_cast<console::ParameterValue>(value.get<int>());
  }
  // Every key stored is from the allowed set and the map holds each number once, so equal sizes
  // mean that no parameter is missing.
  if (values.size() != allowed.size()) {
    throw ValueError("O arquivo de show não tem todos os parâmetros da " + std::string(model.label));
  }
  return values;
}

// Names are optional, unlike parameters: without the member the show just has none, and a partial
// list is accepted. A name that is too long is refused here, not shortened as it is when a show is
// made from the console.
ShowNames parse_names(Json const& document, console::MixerModel const& model) {
  auto const found = document.find("object_names");
  if (found == document.end()) return {};
  if (!found->is_object()) throw ValueError(std::string(NO_NAMES));
  ShowNames names;
  for (auto const& [key, value] : found->items()) {
    auto const index = key_number(key, console::PROTOCOL_OBJECT_COUNT - 1);
    if (!index || !nameable_object(model, *index)) {
      throw ValueError("O objeto " + key + " não existe na " + std::string(model.label));
    }
    if (!value.is_string()) throw ValueError("O nome do objeto " + key + " deve ser um texto");
    auto text = value.get<std::string>();
    if (text.size() > console::OBJECT_NAME_MAX_BYTES) {
      throw ValueError("O nome do objeto " + key + " passa de 31 bytes");
    }
    names[*index] = std::move(text);
  }
  return names;
}

// At most the console's 31 bytes, cut at a character boundary.
std::string fitted_name(std::string text) {
  if (text.size() <= console::OBJECT_NAME_MAX_BYTES) return text;
  // text[end] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut
  // would split a character, so it moves back to that character's lead byte. With a two-byte "ã"
  // at offsets 30 and 31, end goes from 31 to 30 and the whole letter is left out.
  std::size_t end = console::OBJECT_NAME_MAX_BYTES;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::vector<console::ParameterNumber> const& show_parameters(console::MixerModel const& model) {
  // Built once, on the first call, for every known model. The table is static, so the references
  // handed out stay valid after the call.
  static auto const TABLE = [] {
    std::array<std::vector<console::ParameterNumber>, console::MODELS.size()> sets;
    for (std::size_t i = 0; i < console::MODELS.size(); ++i) {
      sets[i] = console::state_parameters(console::MODELS[i]);
      // Taking the active scene out here keeps it out of saved shows, and makes parse_parameters
      // refuse a file that has it.
      std::erase(sets[i], static_cast<console::ParameterNumber>(console::ACTIVE_SCENE_PARAMETER));
    }
    return sets;
  }();
  for (std::size_t i = 0; i < console::MODELS.size(); ++i) {
    if (console::MODELS[i] == model) return TABLE[i];
  }
  throw ValueError(std::string(UNKNOWN_MODEL));
}

bool nameable_object(console::MixerModel const& model, int index) {
  // Input channels are the indexes from 0 to input_count - 1; the other objects are looked up in
  // the model's groups.
  if (index >= 0 && index < model.input_count) return true;
  auto const groups = model.object_indices();
  for (auto const* group : {&groups.digital, &groups.fx, &groups.aux, &groups.masters, &groups.dca}) {
    if (std::find(group->begin(), group->end(), index) != group->end()) return true;
  }
  return false;
}

console::MixerModel const* model_for_key(std::string_view key) {
  for (auto const& model : console::MODELS) {
    // The result points into console::MODELS: callers do not own it and must check for null.
    if (model.key == key) return &model;
  }
  return nullptr;
}

std::string show_name(Json const* given) {
  // A null pointer, a value that is not text and a text of blanks all end in the same refusal
  // below.
  auto name = given && given->is_string() ? trim(given->get<std::string>()) : std::string();
  // Cut at a character boundary: never inside a UTF-8 sequence.
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    // Counts only bytes that start a character. The 61st such byte finds the count at 60 and the
    // name is cut right before it; a name of exactly 60 characters is never cut.
    if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80 && characters++ == SHOW_NAME_MAX) {
      name.resize(at);
      break;
    }
  }
  if (name.empty()) throw ValueError(std::string(NAME_MISSING));
  return name;
}

Json show_document(ShowFile const& show) {
  Json parameters = Json::object();
  // to_string writes no leading zeros, which is the spelling key_number accepts when the file is
  // read back.
  for (auto const& [number, value] : show.parameters) parameters[std::to_string(number)] = value;
  Json names = Json::object();
  for (auto const& [index, name] : show.object_names) names[std::to_string(index)] = name;
  Json document = Json::object();
  document["format"] = SHOW_FORMAT;
  document["format_version"] = SHOW_FORMAT_VERSION;
  document["name"] = show.name;
  // Only the key is stored, and parse_show finds the descriptor again with model_for_key. The show
  // must have a model here, as the pointer is not checked.
  document["model"] = show.model->key;
  document["saved_at"] = show.saved_at;
  document["program_version"] = show.program_version;
  document["parameters"] = std::move(parameters);
  document["object_names"] = std::move(names);
  return document;
}

ShowFile parse_show(Json const& document) {
  if (!document.is_object() || text_member(document, "format") != SHOW_FORMAT) throw ValueError(std::string(NOT_A_SHOW));
  auto const version = document.find("format_version");
  // The version must match exactly: older and newer numbers are refused alike.
  if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() != SHOW_FORMAT_VERSION) {
    throw ValueError(std::string(UNSUPPORTED_VERSION));
  }
  ShowFile show;
  show.model = model_for_key(text_member(document, "model"));
  if (!show.model) throw ValueError(std::string(UNKNOWN_MODEL));
  auto const name = document.find("name");
  show.name = show_name(name == document.end() ? nullptr : &*name);
  show.saved_at = text_member(document, "saved_at");
  show.program_version = text_member(document, "program_version");
  show.parameters = parse_parameters(document, *show.model);
  show.object_names = parse_names(document, *show.model);
  return show;
}

ShowFile show_from_console(std::string name, console::MixerModel const& model, console::ParameterMap const& values,
                           ShowNames const& names, std::string saved_at, std::string program_version) {
  ShowFile show;
  show.name = std::move(name);
  // Keeps the address only, so the model must outlive the show.
  show.model = &model;
  show.saved_at = std::move(saved_at);
  show.program_version = std::move(program_version);
  // Walks the model's set and not the values given: words outside the set are dropped, and a word
  // that was not read is stored as 0. The show thus has the complete set that parse_parameters
  // demands.
  for (auto const number : show_parameters(model)) {
    auto const found = values.find(number);
    show.parameters[number] = found == values.end() ? console::ParameterValue{0} : found->second;
  }
  for (auto const& [index, text] : names) {
    // Names of objects the model does not have are dropped and long ones shortened, since
    // parse_names would refuse the file for either.
    if (nameable_object(model, index)) show.object_names[index] = fitted_name(text);
  }
  return show;
}

std::string utc_timestamp_now() {
  // Milliseconds too, so that two shows saved in one second still list in order.
  auto const now = std::chrono::system_clock::now();
  // The remainder is the part within the second: 45 ms is written as ".045". The padding keeps the
  // width fixed, so timestamps compared as text sort by time.
  auto const millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(now)), millis);
}

}  // namespace qelvo::service
