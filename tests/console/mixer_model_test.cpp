/*
 * Pins the mixer profiles: the table of counts and names, the parameter addresses derived from
 * them, name lookup, colour addresses, offset translation and the public JSON. The three smaller
 * models share one address layout and the two 32-input models another, so expected values are kept
 * per layout where they agree, with the model's own channels and meters beside them. Lookup by key
 * goes through model_for_name, strict where a fallback would hide a wrong key. Expected numbers
 * are spelled out independently of the model's formulas, so a changed formula shows up as a failed
 * address.
 */
#include "console/models/mixer_model.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;

// Includes last. A last below first - 1 would make the size negative, and the cast would turn it
// into a huge one.
std::vector<int> span(int first, int last) {
  std::vector<int> out(static_cast<std::size_t>(last - first + 1));
  std::iota(out.begin(), out.end(), first);
  return out;
}

// Order is kept, as meter_parameters is compared in meter order and the 32-input list is not
// ascending.
std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (auto const& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The profile is usable in constant expressions.
static_assert(MODELS[2].is_32() && !MODELS[3].is_32());
// Indexes in these assertions rely on the table order that model_table checks: 2 is vantrel32, 3
// krovel20 and 4 krovel32.
static_assert(MODELS[4].input_processing_offset(26) == 36);
static_assert(default_model().key == "vantrel16");

TEST(mixer_model, model_table) {
  struct Row {
    std::string_view key, label;
    int inputs, auxiliaries, dcas, mute_groups, effects;
    std::vector<StereoPair> pairs;
    int recorder_channels;
  };
  const Row rows[] = {
      {"vantrel16", "Vantrel 16", 16, 8, 4, 4, 2, {}, 16},
      {"vantrel24", "Vantrel 24", 24, 8, 4, 4, 2, {}, 16},
      {"vantrel32", "Vantrel 32", 32, 14, 8, 6, 4, {}, 32},
      {"krovel20", "Krovel 20", 20, 8, 4, 4, 2, {{17, 18}, {19, 20}}, 16},
      {"krovel32", "Krovel 32", 32, 14, 8, 6, 4, {{29, 30}, {31, 32}}, 32},
  };
  // Stops the test on a size mismatch, since the loop uses i for both tables and rows[i] could
  // otherwise run past the end.
  ASSERT_EQ(MODELS.size(), std::size(rows));
  for (std::size_t i = 0; i < MODELS.size(); ++i) {
    auto const& m = MODELS[i];
    auto const& r = rows[i];
    SCOPED_TRACE(r.key);
    EXPECT_EQ(m.key, r.key);
    EXPECT_EQ(m.label, r.label);
    EXPECT_EQ(m.input_count, r.inputs);
    EXPECT_EQ(m.auxiliary_count, r.auxiliaries);
    EXPECT_EQ(m.dca_count, r.dcas);
    EXPECT_EQ(m.mute_group_count, r.mute_groups);
    EXPECT_EQ(m.effect_count, r.effects);
    EXPECT_EQ(std::vector<StereoPair>(m.stereo_pairs.begin(), m.stereo_pairs.end()), r.pairs);
    EXPECT_EQ(m.recorder_channel_count, r.recorder_channels);
  }
  EXPECT_EQ(default_model(), MODELS[0]);
  EXPECT_NE(MODELS[2], MODELS[4]);  // same counts, different keys
}

TEST(mixer_model, derived_properties_per_model) {
  // Holds what the models of one layout share; Row adds what differs between them. The two
  // instances are filled by position, so a new field must go in the same place in both
  // initialisers.
  struct Layout {
    bool is_32;
    int capacity, full_base, parameter_base, stride;
    std::array<int, 2> digital;
    int aux, dca, mute_group, mute_stride, input_link, output_link;
    std::array<int, 2> masters;
    int recorder, source_base, source_count, input_patch_base, output_patch_base, output_patch_count;
    int fx_return, fx_return_stride;
    std::vector<int> fx_processors, fx_algorithms;
    std::vector<std::array<int, 2>> fx_controls;
    int fx_preset, object_count;
    std::array<int, 2> main_offsets, monitor_offsets;
    int fx_send_offset;
    ObjectIndices objects;
    ColorBases colors;
    int meter_digital;
    std::vector<int> meter_fx, meter_aux;
  };
  // Some addresses follow from others. The digital blocks start after the full input capacity, 66
  // + 24 * 62 = 1554, even on a 16-input model. The 16 sources from 2847 end where the input patch
  // starts, 2863, and the 10 output patches from 2889 end at the effect returns, 2899.
  const Layout common{false, 24, 64, 66, 62, {1554, 1616}, 1676, 3019, 3057, 5, 3055, 3056, {2548, 2657},
                      2783, 2847, 16, 2863, 2889, 10, 2899, 45, {2913, 2958}, {2939, 2984},
                      {{2940, 2941}, {2985, 2986}}, 3097, 50, {19, 20}, {21, 22}, 23,
                      {{24, 25}, {26, 27}, span(28, 35), {44, 45}, span(46, 49)},
                      {3110, 3136, 3138, {3154, 3155}}, 14, {41, 42}, {43, 44, 45, 46}};
  // The same sums hold here: 65 + 32 * 72 = 2369 for the first digital block, 2661 + 32 = 2693 for
  // the input patch and 4855 + 18 = 4873 for the effect returns.
  const Layout wide{true, 32, 63, 65, 72, {2369, 2441}, 2890, 4991, 5064, 5, 5108, 5109, {4634, 4743},
                    2533, 2661, 32, 2693, 4855, 18, 4873, 22, {2727, 2758, 2789, 2820},
                    {2753, 2784, 2815, 2846}, {{2754, 2755}, {2785, 2786}, {2816, 2817}, {2847, 2848}},
                    5116, 64, {27, 28}, {29, 30}, 31,
                    {{32, 33}, {34, 35, 36, 37}, span(38, 51), {54, 55}, span(56, 63)},
                    {5131, 5165, 5169, {5185, 5186}}, 18, span(2864, 2867), span(2854, 2860)};
  struct Row {
    std::string_view key;
    Layout const& layout;
    std::vector<int> channels;
    int strips, input_patch_count;
    std::vector<int> meter_inputs, meters;
  };
  // A stereo pair is one strip under its first channel number, so krovel20 lists 1 to 17 and 19,
  // 18 strips for 20 inputs. The input patch count is the input count plus 2, not the strip count
  // plus 2: 22 for that model.
  const Row rows[] = {
      {"vantrel16", common, span(1, 16), 16, 18, span(2, 9), concat({span(2, 9), {14}, span(41, 47)})},
      {"vantrel24", common, span(1, 24), 24, 26, span(2, 13), concat({span(2, 14), span(41, 47)})},
      {"vantrel32", wide, span(1, 32), 32, 34, span(2, 17),
       concat({span(2, 18), span(2864, 2867), span(2854, 2860), {47}})},
      {"krovel20", common, concat({span(1, 17), {19}}), 18, 22, span(2, 11),
       concat({span(2, 11), {14}, span(41, 47)})},
      {"krovel32", wide, concat({span(1, 29), {31}}), 30, 34, span(2, 17),
       concat({span(2, 18), span(2864, 2867), span(2854, 2860), {47}})},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.key);
    // Strict lookup makes a mistyped key throw; the lenient form would answer vantrel16 and
    // compare the wrong profile.
    MixerModel const& m = model_for_name(r.key, true);
    Layout const& l = r.layout;
    EXPECT_EQ(m.is_32(), l.is_32);
    EXPECT_EQ(m.input_capacity(), l.capacity);
    EXPECT_EQ(m.input_full_base(), l.full_base);
    EXPECT_EQ(m.input_parameter_base(), l.parameter_base);
    EXPECT_EQ(m.input_stride(), l.stride);
    EXPECT_EQ(m.digital_bases(), l.digital);
    EXPECT_EQ(m.aux_bus_base(), l.aux);
    EXPECT_EQ(m.master_bases(), l.masters);
    EXPECT_EQ(m.dca_base(), l.dca);
    EXPECT_EQ(m.mute_group_base(), l.mute_group);
    EXPECT_EQ(m.mute_group_stride(), l.mute_stride);
    EXPECT_EQ(m.input_link_parameter(), l.input_link);
    EXPECT_EQ(m.output_link_parameter(), l.output_link);
    EXPECT_EQ(m.recorder_base(), l.recorder);
    EXPECT_EQ(m.input_source_base(), l.source_base);
    EXPECT_EQ(m.input_source_count(), l.source_count);
    EXPECT_EQ(m.input_patch_base(), l.input_patch_base);
    EXPECT_EQ(m.input_patch_count(), r.input_patch_count);
    EXPECT_EQ(m.output_patch_base(), l.output_patch_base);
    EXPECT_EQ(m.output_patch_count(), l.output_patch_count);
    EXPECT_EQ(m.fx_return_base(), l.fx_return);
    EXPECT_EQ(m.fx_return_stride(), l.fx_return_stride);
    EXPECT_EQ(m.fx_processor_bases(), l.fx_processors);
    EXPECT_EQ(m.fx_algorithm_bases(), l.fx_algorithms);
    EXPECT_EQ(m.fx_control_bases(), l.fx_controls);
    EXPECT_EQ(m.fx_preset_base(), l.fx_preset);
    EXPECT_EQ(m.object_count(), l.object_count);
    EXPECT_EQ(m.input_main_offsets(), l.main_offsets);
    EXPECT_EQ(m.input_monitor_offsets(), l.monitor_offsets);
    EXPECT_EQ(m.input_fx_send_offset(), l.fx_send_offset);
    EXPECT_EQ(m.object_indices(), l.objects);
    EXPECT_EQ(m.color_bases(), l.colors);
    EXPECT_EQ(m.channel_numbers(), r.channels);
    EXPECT_EQ(m.strip_count(), r.strips);
    EXPECT_EQ(m.meter_input_parameters(), r.meter_inputs);
    EXPECT_EQ(m.meter_digital_parameter(), l.meter_digital);
    EXPECT_EQ(m.meter_fx_parameters(), l.meter_fx);
    EXPECT_EQ(m.meter_aux_parameters(), l.meter_aux);
    EXPECT_EQ(m.meter_master_parameter(), 47);
    EXPECT_EQ(m.meter_parameters(), r.meters);
  }
  EXPECT_EQ(model_for_name("vantrel16").meter_parameters().size(), 16u);
}

