#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/models/input_offsets.hpp"
#include "console/models/meter_words.hpp"

namespace qelvo::console {

// The algorithm word of an effect processor, from the processor's base; its two control words follow.
inline constexpr int FX_ALGORITHM_OFFSET = 26;

// Two input channels that the console fixes as one stereo strip (console channel numbers).
struct StereoPair {
  int first;
  int second;
  friend constexpr bool operator==(StereoPair, StereoPair) = default;
};

// Nameable object indices per group (the colour and name words are addressed by these).
// Indices that belong to no group (36-43 common layout, 52-53 on 32 channels) appear nowhere.
struct ObjectIndices {
  std::vector<int> digital;  // stereo digital input, left then right
  std::vector<int> fx;       // FX returns 1..n
  std::vector<int> aux;      // aux buses 1..n
  std::vector<int> masters;  // main L, main R
  std::vector<int> dca;      // DCAs 1..n
  friend bool operator==(ObjectIndices const&, ObjectIndices const&) = default;
};

// Colour word bases; object index i of a group takes base + position in the group.
struct ColorBases {
  int channel;
  int fx;
  int aux;
  std::array<int, 2> masters;  // main L, main R (not consecutive with aux)
  friend constexpr bool operator==(ColorBases const&, ColorBases const&) = default;
};

// The immutable profile of one console model. Only the counts are stored; every address
// property is computed from them when read, one constant or formula per parameter layout
// (the common layout of the 16/20/24-channel models and the 32-channel layout).
// Parameter numbers are plain ints so that callers can do offset arithmetic freely.
struct MixerModel {
  std::string_view key;    // lower case, e.g. "vantrel16"
  std::string_view label;  // e.g. "Vantrel 16"
  int input_count;
  int auxiliary_count;
  int dca_count = 4;
  int mute_group_count = 4;
  int effect_count = 2;  // effect processors, and FX returns
  std::span<const StereoPair> stereo_pairs = {};
  int recorder_channel_count = 16;

  // Profiles are identified by their key.
  friend constexpr bool operator==(MixerModel const& a, MixerModel const& b) { return a.key == b.key; }

  // --- layout selection and input blocks
  constexpr bool is_32() const { return input_count >= 32; }
  // Input blocks reserved by the map, whatever input_count is.
  constexpr int input_capacity() const { return is_32() ? 32 : 24; }
  // Channel 1's full block: Hi-Z word, phantom word, then the processing words.
  constexpr int input_full_base() const { return is_32() ? 63 : 64; }
  // Processing base of channel 1.
  constexpr int input_parameter_base() const { return input_full_base() + 2; }
  constexpr int input_stride() const { return is_32() ? 72 : 62; }
  // Processing base of console channel `channel` (1-based, unchecked).
  constexpr int input_processing_base(int channel) const { return input_parameter_base() + (channel - 1) * input_stride(); }
  // Processing bases of the left and right halves of the stereo digital input.
  constexpr std::array<int, 2> digital_bases() const {
    int const full = input_full_base() + input_capacity() * input_stride();
    return {full + 2, full + input_stride() + 2};
  }

  // --- buses, groups, links
  constexpr int aux_bus_base() const { return is_32() ? 2890 : 1676; }
  constexpr std::array<int, 2> master_bases() const {
    return is_32() ? std::array<int, 2>{4634, 4743} : std::array<int, 2>{2548, 2657};
  }
  // Aux and main bus blocks, and DCA blocks: the same size in both layouts.
  constexpr int bus_stride() const { return 109; }
  // Block of aux bus `aux` (1-based, unchecked).
  constexpr int aux_bus_block_base(int aux) const { return aux_bus_base() + (aux - 1) * bus_stride(); }
  constexpr int dca_stride() const { return 9; }
  constexpr int dca_base() const { return is_32() ? 4991 : 3019; }
  constexpr int mute_group_base() const { return is_32() ? 5064 : 3057; }
  constexpr int mute_group_stride() const { return 5; }
  constexpr int input_link_parameter() const { return is_32() ? 5108 : 3055; }
  // Aux-pair bits and the master-link bit.
  constexpr int output_link_parameter() const { return is_32() ? 5109 : 3056; }
  // Bit k of the output link word links aux pair (2k + 1, 2k + 2); this bit links the mains.
  constexpr int master_link_bit() const { return is_32() ? 8 : 4; }  // 32: bit 7 belongs to neither

  // --- recorder and patching
  constexpr int recorder_base() const { return is_32() ? 2533 : 2783; }
  // Five sections of recorder_channel_count words: record input routes, record output routes,
  // input record levels, record return levels, input sources.
  constexpr int recorder_section_base(int section) const { return recorder_base() + section * recorder_channel_count; }
  constexpr int input_source_base() const { return recorder_section_base(4); }
  constexpr int input_source_count() const { return is_32() ? 32 : 16; }
  constexpr int input_patch_base() const { return is_32() ? 2693 : 2863; }
  // Also the number of hardware inputs that can be patched.
  constexpr int input_patch_count() const { return is_32() ? 34 : input_count + 2; }
  constexpr int output_patch_base() const { return is_32() ? 4855 : 2889; }
  constexpr int output_patch_count() const { return is_32() ? 18 : 10; }

