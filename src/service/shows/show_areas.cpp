/*
 * Sorts the words of a console's show into areas and decides which of them a restore sends.
 * build_table walks a model's address map and gives words an area, a channel and fader or mute
 * flags; table_for keeps one such table per known model, and classify_word reads it. parse_choices
 * turns a request's JSON into ShowChoices, and chosen tests a word's class against them.
 * name_chosen puts object names through the same test.
 */
#include "service/shows/show_areas.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "errors.hpp"

namespace qelvo::service {

namespace {

using console::ParameterNumber;

// Words of an effect processor block that a show holds (as in the state set).
constexpr int PROCESSOR_WORDS = 29;
// Generator words after its mode word: frequency, level, then aux 1..n, main L, main R.
constexpr int GENERATOR_WORDS_AFTER_AUX = 5;

struct AreaName {
  ShowArea area;
  std::string_view key;
};
// Read in both directions, by area_key and area_for_key, so keys coming in and going out agree. A
// new area needs a row here: without one, area_key answers "routing" and parse_choices refuses its
// key.
constexpr std::array<AreaName, 6> AREA_KEYS{{{ShowArea::inputs, "inputs"},
                                             {ShowArea::buses, "buses"},
                                             {ShowArea::effects, "effects"},
                                             {ShowArea::groups, "groups"},
                                             {ShowArea::routing, "routing"},
                                             {ShowArea::names, "names"}}};

using Table = std::unordered_map<ParameterNumber, WordClass>;

// Marks `count` words from `base`; a word keeps the first class it was given.
void mark(Table& table, int base, int count, WordClass word, int fader_word = -1, int mute_word = -1) {
  // fader_word and mute_word count from `base`. The default -1 matches no n, so such a block gets
  // no flag.
  for (int n = 0; n < count; ++n) {
    WordClass one = word;
    one.fader = n == fader_word;
    one.mute = n == mute_word;
    table.emplace(static_cast<ParameterNumber>(base + n), one);
  }
}

// One row per section of the address map: which area it is, and its fader and mute words.
Table build_table(console::MixerModel const& model) {
  using console::BusOffset;
  using console::InputOffset;
  // Since mark does not overwrite, the order of the sections matters: where two ranges share a
  // word, the earlier one decides its class.
  Table table;
  int const stride = model.input_stride();
  // Processing words start two words into a channel's full block (Hi-Z, phantom before them).
  int const processing = model.input_parameter_base() - model.input_full_base();
  int const fader = model.input_processing_offset(InputOffset::FADER);
  int const mute = model.input_processing_offset(InputOffset::MUTE);
  for (int channel = 1; channel <= model.input_count; ++channel) {
    // The flags count from the start of the full block, so both offsets are shifted: with
    // processing = 2, a fader offset of 5 flags word 7.
    mark(table, model.input_full_base() + (channel - 1) * stride, stride, {ShowArea::inputs, channel},
         processing + fader, processing + mute);
  }
  // These blocks take the offsets unshifted and are shorter by `processing`. Their channel stays
  // 0, so a list of chosen inputs does not hold them back.
  for (int const base : model.digital_bases()) mark(table, base, stride - processing, {ShowArea::inputs}, fader, mute);
  for (int aux = 1; aux <= model.auxiliary_count; ++aux) {
    mark(table, model.aux_bus_block_base(aux), model.bus_stride(), {ShowArea::buses}, BusOffset::FADER, BusOffset::MUTE);
  }
  for (int const base : model.master_bases()) {
    mark(table, base, model.bus_stride(), {ShowArea::buses}, BusOffset::FADER, BusOffset::MUTE);
  }
  auto const algorithms = model.fx_algorithm_bases();
  auto const controls = model.fx_control_bases();
  for (int e = 1; e <= model.effect_count; ++e) {
    auto const i = static_cast<std::size_t>(e - 1);
    mark(table, model.fx_return_block_base(e), model.fx_return_stride(), {ShowArea::effects},
         console::FxReturnOffset::FADER, console::FxReturnOffset::MUTE);
    // fx_processor_base counts effects from 0, while fx_return_block_base above takes them from 1.
    mark(table, model.fx_processor_base(e - 1), PROCESSOR_WORDS, {ShowArea::effects});
    mark(table, algorithms[i], 1, {ShowArea::effects});
    mark(table, controls[i][0], 2, {ShowArea::effects});
    mark(table, model.fx_preset_base() + e - 1, 1, {ShowArea::effects});
  }
  for (int i = 0; i < model.dca_count; ++i) {
    mark(table, model.dca_base() + i * model.dca_stride(), model.dca_stride(), {ShowArea::groups},
         console::DcaOffset::FADER);
  }
  // An active mute group mutes its members: the mute safe keeps it as it is.
  for (int i = 0; i < model.mute_group_count; ++i) {
    mark(table, model.mute_group_base() + i * model.mute_group_stride(), model.mute_group_stride(),
         {ShowArea::groups}, -1, console::MuteGroupOffset::ACTIVE);
  }
  for (int object = 0; object < model.object_count(); ++object) {
    // An input's colour carries its channel, so the list of chosen inputs filters it too: object 4
    // gives channel 5.
    if (auto const colour = model.color_parameter_for_object(object)) {
      mark(table, *colour, 1, {ShowArea::names, object_channel(model, object)});
    }
  }
  if (!model.is_32()) {
    mark(table, console::PHANTOM_GROUP_BASE, console::PHANTOM_GROUP_COUNT * console::PHANTOM_GROUP_STRIDE,
         {ShowArea::groups});
    int const generator_end = console::SIGNAL_GENERATOR_BASE + model.auxiliary_count + GENERATOR_WORDS_AFTER_AUX;
    mark(table, console::SIGNAL_GENERATOR_POWER_PARAMETER, generator_end - console::SIGNAL_GENERATOR_POWER_PARAMETER,
         {ShowArea::routing});
  }
  // Links, recorder routes and levels, input sources and both patches: routing (the default).
  return table;
}

Table const& table_for(console::MixerModel const& model) {
  // Built once, on first use, for every model in console::MODELS, and constant afterwards, so the
  // references handed out stay valid.
  static auto const TABLES = [] {
    std::map<std::string_view, Table> tables;
    for (auto const& known : console::MODELS) tables.emplace(known.key, build_table(known));
    return tables;
  }();
  auto const found = TABLES.find(model.key);
  if (found == TABLES.end()) throw ValueError("modelo de mesa não suportado: " + std::string(model.label));
  return found->second;
}

std::optional<ShowArea> area_for_key(std::string_view key) {
  for (auto const& row : AREA_KEYS) {
    if (row.key == key) return row.area;
  }
  return std::nullopt;
}

// A member that must be an array of texts (or absent).
Json const* array_member(Json const& body, char const* name, std::string const& message) {
  // A null result makes the caller keep its defaults, while an empty array is returned as a list
  // with nothing in it. The pointer leads into `body` and is good only while that lives.
  auto const found = body.find(name);
  if (found == body.end() || found->is_null()) return nullptr;
  if (!found->is_array()) throw ValueError(message);
  return &*found;
}

}  // namespace

std::string_view area_key(ShowArea area) {
  for (auto const& row : AREA_KEYS) {
    if (row.area == area) return row.key;
  }
  return "routing";
}

WordClass classify_word(console::MixerModel const& model, ParameterNumber parameter) {
  auto const& table = table_for(model);
  auto const found = table.find(parameter);
  // A word no section marked is routing, with channel 0 and no flags, so neither the channel list
  // nor the safes touch it.
  return found == table.end() ? WordClass{} : found->second;
}

int object_channel(console::MixerModel const& model, int object_index) {
  return object_index >= 0 && object_index < model.input_count ? object_index + 1 : 0;
}

ShowChoices parse_choices(Json const& body, console::MixerModel const& model) {
  ShowChoices choices;
  if (body.is_null()) return choices;
  if (!body.is_object()) throw ValueError("As escolhas da restauração devem ser um objeto JSON");
  if (auto const* areas = array_member(body, "areas", "A lista de áreas é inválida")) {
    // The default set holds all areas, so it is emptied first; an empty list therefore chooses no
    // area.
    choices.areas.clear();
    for (auto const& item : *areas) {
      auto const area = item.is_string() ? area_for_key(item.get<std::string>()) : std::nullopt;
      if (!area) throw ValueError("Área desconhecida: " + item.dump());
      choices.areas.insert(*area);
    }
  }
  if (auto const* inputs = array_member(body, "inputs", "A lista de canais é inválida")) {
    // From here the optional is set: even an empty list now filters, and shuts out words that have
    // a channel.
    choices.inputs.emplace();
    for (auto const& item : *inputs) {
      // The range is checked in 64 bits before narrowing to int; otherwise 4294967297 could pass
      // as channel 1.
      if (!item.is_number_integer() || item.get<std::int64_t>() < 1 || item.get<std::int64_t>() > model.input_count) {
        throw ValueError("Canal inexistente na " + std::string(model.label) + ": " + item.dump());
      }
      int const channel = item.get<int>();
      choices.inputs->insert(channel);
      // A fixed stereo strip is one strip: its second channel comes with the first.
      if (model.starts_stereo_pair(channel)) choices.inputs->insert(channel + 1);
    }
  }
  if (auto const* safes = array_member(body, "safes", "A lista de proteções é inválida")) {
    for (auto const& item : *safes) {
      auto const key = item.is_string() ? item.get<std::string>() : std::string();
      if (key == "faders") choices.keep_faders = true;
      else if (key == "mutes") choices.keep_mutes = true;
      else throw ValueError("Proteção desconhecida: " + item.dump());
    }
  }
  return choices;
}

bool chosen(WordClass const& word, ShowChoices const& choices, console::MixerModel const&) {
  if (!choices.areas.contains(word.area)) return false;
  // Channel 0 passes whatever the list holds. With inputs {1, 2}, a word of channel 3 stays behind
  // but a bus word goes.
  if (word.channel > 0 && choices.inputs && !choices.inputs->contains(word.channel)) return false;
  if (word.fader && choices.keep_faders) return false;
  return !(word.mute && choices.keep_mutes);
}

bool name_chosen(int object_index, ShowChoices const& choices, console::MixerModel const& model) {
  // The class has no fader or mute flag, so only the names area and, for inputs, the channel list
  // decide.
  return chosen({ShowArea::names, object_channel(model, object_index)}, choices, model);
}

}  // namespace qelvo::service
