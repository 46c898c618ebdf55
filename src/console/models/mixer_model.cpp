/*
 * Turns the few counts stored in a model into the lists and descriptions callers ask for: effect
 * and meter words, strips, colour words and a JSON profile. Results are built afresh on each call
 * from the constexpr formulas in the header, so nothing is cached and no order of calls matters.
 * Layout differences enter through is_32(), directly or inside those formulas. One lookup works
 * the other way, from free-form model text to an entry of the model table.
 */
#include "console/models/mixer_model.hpp"

#include <algorithm>
#include <string>

#include "errors.hpp"

namespace qelvo::console {

namespace {

// Empty when `last` is below `first`, so a meter range with a count of 0 yields no words.
std::vector<int> range_inclusive(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// Returns the 0-based position or -1; callers test for >= 0 because 0 is a valid hit.
int position_in(std::vector<int> const& group, long index) {
  auto const found = std::find(group.begin(), group.end(), index);
  return found == group.end() ? -1 : static_cast<int>(found - group.begin());
}

// Holds a reference, so a match hands out the table entry itself, which lives as long as the
// program.
struct AliasGroup {
  std::array<std::string_view, 3> aliases;
  MixerModel const& model;
};

// The Krovel groups come first: a name holding aliases of two models takes the earlier group.
constexpr std::array<AliasGroup, 5> ALIAS_GROUPS{{
    {{"krovel32", "kv32", "mdl32"}, MODELS[4]},
    {{"krovel20", "kv20", "md20"}, MODELS[3]},
    {{"vantrel32", "vt32", "md32"}, MODELS[2]},
    {{"vantrel24", "vt24", "md24"}, MODELS[1]},
    {{"vantrel16", "vt16", "md16"}, MODELS[0]},
}};

}  // namespace

std::vector<int> MixerModel::fx_processor_bases() const {
  std::vector<int> out;
  for (int index = 0; index < effect_count; ++index) out.push_back(fx_processor_base(index));
  return out;
}

// On the common layout the processors start at 2913 and 2958, which puts the algorithm words at
// 2939 and 2984.
std::vector<int> MixerModel::fx_algorithm_bases() const {
  std::vector<int> out = fx_processor_bases();
  for (int& base : out) base += FX_ALGORITHM_OFFSET;
  return out;
}

std::vector<std::array<int, 2>> MixerModel::fx_control_bases() const {
  std::vector<std::array<int, 2>> out;
  for (int const algorithm : fx_algorithm_bases()) out.push_back({algorithm + 1, algorithm + 2});
  return out;
}

// With the pairs 17/18 and 19/20 on a 20-channel model, 18 and 20 drop out, leaving 1 to 17 and
// 19: 18 strips.
std::vector<int> MixerModel::channel_numbers() const {
  std::vector<int> out;
  for (int channel = 1; channel <= input_count; ++channel) {
    bool const second_of_pair = std::any_of(stereo_pairs.begin(), stereo_pairs.end(),
                                            [channel](StereoPair p) { return p.second == channel; });
    if (!second_of_pair) out.push_back(channel);
  }
  return out;
}

bool MixerModel::starts_stereo_pair(int channel) const {
  return std::any_of(stereo_pairs.begin(), stereo_pairs.end(),
                     [channel](StereoPair p) { return p.first == channel && p.second == channel + 1; });
}

int MixerModel::strip_count() const { return static_cast<int>(channel_numbers().size()); }

// The order inside each group matters: a position in it is added to a colour base or picks the
// left or right main.
ObjectIndices MixerModel::object_indices() const {
  if (is_32()) {
    return {{32, 33}, {34, 35, 36, 37}, range_inclusive(38, 51), {54, 55}, range_inclusive(56, 63)};
  }
  return {{24, 25}, {26, 27}, range_inclusive(28, 35), {44, 45}, range_inclusive(46, 49)};
}

// Takes 0-based object indices, so channel 1 is index 0. On the common layout index 25 gives 3110
// + 24 + 1 = 3135, index 28 gives 3138 and index 45 gives 3155.
std::optional<int> MixerModel::color_parameter_for_object(long object_index) const {
  ColorBases const bases = color_bases();
  // Bounded by the reserved capacity, not by input_count: a 16-channel model still gets a word for
  // index 20.
  if (object_index >= 0 && object_index < input_capacity()) return bases.channel + static_cast<int>(object_index);
  ObjectIndices const groups = object_indices();
  // The digital pair has no base of its own; its colour words follow directly after the reserved
  // channels.
  if (int const p = position_in(groups.digital, object_index); p >= 0) return bases.channel + input_capacity() + p;
  if (int const p = position_in(groups.fx, object_index); p >= 0) return bases.fx + p;
  if (int const p = position_in(groups.aux, object_index); p >= 0) return bases.aux + p;
  if (int const p = position_in(groups.masters, object_index); p >= 0) return bases.masters[static_cast<std::size_t>(p)];
  return std::nullopt;
}

namespace {
std::vector<int> numbers_of(MeterWords words) { return range_inclusive(words.first, words.first + words.count - 1); }
}  // namespace

std::vector<int> MixerModel::meter_input_parameters() const { return numbers_of(meter_layout().inputs); }

std::vector<int> MixerModel::meter_fx_parameters() const { return numbers_of(meter_layout().effects); }

std::vector<int> MixerModel::meter_aux_parameters() const { return numbers_of(meter_layout().auxiliaries); }

// Keeps the layout's order while dropping repeats, which sorting first would not. A 16-channel
// model yields words 2 to 9, 14, 41 to 47.
std::vector<int> MixerModel::meter_parameters() const {
  std::vector<int> out;
  for (ParameterNumber const n : meter_layout().parameters()) {
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

nlohmann::ordered_json MixerModel::public_profile() const {
  // Created as an array up front so that a model without pairs reports [] and not null.
  auto pairs = nlohmann::ordered_json::array();
  for (StereoPair const p : stereo_pairs) pairs.push_back({p.first, p.second});
  ObjectIndices const groups = object_indices();
  nlohmann::ordered_json indices;
  indices["digital"] = groups.digital;
  indices["fx"] = groups.fx;
  indices["aux"] = groups.aux;
  indices["masters"] = groups.masters;
  indices["dca"] = groups.dca;

  nlohmann::ordered_json out;
  out["key"] = key;
  out["label"] = label;
  out["input_count"] = input_count;
  out["strip_count"] = strip_count();
  out["channel_numbers"] = channel_numbers();
  out["auxiliary_count"] = auxiliary_count;
  out["dca_count"] = dca_count;
  out["mute_group_count"] = mute_group_count;
  out["effect_count"] = effect_count;
  out["recorder_channel_count"] = recorder_channel_count;
  out["input_patch_count"] = input_patch_count();
  out["output_patch_count"] = output_patch_count();
  out["stereo_pairs"] = std::move(pairs);
  out["object_indices"] = std::move(indices);
  out["is_32"] = is_32();
  return out;
}

MixerModel const& model_for_name(std::optional<std::string_view> name, bool strict) {
  std::string normalised;
  // Only ASCII letters and digits survive, so "VT-32" and "vt 32" both become "vt32". A missing
  // name is treated as empty and matches no alias.
  for (char const c : name.value_or(std::string_view{})) {
    char const lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) normalised.push_back(lower);
  }
  for (AliasGroup const& group : ALIAS_GROUPS) {
    for (std::string_view const alias : group.aliases) {
      if (normalised.find(alias) != std::string::npos) return group.model;
    }
  }
  if (!strict) return default_model();
  // Tests the raw name, so text made only of punctuation gets the other message, which quotes it.
  if (!name || name->empty()) throw ValueError("modelo de mesa não suportado: identificação vazia");
  throw ValueError("modelo de mesa não suportado: " + std::string(*name));
}

}  // namespace qelvo::console
