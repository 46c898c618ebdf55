/*
 * Describes in readable lines what a restore plan would change on a console. describe_changes
 * applies the plan to the present parameters and names, decodes both states into documents and
 * gives them to a ChangeCollector. The collector walks the two trees side by side, turns differing
 * leaves into lines through words_table and value_text, and gathers the lines by strip or section.
 * Name changes are added after the settings, and the report also carries the plan's total and its
 * counts by area.
 */
#include "service/shows/show_changes.hpp"

#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <spdlog/fmt/fmt.h>

#include "service/state/state_document.hpp"

namespace qelvo::service {

namespace {

// How a value of the state document reads.
enum class Form { level, whole_db, decibels, hertz, milliseconds, pan, ratio, on_off, muted, pre, phase, percent, slope,
                  channels, channels_high, plain };

struct Words {
  std::string_view label;  // "{n}" is the 1-based index, "{lr}" L or R; empty: not shown (said by another key)
  Form form;
};

// Every leaf of a strip or section, by its path inside it with array indexes written "#"; a
// key that reads otherwise in one section is written "<section>:<path>".
std::unordered_map<std::string_view, Words> const& words_table() {
  // Keys are the paths that walk builds: inputs[2].aux[4] arrives as "aux/#" with index 4.
  // change_line tries the section's own key before the bare one, which is why
  // "phantom_groups:inputs" can show channels while "inputs" stays silent elsewhere. The views
  // point at literals, so they outlive any call.
  static std::unordered_map<std::string_view, Words> const TABLE{
      {"fader", {"fader", Form::level}},
      {"mute", {"mute", Form::muted}},
      {"solo", {"solo", Form::on_off}},
      {"monitor_pre", {"monitor", Form::pre}},
      {"gain", {"ganho", Form::whole_db}},
      {"phase", {"fase", Form::phase}},
      {"phantom", {"+48V", Form::on_off}},
      {"hiz", {"Hi-Z", Form::on_off}},
      {"pan", {"pan", Form::pan}},
      {"delay", {"delay", Form::milliseconds}},
      {"aux/#", {"envio Aux {n}", Form::level}},
      {"aux_pre/#", {"envio Aux {n}", Form::pre}},
      {"fx/#", {"envio FX {n}", Form::level}},
      {"fx_pre/#", {"envio FX {n}", Form::pre}},
      {"main/#", {"envio Main {lr}", Form::level}},
      {"main_pre/#", {"envio Main {lr}", Form::pre}},
      {"gate/on", {"gate", Form::on_off}},
      {"gate/threshold", {"gate limiar", Form::whole_db}},
      {"gate/attack", {"gate ataque", Form::milliseconds}},
      {"gate/decay", {"gate decaimento", Form::plain}},
      {"gate/hold", {"gate hold", Form::milliseconds}},
      {"comp/on", {"compressor", Form::on_off}},
      {"comp/ratio", {"compressor razão", Form::ratio}},
      {"comp/attack", {"compressor ataque", Form::milliseconds}},
      {"comp/release", {"compressor release", Form::milliseconds}},
      {"comp/threshold", {"compressor limiar", Form::decibels}},
      {"comp/makeup", {"compressor ganho de saída", Form::decibels}},
      {"eq/on", {"EQ", Form::on_off}},
      {"eq/geq_on", {"EQ gráfico", Form::on_off}},
      {"eq/hpf_raw", {"", Form::plain}},
      {"eq/hpf_filter", {"passa-altas tipo", Form::plain}},
      {"eq/hpf_slope", {"passa-altas inclinação", Form::slope}},
      {"eq/hpf_on", {"passa-altas", Form::on_off}},
      {"eq/hpf", {"passa-altas", Form::hertz}},
      {"eq/lpf_raw", {"", Form::plain}},
      {"eq/lpf_filter", {"passa-baixas tipo", Form::plain}},
      {"eq/lpf_slope", {"passa-baixas inclinação", Form::slope}},
      {"eq/lpf_on", {"passa-baixas", Form::on_off}},
      {"eq/lpf", {"passa-baixas", Form::hertz}},
      {"eq/bands/#/kind", {"EQ banda {n} tipo", Form::plain}},
      {"eq/bands/#/frequency", {"EQ banda {n} frequência", Form::hertz}},
      {"eq/bands/#/gain", {"EQ banda {n} ganho", Form::decibels}},
      {"eq/bands/#/q", {"EQ banda {n} Q", Form::plain}},
      {"input_record_level", {"nível de gravação", Form::percent}},
      {"rec_return_level", {"nível do retorno de gravação", Form::percent}},
      {"rec_play", {"reprodução da gravação", Form::on_off}},
      {"linked", {"link", Form::on_off}},
      {"channel_number", {"", Form::plain}},
      {"stereo/#", {"", Form::plain}},
      {"link_pair/#", {"", Form::plain}},
      {"algorithm", {"algoritmo", Form::plain}},
      {"parameter1", {"parâmetro 1", Form::plain}},
      {"parameter2", {"parâmetro 2", Form::plain}},
      {"enabled", {"ligado", Form::on_off}},
      {"active", {"ativo", Form::on_off}},
      // Group members: the words say it all; the keys decoded from them would repeat it.
      {"inputs", {"", Form::plain}},
      {"inputs_high", {"", Form::plain}},
      {"packed_low", {"", Form::plain}},
      {"packed_high", {"", Form::plain}},
      {"mains", {"", Form::plain}},
      {"membership_words/#", {"membros, palavra {n}", Form::plain}},
      {"phantom_groups:inputs", {"canais", Form::channels}},
      {"phantom_groups:inputs_high", {"canais", Form::channels_high}},
      {"mode", {"modo", Form::plain}},
      {"frequency", {"frequência", Form::hertz}},
      {"level", {"nível", Form::decibels}},
      {"destinations/#", {"destino {n}", Form::on_off}},
      {"unsupported", {"", Form::plain}},
      {"input_patch/#", {"canal {n}: entrada física", Form::plain}},
      {"output_patch/#", {"Aux {n}: saída física", Form::plain}},
      {"record_in/#", {"entrada de gravação {n}", Form::plain}},
      {"record_out/#", {"saída de gravação {n}", Form::plain}},
      {"input_links", {"links de canais", Form::plain}},
      {"aux_links", {"links de aux", Form::plain}},
      {"master_link", {"link dos masters", Form::on_off}},
      {"color", {"cor", Form::plain}},
  };
  return TABLE;
}

// Sections of the document in the order the engineer reads them; a group is (section, index).
enum Section : int { inputs, digital, fx_returns, effects, auxiliaries, masters, dcas, mute_groups, phantom_groups,
                     generator, input_patch, output_patch, record_routes, links, other };
// Ties a key of the document to the section its changes are listed under.
struct SectionRow {
  std::string_view key;
  Section section;
  bool indexed;  // one group per array element; otherwise the whole section is one group
};
// Rows with the same section and no index share one group: record_in and record_out both land in
// (record_routes, 0), and the three link keys in (links, 0). compare_documents reads these keys
// with at(), so both documents must hold them all.
constexpr SectionRow SECTIONS[]{
    {"inputs", inputs, true},          {"digital", digital, false},         {"fx_returns", fx_returns, true},
    {"effects", effects, true},        {"auxiliaries", auxiliaries, true},  {"masters", masters, true},
    {"dcas", dcas, true},              {"mute_groups", mute_groups, true},  {"phantom_groups", phantom_groups, true},
    {"generator", generator, false},   {"input_patch", input_patch, false}, {"output_patch", output_patch, false},
    {"record_in", record_routes, false}, {"record_out", record_routes, false}, {"input_links", links, false},
    {"aux_links", links, false},       {"master_link", links, false},
};

// The default covers the generator, both patches, the recorder routes and the links.
ShowArea section_area(Section section) {
  switch (section) {
    case inputs: case digital: return ShowArea::inputs;
    case fx_returns: case effects: return ShowArea::effects;
    case auxiliaries: case masters: return ShowArea::buses;
    case dcas: case mute_groups: case phantom_groups: return ShowArea::groups;
    default: return ShowArea::routing;
  }
}

using GroupKey = std::pair<int, int>;

// The lines found for one strip or section, in the order they were found.
struct Group {
  ShowArea area;
  std::vector<std::string> changes;
};

// Swaps only a leading ASCII hyphen for the typographic minus, so it must run after any step that
// still looks for '-'.
std::string minus_sign(std::string text) {
  if (!text.empty() && text.front() == '-') text.replace(0, 1, "\u2212");
  return text;
}

std::string number_text(double value) {
  // A value this close to a whole number is written without decimals, so rounding noise from
  // floating point does not show: 80.0000000001 reads "80".
  if (std::abs(value - std::round(value)) < 1e-9) return minus_sign(fmt::format("{}", std::llround(value)));
  // Other values get at most two decimals, with a comma: -2.5 becomes "-2.50", then "-2.5", and
  // ends as "−2,5".
  auto text = fmt::format("{:.2f}", value);
  while (text.back() == '0') text.pop_back();
  for (auto& c : text) {
    if (c == '.') c = ',';
  }
  return minus_sign(std::move(text));
}

std::string value_text(Json const& value, Form form) {
  // Booleans come first because their wording depends on the form alone: true is "mudo" for a mute
  // and "PRÉ" for a send. Below, text is shown as it stands and other values that are not numbers
  // as JSON.
  if (value.is_boolean()) {
    bool const on = value.get<bool>();
    switch (form) {
      case Form::muted: return on ? "mudo" : "aberto";
      case Form::pre: return on ? "PRÉ" : "PÓS";
      case Form::phase: return on ? "invertida" : "normal";
      default: return on ? "ligado" : "desligado";
    }
  }
  if (!value.is_number()) return value.is_string() ? value.get<std::string>() : value.dump();
  if (form == Form::channels || form == Form::channels_high) {
    // Bit c - 1 is channel c (17 to 32 in the high word).
    std::string list;
    auto const bits = value.get<std::uint32_t>();
    // Only the low 16 bits are read. Bits 0 and 2 set give "1, 3" in the low word and "17, 19" in
    // the high one.
    for (int bit = 0; bit < 16; ++bit) {
      if (bits & (1u << bit)) list += (list.empty() ? "" : ", ") + std::to_string(bit + 1 + (form == Form::channels ? 0 : 16));
    }
    return list.empty() ? "nenhum" : list;
  }
  double const x = value.get<double>();
  switch (form) {
    // Levels of -100 dB and below read as minus infinity; others keep one decimal even when whole,
    // so 0 is "0,0".
    case Form::level: return x <= -100.0 ? "−∞" : decimal_text(x, 1);
    case Form::decibels: return decimal_text(x, 1);
    case Form::pan:
      // Less than half a percent off the middle counts as centre. Beyond that the side is a letter
      // and the amount a percentage: -0.25 reads "E 25".
      if (std::abs(x) < 0.005) return "centro";
      return (x < 0 ? "E " : "D ") + number_text(std::abs(x) * 100);
    default: return number_text(x);
  }
}

// change_line appends this once, after the new value, so a line reads "fader −5,0 → 0,0 dB". Forms
// whose text already says it all have no unit.
std::string_view unit(Form form) {
  switch (form) {
    case Form::level: case Form::whole_db: case Form::decibels: return " dB";
    case Form::hertz: return " Hz";
    case Form::milliseconds: return " ms";
    case Form::ratio: return ":1";
    case Form::percent: return " %";
    case Form::slope: return " dB/oitava";
    default: return "";
  }
}

// The line for one changed leaf, or nothing for a key that another line already says.
std::optional<std::string> change_line(std::string_view section, std::string const& pattern, int index,
                                       Json const& before, Json const& after) {
  auto const& table = words_table();
  // The section's own wording wins over the general one. A colour change comes with an empty
  // section, so its first lookup misses and "color" is found by the second.
  auto found = table.find(std::string(section) + ":" + pattern);
  if (found == table.end()) found = table.find(pattern);
  // A path the table lacks is still reported, with the path itself as label. That label is a view
  // into `pattern`, which outlives it here.
  Words const words = found != table.end() ? found->second : Words{pattern, Form::plain};
  if (words.label.empty()) return std::nullopt;
  std::string label(words.label);
  // `index` is 0-based, so "envio Aux {n}" with index 2 becomes "envio Aux 3". A leaf outside any
  // array of its strip comes with -1, so the wording for such a leaf must not hold a placeholder.
  if (auto const at = label.find("{n}"); at != std::string::npos) label.replace(at, 3, std::to_string(index + 1));
  if (auto const at = label.find("{lr}"); at != std::string::npos) label.replace(at, 4, index == 0 ? "L" : "R");
  return label + " " + value_text(before, words.form) + " → " + value_text(after, words.form) + std::string(unit(words.form));
}

// Gathers change lines by strip or section. It keeps references to the model and to both name
// maps, so these must outlive it. The compare methods fill _groups and groups_json reads it, so
// the comparisons come first.
class ChangeCollector {
 public:
  ChangeCollector(console::MixerModel const& model, ShowNames const& from_names,
                  ShowNames const& to_names)
      : _model(model), _from_names(from_names), _to_names(to_names), _groups_of_objects(model.object_indices()) {}

