#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/osc/osc_allow_list.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

inline constexpr char const* OSC_PORT_VARIABLE = "QELVO_MIXER_OSC_PORT";

// The OSC door's settings: off unless a port is set; served to the allow-list's senders only.
struct OscSettings {
  std::optional<std::uint16_t> port;  // 0 takes a free port (tests)
  std::vector<std::string> allowed = OscAllowList::default_entries();
  bool operator==(OscSettings const&) const = default;
};

// From the saved configuration (`osc_port`, `osc_allowed`) and QELVO_MIXER_OSC_PORT, which wins
// when set: a port number turns OSC on there, "off" or an empty text turns it off. Saved values
// that do not parse are left at their defaults.
OscSettings resolve_osc_settings(Json const& saved, std::optional<std::string> environment_port);

// The keys kept in config.json: `osc_port` (null when off) and `osc_allowed`.
void put_osc_settings(Json& document, OscSettings const& settings);

// A change asked for on the settings page: `enabled`, `port` and `allowed`, each optional (what is
// missing stays as it is). A Portuguese message for the person when a value is not acceptable.
struct OscSettingsChange {
  std::optional<OscSettings> settings;
  std::string error;
};
OscSettingsChange change_osc_settings(OscSettings current, Json const& request);

}  // namespace qelvo::service