TEST(mixer_model, model_for_name_resolves_aliases) {
  struct Case {
    std::optional<std::string_view> name;
    std::string_view key;
  };
  // Letter case and punctuation do not matter, and text after a known name is tolerated. The
  // letters do not predict the family: MD32 is vantrel32, but MDL32 and md20 are Krovel models. An
  // unknown name falls back to vantrel16 here.
  const Case cases[] = {
      {std::nullopt, "vantrel16"},
      {"", "vantrel16"},
      {"MDL32", "krovel32"},
      {"MD32", "vantrel32"},
      {"md20", "krovel20"},
      {"Krovel-32", "krovel32"},
      {"KV20", "krovel20"},
      {"VT-24", "vantrel24"},
      {"Vantrel 24", "vantrel24"},
      {"vantrel16 rev B", "vantrel16"},
      {"vantrel16-xyz", "vantrel16"},
      {"vt16", "vantrel16"},
      {"kv20 vt32", "krovel20"},  // the earlier alias group wins
      {"vt32 kv20", "krovel20"},
      {"XYZ", "vantrel16"},
      {"!!!", "vantrel16"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.name.value_or("<absent>")));
    EXPECT_EQ(model_for_name(c.name).key, c.key);
  }
  EXPECT_EQ(&model_for_name("MDL32", true), &MODELS[4]);  // answers the table's own profile
}