  void compare_documents(Json const& from, Json const& to) {
    for (auto const& row : SECTIONS) {
      auto const& a = from.at(row.key);
      auto const& b = to.at(row.key);
      if (row.indexed) {
        // Only elements present on both sides are compared. The strip's index goes into the group
        // key and not into the path, so the same wording serves all strips.
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
          walk(row.key, {row.section, static_cast<int>(i)}, a[i], b[i], "", -1);
        }
      } else {
        // A top-level leaf or array is named by its own key.
        bool const own_key = !a.is_object();
        // An array such as input_patch must start from its own key to match "input_patch/#". The
        // members of an object section are named by their path alone, like those of a strip.
        walk(row.key, {row.section, 0}, a, b, own_key ? std::string(row.key) : "", -1);
      }
    }
    // Colours are listed by object and not by strip, so object_group finds the strip each one is
    // shown under. An object without a group gives no line.
    auto const& colours_from = from.at("object_colors");
    auto const& colours_to = to.at("object_colors");
    for (std::size_t object = 0; object < colours_from.size() && object < colours_to.size(); ++object) {
      if (colours_from[object] == colours_to[object]) continue;
      if (auto const key = object_group(static_cast<int>(object))) {
        add(*key, change_line("", "color", 0, colours_from[object], colours_to[object]));
      }
    }
  }

