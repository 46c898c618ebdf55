#include "service/commands/strip_targets.hpp"

#include "service/commands/command_fields.hpp"

namespace qelvo::service {

StripTarget get_entity(console::ZuvennMixer& mixer, std::string const& entity, long long index) {
  if (entity == "input") return {entity, mixer.channel(index)};
  if (entity == "digital") return {entity, mixer.digital_input()};
  if (entity == "fx_return") return {entity, mixer.fx_return(index)};
  if (entity == "aux") return {entity, mixer.aux_bus(index)};
  if (entity == "master_l") return {entity, mixer.master("L")};
  if (entity == "master_r") return {entity, mixer.master("R")};
  if (entity == "dca") return {entity, mixer.dca(index)};
  throw ValueError("Entidade desconhecida: " + entity);
}

std::vector<StripTarget> command_targets(console::ZuvennMixer& mixer, Json const& message) {
  auto const entity = text_field(message, "entity");
  std::vector<StripTarget> targets;
  targets.push_back(get_entity(mixer, entity, integer_field(message, "index", 1)));
  if (auto const partner = message.find("_linked_partner"); partner != message.end() && partner->is_object()) {
    targets.push_back(get_entity(mixer, text_field(*partner, "entity"), integer_field(*partner, "index", 1)));
  } else if (entity == "master_l" && truthy_field(message, "linked")) {
    targets.push_back(get_entity(mixer, "master_r", 1));
  }
  return targets;
}

}  // namespace qelvo::service
