/*
 * Computes parameter numbers from channel, band and field, and carries section bases of the common
 * layout over to the layout of a given model. The helpers keep no state, and input that fails the
 * range or name checks here ends in a ValueError.
 */
#include "console/parameters/address_map.hpp"

#include <array>
#include <cctype>
#include <string>

#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace {

// The casts matter: std::tolower is undefined for negative char values other than EOF.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The sections whose base moves between layouts.
using SectionBase = int (*)(MixerModel const&);
// Each entry reads the same section from whichever model it is given, so one entry serves both to
// recognise a base and to translate it. The input sources need their own entry because their
// distance from the recorder base grows with the track count: 64 words with 16 tracks, 128 with
// 32.
constexpr std::array<SectionBase, 14> SECTION_BASES{
    [](MixerModel const& m) { return m.digital_bases()[0]; },
    [](MixerModel const& m) { return m.digital_bases()[1]; },
    [](MixerModel const& m) { return m.aux_bus_base(); },
    [](MixerModel const& m) { return m.master_bases()[0]; },
    [](MixerModel const& m) { return m.master_bases()[1]; },
    [](MixerModel const& m) { return m.dca_base(); },
    [](MixerModel const& m) { return m.mute_group_base(); },
    [](MixerModel const& m) { return m.output_link_parameter(); },
    [](MixerModel const& m) { return m.input_link_parameter(); },
    [](MixerModel const& m) { return m.recorder_base(); },
    [](MixerModel const& m) { return m.input_source_base(); },
    [](MixerModel const& m) { return m.input_patch_base(); },
    [](MixerModel const& m) { return m.output_patch_base(); },
    [](MixerModel const& m) { return m.fx_return_base(); },
};

}  // namespace

// Both arguments are checked as long before the casts to int, so the casts cannot cut off a large
// value.
int input_parameter(long channel, long offset) {
  if (channel < 1 || channel > INPUT_COUNT) throw ValueError("input channel must be between 1 and 16");
  if (offset < 0 || offset > INPUT_STRIDE - 1) throw ValueError("input-channel offset must be between 0 and 61");
  return INPUT_BASE + static_cast<int>(channel - 1) * INPUT_STRIDE + static_cast<int>(offset);
}

// Each band takes four consecutive words in the order of FIELDS: band 2 with "gain" gives 40 + 4 +
// 2 = 46, which is EQ2_GAIN.
int eq_offset(long band, std::string_view field) {
  EQ_BAND.check(band);
  static constexpr std::array<std::string_view, 4> FIELDS{"type", "frequency", "gain", "q"};
  for (std::size_t i = 0; i < FIELDS.size(); ++i) {
    if (equals_ignoring_case(field, FIELDS[i])) {
      return InputOffset::EQ1_TYPE + static_cast<int>(band - 1) * 4 + static_cast<int>(i);
    }
  }
  throw ValueError("field must be type, frequency, gain, or q");
}

// Only an exact base is translated: 1676 becomes 2890 on 32 channels, but 1677 comes back
// unchanged. Shift the base first, then add the offset.
long shifted(MixerModel const& model, long base) {
  // A number that is no section base of the common layout passes through.
  for (SectionBase const section : SECTION_BASES) {
    if (base == section(COMMON_LAYOUT)) return section(model);
  }
  // These bases have no entry in the table; they pass through on the common layout and are refused
  // on 32 channels.
  bool const unmapped_on_32 =
      base == PHANTOM_GROUP_BASE || base == SIGNAL_GENERATOR_BASE || base == SIGNAL_GENERATOR_POWER_PARAMETER;
  if (model.is_32() && unmapped_on_32) throw ValueError("parameter map is not confirmed for this feature on VT32");
  return base;
}

}  // namespace qelvo::console