  void compare_names() {
    for (auto const& [index, name] : _to_names) {
      // An object with no earlier name compares as empty text, so its first name shows as a change
      // from "".
      auto const before = name_of(_from_names, index);
      if (before == name) continue;
      if (auto const key = object_group(index)) add(*key, "nome \"" + before + "\" → \"" + name + "\"");
    }
  }

  Json groups_json() const {
    Json groups = Json::array();
    // The map is sorted by section and then index, so the report follows the order of the Section
    // enum: the fifth input strip comes before the first FX return.
    for (auto const& [key, group] : _groups) {
      Json item = Json::object();
      item["title"] = title(key);
      item["area"] = area_key(group.area);
      item["changes"] = group.changes;
      groups.push_back(std::move(item));
    }
    return groups;
  }

 private:
  // Goes down two values together and reports the leaves that differ. `pattern` is the path so far
  // and `index` the position in the nearest array: bands[3].gain under eq arrives as
  // "eq/bands/#/gain" with index 3, and reads "EQ banda 4 ganho".
  void walk(std::string_view section, GroupKey key, Json const& a, Json const& b, std::string const& pattern, int index) {
    // Equal subtrees end here, so unchanged strips cost one comparison and produce nothing.
    if (a == b) return;
    if (a.is_object() && b.is_object()) {
      for (auto const& [member, value] : a.items()) {
        // A member that only one side has is passed over, as are array elements beyond the shorter
        // side.
        if (auto const other = b.find(member); other != b.end()) {
          walk(section, key, value, *other, pattern.empty() ? member : pattern + "/" + member, index);
        }
      }
    } else if (a.is_array() && b.is_array()) {
      for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        walk(section, key, a[i], b[i], pattern + "/#", static_cast<int>(i));
      }
    } else {
      // Also reached when the two sides differ in kind, such as a number against null; value_text
      // can write either.
      add(key, change_line(section, pattern, index, a, b));
    }
  }

