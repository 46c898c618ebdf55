/*
 * Decides whether a musician's message may go ahead by checking its type, then its source against
 * the profile's list, then its aux against the profile's own. Whatever is missing or unreadable on
 * the way refuses the message.
 */
#include "service/hub/musician_access.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "service/commands/command_fields.hpp"
#include "service/json/json_values.hpp"

namespace qelvo::service {

namespace {

// The aux number the command path would write to; nothing for any other bus.
std::optional<long long> target_aux(Json const& message, std::string const& type) {
  auto const bus = upper_case(text_field(message, "bus"));
  if (type == "send_pre") {
    // For `send_pre` a truthy `auxiliary` wins over `bus`; a missing, null or zero one falls
    // through to the bus name.
    if (auto const auxiliary = message.find("auxiliary"); auxiliary != message.end() && truthy(*auxiliary)) {
      return integer_value(*auxiliary);
    }
  }
  return bus_number(bus, "AUX");
}

}  // namespace

bool permitted_send(Json const& profile, Json const& message) {
  auto const type = text_field(message, "type");
  if (type != "send" && type != "send_pre") return false;

  // A missing or null index counts as 1, while one that does not convert to an integer is refused.
  auto const index = message.contains("index") && !message["index"].is_null()
                         ? integer_value(message["index"])
                         : std::optional<long long>(1);
  if (!index) return false;
  // Entity `x` with index 3 gives the key `x:3`, which must equal a listed source exactly,
  // including case.
  auto const source = text_field(message, "entity") + ":" + std::to_string(*index);
  auto const sources = profile.find("sources");
  if (sources == profile.end() || !sources->is_array()) return false;
  bool const offered = std::ranges::any_of(
      *sources, [&](Json const& key) { return key.is_string() && key.get_ref<std::string const&>() == source; });
  if (!offered) return false;

  auto const profile_aux = profile.find("auxiliary");
  if (profile_aux == profile.end()) return false;
  auto const own = integer_value(*profile_aux);
  auto const aux = target_aux(message, type);
  // Both numbers must exist before they are compared, since two empty optionals would compare
  // equal.
  return own && aux && *own == *aux;
}

}  // namespace qelvo::service
