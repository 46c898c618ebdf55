/*
 * Chooses which words of a parameter block a copy writes, by block kind and by whether the model
 * has the 32-channel layout. A constant table pairs each kind and layout with an offset list,
 * block length, read mode and optional algorithm word; copy_set searches it and input_copy_offsets
 * is a shortcut for input strips. The spans point at constants with static lifetime, so a returned
 * CopySet can be kept.
 */
#include "console/parameters/copy_sets.hpp"

#include <algorithm>
#include <stdexcept>

#include "console/parameters/address_map.hpp"

namespace qelvo::console {

namespace {

constexpr MixerModel const& WIDE_LAYOUT = MODELS[2];  // a 32-channel profile

// One row per kind and layout; a kind the same in both layouts has one row for each.
struct CopySetRow {
  CopyKind kind;
  bool is_32;
  CopySet set;
};

// The fields after the length are positional, so the explicit false is needed to reach the
// algorithm offset. The common FX return names an algorithm word because its block contains the
// processor; the 32-channel row has none.
constexpr CopySetRow COPY_SETS[] = {
    {CopyKind::input, false, {COMMON_INPUT_COPY_OFFSETS, COMMON_LAYOUT.input_stride()}},
    {CopyKind::input, true, {VT32_INPUT_COPY_OFFSETS, WIDE_LAYOUT.input_stride()}},
    {CopyKind::output_bus, false, {OUTPUT_COPY_OFFSETS, AUX_BUS_STRIDE}},
    {CopyKind::output_bus, true, {OUTPUT_COPY_OFFSETS, AUX_BUS_STRIDE}},
    {CopyKind::fx_return,
     false,
     {COMMON_FX_RETURN_COPY_OFFSETS, COMMON_LAYOUT.fx_return_stride(), false, COMMON_FX_RETURN_ALGORITHM_OFFSET}},
    {CopyKind::fx_return, true, {VT32_FX_RETURN_COPY_OFFSETS, WIDE_LAYOUT.fx_return_stride()}},
    {CopyKind::fx_processor, false, {FX_PROCESSOR_COPY_OFFSETS, FX_PROCESSOR_WORDS, false, FX_ALGORITHM_OFFSET}},
    {CopyKind::fx_processor, true, {FX_PROCESSOR_COPY_OFFSETS, FX_PROCESSOR_WORDS, false, FX_ALGORITHM_OFFSET}},
    {CopyKind::effect_processor, false, {EFFECT_SETTINGS_COPY_OFFSETS, FX_PROCESSOR_WORDS, false, FX_ALGORITHM_OFFSET}},
    {CopyKind::effect_processor, true, {EFFECT_SETTINGS_COPY_OFFSETS, FX_PROCESSOR_WORDS, false, FX_ALGORITHM_OFFSET}},
    {CopyKind::dca, false, {DCA_COPY_OFFSETS, DCA_STRIDE}},
    {CopyKind::dca, true, {DCA_COPY_OFFSETS, DCA_STRIDE}},
    {CopyKind::mute_group, false, {MUTE_GROUP_COPY_OFFSETS, COMMON_LAYOUT.mute_group_stride(), true}},
    {CopyKind::mute_group, true, {MUTE_GROUP_COPY_OFFSETS, WIDE_LAYOUT.mute_group_stride(), true}},
    {CopyKind::phantom_group, false, {PHANTOM_GROUP_COPY_OFFSETS, PHANTOM_GROUP_STRIDE, true}},
    {CopyKind::phantom_group, true, {PHANTOM_GROUP_COPY_OFFSETS, PHANTOM_GROUP_STRIDE, true}},
};

}  // namespace

CopySet copy_set(CopyKind kind, MixerModel const& model) {
  auto const row = std::find_if(std::begin(COPY_SETS), std::end(COPY_SETS),
                                [&](CopySetRow const& r) { return r.kind == kind && r.is_32 == model.is_32(); });
  // A new CopyKind needs a row for both layouts; a forgotten one compiles and shows up here, at
  // run time.
  if (row == std::end(COPY_SETS)) throw std::logic_error("no copy set for this block kind");
  return row->set;
}

std::span<const int> input_copy_offsets(MixerModel const& model) { return copy_set(CopyKind::input, model).offsets; }

}  // namespace qelvo::console