  // Creates the group with its first line, so a strip whose only differences are silent keys does
  // not appear. The area comes from the section: a name or colour change is listed under the
  // strip's area, not under names.
  void add(GroupKey key, std::optional<std::string> line) {
    if (!line) return;
    auto [group, fresh] = _groups.try_emplace(key, Group{section_area(static_cast<Section>(key.first)), {}});
    group->second.changes.push_back(std::move(*line));
  }

  static std::string name_of(ShowNames const& names, int index) {
    auto const found = names.find(index);
    return found == names.end() ? std::string() : found->second;
  }

  // The place of `index` in the list, or -1. For a strip or bus it doubles as the element number
  // in the document's section.
  static int position(std::vector<int> const& group, int index) {
    for (std::size_t p = 0; p < group.size(); ++p) {
      if (group[p] == index) return static_cast<int>(p);
    }
    return -1;
  }

  // The strip or bus group an object's name and colour belong to.
  std::optional<GroupKey> object_group(int index) const {
    if (index >= 0 && index < _model.input_count) {
      auto const channels = _model.channel_numbers();
      int channel = index + 1;
      // The list has no entry for the second channel. With channels 1, 2, 3, 5 and object 3,
      // channel 4 is not found, so 3 is tried and the change goes to strip 2.
      if (position(channels, channel) < 0) --channel;  // the second channel of a stereo strip
      if (int const strip = position(channels, channel); strip >= 0) return GroupKey{inputs, strip};
      return std::nullopt;
    }
    // All digital objects share the single group of that section, while the other kinds get one
    // group per position.
    if (position(_groups_of_objects.digital, index) >= 0) return GroupKey{digital, 0};
    if (int const p = position(_groups_of_objects.fx, index); p >= 0) return GroupKey{fx_returns, p};
    if (int const p = position(_groups_of_objects.aux, index); p >= 0) return GroupKey{auxiliaries, p};
    if (int const p = position(_groups_of_objects.masters, index); p >= 0) return GroupKey{masters, p};
    if (int const p = position(_groups_of_objects.dca, index); p >= 0) return GroupKey{dcas, p};
    return std::nullopt;
  }

