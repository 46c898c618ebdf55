#include "console/parameters/state_parameters.hpp"

#include <algorithm>
#include <array>

#include "console/parameters/address_map.hpp"

namespace qelvo::console {

namespace {

// Digital input halves carry only the processing words of a full block.
constexpr int DIGITAL_HALF_SKIPPED_WORDS = 2;
// Words of an effect processor block that belong to the state (the EQ, filters and more).
constexpr int FX_PROCESSOR_STATE_WORDS = 29;
// Generator words after its mode word: frequency, level, then aux 1..n, main L, main R.
constexpr int GENERATOR_WORDS_AFTER_AUX = 5;
constexpr std::array<ParameterNumber, 3> SIGNATURE_EXCLUDED{3184, 3201, 3202};

void add_block(std::vector<ParameterNumber>& out, int base, int count) {
  for (int n = base; n < base + count; ++n) out.push_back(static_cast<ParameterNumber>(n));
}

std::vector<ParameterNumber> build_state_parameters(MixerModel const& model) {
  std::vector<ParameterNumber> out;
  out.reserve(5000);
  add_block(out, model.input_link_parameter(), 1);
  add_block(out, model.output_link_parameter(), 1);
  add_block(out, ACTIVE_SCENE_PARAMETER, 1);

  int const stride = model.input_stride();
  for (int channel = 1; channel <= model.input_count; ++channel) {
    add_block(out, model.input_full_base() + (channel - 1) * stride, stride);
  }
  for (int const base : model.digital_bases()) add_block(out, base, stride - DIGITAL_HALF_SKIPPED_WORDS);
  for (int aux = 1; aux <= model.auxiliary_count; ++aux) {
    add_block(out, model.aux_bus_base() + (aux - 1) * AUX_BUS_STRIDE, AUX_BUS_STRIDE);
  }
  for (int const base : model.master_bases()) add_block(out, base, AUX_BUS_STRIDE);

  auto const processors = model.fx_processor_bases();
  auto const algorithms = model.fx_algorithm_bases();
  auto const controls = model.fx_control_bases();
  for (std::size_t i = 0; i < static_cast<std::size_t>(model.effect_count); ++i) {
    int const index = static_cast<int>(i);
    add_block(out, model.fx_return_base() + index * model.fx_return_stride(), model.fx_return_stride());
    add_block(out, processors[i], FX_PROCESSOR_STATE_WORDS);
    add_block(out, algorithms[i], 1);
    add_block(out, controls[i][0], 1);
    add_block(out, controls[i][1], 1);
    add_block(out, model.fx_preset_base() + index, 1);
  }

  for (int i = 0; i < model.dca_count; ++i) add_block(out, model.dca_base() + i * DCA_STRIDE, DCA_STRIDE);
  for (int i = 0; i < model.mute_group_count; ++i) {
    add_block(out, model.mute_group_base() + i * model.mute_group_stride(), model.mute_group_stride());
  }

  // The 32-channel layout uses only the two route sections of the recorder block.
  int const recorder_sections = model.is_32() ? 2 : 5;
  add_block(out, model.recorder_base(), model.recorder_channel_count * recorder_sections);
  add_block(out, model.input_source_base(), model.input_source_count());
  add_block(out, model.input_patch_base(), model.input_patch_count());
  add_block(out, model.output_patch_base(), model.output_patch_count());
  for (int object = 0; object < model.object_count(); ++object) {
    if (auto const color = model.color_parameter_for_object(object)) add_block(out, *color, 1);
  }

  if (!model.is_32()) {
    add_block(out, PHANTOM_GROUP_BASE, PHANTOM_GROUP_COUNT * PHANTOM_GROUP_STRIDE);
    int const generator_end = SIGNAL_GENERATOR_BASE + model.auxiliary_count + GENERATOR_WORDS_AFTER_AUX;
    add_block(out, SIGNAL_GENERATOR_POWER_PARAMETER, generator_end - SIGNAL_GENERATOR_POWER_PARAMETER);
  }

  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Every stored field equal: a copy of a table row counts, a custom profile under a known key does not.
bool same_profile(MixerModel const& a, MixerModel const& b) {
  return a.key == b.key && a.input_count == b.input_count && a.auxiliary_count == b.auxiliary_count &&
         a.dca_count == b.dca_count && a.mute_group_count == b.mute_group_count && a.effect_count == b.effect_count &&
         a.recorder_channel_count == b.recorder_channel_count &&
         std::equal(a.stereo_pairs.begin(), a.stereo_pairs.end(), b.stereo_pairs.begin(), b.stereo_pairs.end());
}

// The sets of the known models, built once: the state loop asks for one every turn.
std::vector<ParameterNumber> const* known_state_parameters(MixerModel const& model) {
  static auto const TABLE = [] {
    std::array<std::vector<ParameterNumber>, MODELS.size()> sets;
    for (std::size_t i = 0; i < MODELS.size(); ++i) sets[i] = build_state_parameters(MODELS[i]);
    return sets;
  }();
  for (std::size_t i = 0; i < MODELS.size(); ++i) {
    if (same_profile(MODELS[i], model)) return &TABLE[i];
  }
  return nullptr;
}

}  // namespace

std::vector<ParameterNumber> state_parameters(MixerModel const& model) {
  if (auto const* known = known_state_parameters(model)) return *known;
  return build_state_parameters(model);
}

StateSignature state_signature(ParameterMap const& values, MixerModel const& model) {
  auto const* known = known_state_parameters(model);
  auto const numbers = known ? std::vector<ParameterNumber>{} : build_state_parameters(model);
  auto const& set = known ? *known : numbers;
  StateSignature signature;
  signature.entries.reserve(set.size());
  // Both sequences ascend, so one forward walk through the map finds every value.
  auto value = values.begin();
  for (ParameterNumber const number : set) {
    if (std::find(SIGNATURE_EXCLUDED.begin(), SIGNATURE_EXCLUDED.end(), number) != SIGNATURE_EXCLUDED.end()) {
      continue;
    }
    while (value != values.end() && value->first < number) ++value;
    bool const present = value != values.end() && value->first == number;
    signature.entries.emplace_back(number, present ? value->second : ParameterValue{0});
  }
  return signature;
}

}  // namespace qelvo::console