  // --- effects
  constexpr int fx_return_base() const { return is_32() ? 4873 : 2899; }
  constexpr int fx_return_stride() const { return is_32() ? 22 : 45; }
  // Block of FX return `number` (1-based, unchecked).
  constexpr int fx_return_block_base(int number) const { return fx_return_base() + (number - 1) * fx_return_stride(); }
  // Main L/R and monitor left/right words of an FX return block, after its aux sends.
  constexpr std::array<int, 2> fx_return_main_offsets() const {
    return is_32() ? std::array<int, 2>{16, 17} : std::array<int, 2>{10, 11};
  }
  constexpr std::array<int, 2> fx_return_monitor_offsets() const {
    return is_32() ? std::array<int, 2>{20, 21} : std::array<int, 2>{12, 13};
  }
  constexpr int fx_processor_stride() const { return is_32() ? 31 : 45; }
  // Processor `index` (0-based).
  constexpr int fx_processor_base(int index) const { return (is_32() ? 2727 : 2913) + index * fx_processor_stride(); }
  std::vector<int> fx_processor_bases() const;              // processors 1..n
  std::vector<int> fx_algorithm_bases() const;              // processor base + FX_ALGORITHM_OFFSET
  std::vector<std::array<int, 2>> fx_control_bases() const;  // algorithm word + 1, + 2
  // Processor i (0-based) keeps its preset at fx_preset_base() + i.
  constexpr int fx_preset_base() const { return is_32() ? 5116 : 3097; }

  // --- objects and strips
  constexpr int object_count() const { return is_32() ? 64 : 50; }
  // Physical offsets in an input block (already mapped for the layout).
  constexpr std::array<int, 2> input_main_offsets() const {
    return {input_processing_offset(InputOffset::MAIN_L), input_processing_offset(InputOffset::MAIN_R)};
  }
  constexpr std::array<int, 2> input_monitor_offsets() const {
    return {input_processing_offset(InputOffset::MONITOR_LEFT), input_processing_offset(InputOffset::MONITOR_RIGHT)};
  }
  // FX 1 send; FX e is at this + e - 1.
  constexpr int input_fx_send_offset() const { return input_processing_offset(InputOffset::FX1); }
  // Physical offsets of the send to aux `aux` (never mapped: aux 9-14 fill the 32-channel gap)
  // and to effect `effect`, both 1-based and unchecked.
  constexpr int input_aux_send_offset(int aux) const { return InputOffset::AUX1 + aux - 1; }
  constexpr int input_effect_send_offset(int effect) const { return input_fx_send_offset() + effect - 1; }
  // Console channel of each strip: 1..input_count without the second channel of each stereo pair.
  std::vector<int> channel_numbers() const;
  // Whether `channel` and the next channel form one of the fixed stereo strips.
  bool starts_stereo_pair(int channel) const;
  int strip_count() const;
  ObjectIndices object_indices() const;
  constexpr ColorBases color_bases() const {
    return is_32() ? ColorBases{5131, 5165, 5169, {5185, 5186}} : ColorBases{3110, 3136, 3138, {3154, 3155}};
  }
  // The colour word of an object index, or nothing (DCAs, ungrouped indices, out of range).
  std::optional<int> color_parameter_for_object(long object_index) const;

  // --- meters (read as ordinary parameters; each input word carries two channels)
  constexpr MeterLayout meter_layout() const { return meter_words(input_count, is_32()); }
  std::vector<int> meter_input_parameters() const;
  constexpr int meter_digital_parameter() const { return meter_layout().digital.first; }
  std::vector<int> meter_fx_parameters() const;
  std::vector<int> meter_aux_parameters() const;
  constexpr int meter_master_parameter() const { return meter_layout().masters.first; }
  // Inputs, digital, fx, aux, master; a repeated number is kept at its first place only.
  std::vector<int> meter_parameters() const;

  // Physical distance from the processing base of a logical (common-layout) input offset.
  // Unchecked: callers validate their offsets.
  constexpr int input_processing_offset(int common_offset) const {
    if (!is_32() || common_offset <= 18) return common_offset;
    if (common_offset <= 24) return common_offset + 8;
    if (common_offset == 25) return 25;
    return common_offset + 10;
  }

  // The description sent to front-ends, keys in a fixed order. Named public_profile()
  // because `public` is a C++ keyword.
  nlohmann::ordered_json public_profile() const;
};

namespace detail {
inline constexpr std::array<StereoPair, 2> KROVEL20_PAIRS{{{17, 18}, {19, 20}}};
inline constexpr std::array<StereoPair, 2> KROVEL32_PAIRS{{{29, 30}, {31, 32}}};
}  // namespace detail

// The supported models, in table order.
inline constexpr std::array<MixerModel, 5> MODELS{{
    {"vantrel16", "Vantrel 16", 16, 8, 4, 4, 2, {}, 16},
    {"vantrel24", "Vantrel 24", 24, 8, 4, 4, 2, {}, 16},
    {"vantrel32", "Vantrel 32", 32, 14, 8, 6, 4, {}, 32},
    {"krovel20", "Krovel 20", 20, 8, 4, 4, 2, detail::KROVEL20_PAIRS, 16},
    {"krovel32", "Krovel 32", 32, 14, 8, 6, 4, detail::KROVEL32_PAIRS, 32},
}};

// The profile in force before a console has identified itself.
constexpr MixerModel const& default_model() { return MODELS[0]; }

// Picks a profile from a model name (the identity answer's model string, or any text):
// lower-cased, reduced to [a-z0-9], then searched for the first alias group that occurs in it.
// Without a match: Vantrel 16, or with strict a ValueError "modelo de mesa não suportado: …".
MixerModel const& model_for_name(std::optional<std::string_view> name, bool strict = false);

}  // namespace qelvo::console