  // "Canal 3 Bumbo": the strip's words, and its name on the console now (else the one it gets).
  std::string title(GroupKey key) const {
    auto const [section, i] = key;
    auto named = [&](std::string base, int object) {
      // The present name is preferred, so the title matches what the engineer sees on the console
      // before the restore.
      auto name = name_of(_from_names, object);
      if (name.empty()) name = name_of(_to_names, object);
      return name.empty() ? base : base + " " + name;
    };
    auto const n = std::to_string(i + 1);
    // A list shorter than expected gives -1 instead of reading past its end.
    auto const at = [](std::vector<int> const& group, int p) { return p < static_cast<int>(group.size()) ? group[p] : -1; };
    switch (section) {
      case inputs: {
        // The strip index is not the channel number once a stereo strip has taken two channels:
        // with channels 1, 2, 3, 5, strip 3 is "Canal 5" and takes the name of object 4.
        int const channel = _model.channel_numbers()[static_cast<std::size_t>(i)];
        return named("Canal " + std::to_string(channel), channel - 1);
      }
      case digital: return named("Entrada digital", at(_groups_of_objects.digital, 0));
      case fx_returns: return named("Retorno FX " + n, at(_groups_of_objects.fx, i));
      case effects: return "Efeito " + n;
      case auxiliaries: return named("Aux " + n, at(_groups_of_objects.aux, i));
      case masters: return named(i == 0 ? "Master L" : "Master R", at(_groups_of_objects.masters, i));
      case dcas: return named("DCA " + n, at(_groups_of_objects.dca, i));
      case mute_groups: return "Grupo de mute " + n;
      case phantom_groups: return "Grupo de +48V " + n;
      case generator: return "Gerador de sinal";
      case input_patch: return "Patch de entrada";
      case output_patch: return "Patch de saída";
      case record_routes: return "Rotas de gravação";
      case links: return "Links";
      default: return "Outros";
    }
  }

  console::MixerModel const& _model;
  ShowNames const& _from_names;
  ShowNames const& _to_names;
  // Taken from the model once, since object_group and title consult it for each change.
  console::ObjectIndices _groups_of_objects;
  std::map<GroupKey, Group> _groups;
};

}  // namespace

// Writes a fixed number of decimals with a comma and keeps trailing zeros, unlike number_text:
// -12.5 with one decimal is "−12,5", and 3 is "3,0".
std::string decimal_text(double value, int decimals) {
  auto text = fmt::format("{:.{}f}", value, decimals);
  for (auto& c : text) {
    if (c == '.') c = ',';
  }
  // A small negative value can round to "-0,0". Text made only of zeros, comma and hyphen loses
  // its sign here, so -0.04 reads "0,0". This comes before minus_sign because it looks for the
  // ASCII hyphen.
  if (text.find_first_not_of("-0,") == std::string::npos) text.erase(0, text.front() == '-' ? 1 : 0);  // no "−0,0"
  return minus_sign(std::move(text));
}

Json describe_changes(console::MixerModel const& model, console::ParameterMap const& from,
                      ShowNames const& from_names, RestorePlan const& plan) {
  auto const to = after_plan(from, plan);
  // Kept in a local because the collector holds only a reference to it.
  auto const to_names = names_after_plan(from_names, plan);
  ChangeCollector collector(model, from_names, to_names);
  // Decoding is skipped for a plan that writes no parameters, such as one that only changes names.
  // Settings go before names, so a new name follows the other lines of its strip.
  if (!plan.writes.empty()) collector.compare_documents(decode_state(from, model), decode_state(to, model));
  collector.compare_names();
  Json counts = Json::object();
  // Each area gets an entry, 0 where the plan has none, so a reader of the report can count on all
  // the keys.
  for (auto const area : SHOW_AREAS) {
    auto const found = plan.counts.find(area);
    counts[std::string(area_key(area))] = found == plan.counts.end() ? 0 : found->second;
  }
  Json report = Json::object();
  report["total"] = plan.total();
  report["counts"] = std::move(counts);
  report["groups"] = collector.groups_json();
  return report;
}

}  // namespace qelvo::service