TEST(mixer_model, model_for_name_strict_refuses_unknown_names) {
  struct Case {
    std::optional<std::string_view> name;
    std::string_view message;
  };
  // An absent name and an empty one share a message, while an unknown name is quoted as the caller
  // gave it.
  const Case cases[] = {
      {std::nullopt, "modelo de mesa não suportado: identificação vazia"},
      {"", "modelo de mesa não suportado: identificação vazia"},
      {"XYZ", "modelo de mesa não suportado: XYZ"},
      {"-- ??", "modelo de mesa não suportado: -- ??"},  // normalises to nothing, shown unchanged
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    expect_error<ValueError>([&] { model_for_name(c.name, true); }, c.message);
  }
}

TEST(mixer_model, color_parameter_for_object) {
  // 2^32 where a long holds it (through a 32-bit int it would wrap to 0), else the largest long.
  constexpr long BEYOND_32_BITS = std::numeric_limits<long>::max() > 0xFFFF'FFFFLL ? static_cast<long>(0x1'0000'0000LL)
                                                                                  : std::numeric_limits<long>::max();
  struct Case {
    std::string_view key;
    long index;
    std::optional<int> parameter;
  };
  // Colours sit in runs with gaps between them. On the common layout indexes 0 to 25 map to 3110 +
  // index, effects 26 and 27 to 3136 on, auxiliaries 28 to 35 to 3138 on, and masters 44 and 45 to
  // 3154 and 3155. An index in the gap, such as 40, or a DCA one, such as 46, gives an empty
  // optional. Input indexes go by capacity, which is why vantrel16 answers for 16 and 23.
  const Case cases[] = {
      {"vantrel16", 0, 3110},      {"vantrel16", 15, 3125},     {"vantrel16", 16, 3126},
      {"vantrel16", 23, 3133},     {"krovel20", 20, 3130},      {"vantrel24", 24, 3134},
      {"vantrel24", 25, 3135},     {"vantrel24", 26, 3136},     {"vantrel24", 27, 3137},
      {"vantrel24", 28, 3138},     {"vantrel24", 35, 3145},     {"vantrel24", 44, 3154},
      {"vantrel24", 45, 3155},     {"vantrel24", 36, std::nullopt}, {"vantrel24", 40, std::nullopt},
      {"vantrel24", 43, std::nullopt}, {"vantrel24", 46, std::nullopt}, {"vantrel24", 49, std::nullopt},
      {"vantrel24", 50, std::nullopt}, {"vantrel24", -1, std::nullopt}, {"krovel32", 0, 5131},
      {"krovel32", 31, 5162},      {"krovel32", 32, 5163},      {"krovel32", 33, 5164},
      {"krovel32", 34, 5165},      {"krovel32", 37, 5168},      {"krovel32", 38, 5169},
      {"vantrel32", 51, 5182},     {"vantrel32", 52, std::nullopt}, {"vantrel32", 53, std::nullopt},
      {"vantrel32", 54, 5185},     {"vantrel32", 55, 5186},     {"vantrel32", 56, std::nullopt},
      {"vantrel32", 64, std::nullopt}, {"vantrel32", BEYOND_32_BITS, std::nullopt},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.index));
    EXPECT_EQ(model_for_name(c.key, true).color_parameter_for_object(c.index), c.parameter);
  }
}

