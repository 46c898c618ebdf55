#include "service/commands/strip_commands.hpp"

#include "service/commands/command_fields.hpp"

namespace qelvo::service {

void add_strip_commands(CommandTable& table) {
  table.emplace("control", &control_command);
  table.emplace("send", &send_command);
  table.emplace("send_pre", &send_pre_command);
  table.emplace("dynamics", &dynamics_command);
  table.emplace("eq", &eq_command);
  table.emplace("eq_preset", &eq_preset_command);
  table.emplace("master_pair", &master_pair_command);
}

std::string action_of(Json const& message) {
  auto action = text_field(message, "action");
  return action.empty() ? text_field(message, "field") : action;
}

}  // namespace qelvo::service
