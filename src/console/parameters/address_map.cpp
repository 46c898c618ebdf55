#include "console/parameters/address_map.hpp"

#include <array>
#include <cctype>
#include <string>

#include "errors.hpp"

namespace qelvo::console {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

int input_parameter(long channel, long offset) {
  if (channel < 1 || channel > INPUT_COUNT) throw ValueError("input channel must be between 1 and 16");
  if (offset < 0 || offset > INPUT_STRIDE - 1) throw ValueError("input-channel offset must be between 0 and 61");
  return INPUT_BASE + static_cast<int>(channel - 1) * INPUT_STRIDE + static_cast<int>(offset);
}

int eq_offset(long band, std::string_view field) {
  if (band < 1 || band > 4) throw ValueError("EQ band must be between 1 and 4");
  static constexpr std::array<std::string_view, 4> FIELDS{"type", "frequency", "gain", "q"};
  for (std::size_t i = 0; i < FIELDS.size(); ++i) {
    if (equals_ignoring_case(field, FIELDS[i])) {
      return InputOffset::EQ1_TYPE + static_cast<int>(band - 1) * 4 + static_cast<int>(i);
    }
  }
  throw ValueError("field must be type, frequency, gain, or q");
}

long shifted(MixerModel const& model, long base) {
  // Looked up by value, so on the common layout every constant maps to itself.
  switch (base) {
    case DIGITAL_LEFT_BASE: return model.digital_bases()[0];
    case DIGITAL_RIGHT_BASE: return model.digital_bases()[1];
    case AUX_BUS_BASE: return model.aux_bus_base();
    case MASTER_LEFT_BASE: return model.master_bases()[0];
    case MASTER_RIGHT_BASE: return model.master_bases()[1];
    case DCA_BASE: return model.dca_base();
    case MUTE_GROUP_BASE: return model.mute_group_base();
    case MASTER_LINK_PARAMETER: return model.output_link_parameter();
    case INPUT_LINK_PARAMETER: return model.input_link_parameter();
    case RECORD_INPUT_ROUTE_BASE: return model.recorder_base();
    case INPUT_SOURCE_BASE: return model.input_source_base();
    case INPUT_PATCH_BASE: return model.input_patch_base();
    case OUTPUT_PATCH_BASE: return model.output_patch_base();
    case FX_RETURN_BASE: return model.fx_return_base();
    default: break;
  }
  bool const unmapped_on_32 =
      base == PHANTOM_GROUP_BASE || base == SIGNAL_GENERATOR_BASE || base == SIGNAL_GENERATOR_POWER_PARAMETER;
  if (model.is_32() && unmapped_on_32) throw ValueError("parameter map is not confirmed for this feature on VT32");
  return base;
}

}  // namespace qelvo::console