TEST(mixer_model, input_processing_offset) {
  struct Case {
    int logical, physical_32;
  };
  // On the 32-input layout 19 to 24 move up by 8, 25 stays, and 26 onwards moves up by 10, which
  // matches the longer stride, 72 against 62. The rows sit on both sides of these edges: 18 and
  // 19, then 24 to 26.
  const Case cases[] = {{0, 0},   {10, 10}, {18, 18}, {19, 27}, {20, 28}, {22, 30}, {24, 32},
                        {25, 25}, {26, 36}, {34, 44}, {39, 49}, {40, 50}, {55, 65}};
  MixerModel const& common = model_for_name("krovel20", true);
  MixerModel const& wide = model_for_name("krovel32", true);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.logical);
    EXPECT_EQ(common.input_processing_offset(c.logical), c.logical);
    EXPECT_EQ(wide.input_processing_offset(c.logical), c.physical_32);
  }
  // Ties the separate offset arrays to the translation: 19 is the first main offset on the common
  // layout, and 19 + 8 = 27 on the wide one.
  EXPECT_EQ(wide.input_main_offsets()[0], wide.input_processing_offset(19));
  EXPECT_EQ(wide.input_monitor_offsets()[1], wide.input_processing_offset(22));
}

TEST(mixer_model, public_profile_keeps_its_key_order) {
  // Comparing the dumped text checks key order as well as values, so a key added or moved in
  // public_profile has to be changed here too.
  EXPECT_EQ(model_for_name("krovel20", true).public_profile().dump(),
            R"({"key":"krovel20","label":"Krovel 20","input_count":20,"strip_count":18,)"
            R"("channel_numbers":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,19],"auxiliary_count":8,)"
            R"("dca_count":4,"mute_group_count":4,"effect_count":2,"recorder_channel_count":16,)"
            R"("input_patch_count":22,"output_patch_count":10,"stereo_pairs":[[17,18],[19,20]],)"
            R"("object_indices":{"digital":[24,25],"fx":[26,27],"aux":[28,29,30,31,32,33,34,35],)"
            R"("masters":[44,45],"dca":[46,47,48,49]},"is_32":false})");
  auto const wide = model_for_name("vantrel32", true).public_profile();
  // A model without pairs must give an empty array, not null.
  EXPECT_EQ(wide["stereo_pairs"], nlohmann::ordered_json::array());
  EXPECT_EQ(wide["is_32"], true);
}

}  // namespace
}  // namespace qelvo::console
