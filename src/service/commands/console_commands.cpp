/*
 * Registers the console-wide branches under the `type` text of a message, so that dispatch can
 * find them.
 */
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

// emplace leaves an existing entry alone: a type that an earlier adder has registered keeps its
// branch, and the one given here is dropped silently.
void add_console_commands(CommandTable& table) {
  table.emplace("copy", &copy_command);
  table.emplace("copy_many", &copy_many_command);
  table.emplace("master_link", &master_link_command);
  table.emplace("input_link", &input_link_command);
  table.emplace("aux_link", &aux_link_command);
  table.emplace("object_name", &object_name_command);
  table.emplace("object_color", &object_color_command);
  table.emplace("members", &members_command);
  table.emplace("group_active", &group_active_command);
  table.emplace("effect", &effect_command);
  table.emplace("generator", &generator_command);
  table.emplace("patch", &patch_command);
  table.emplace("route", &route_command);
  table.emplace("routes_reset", &routes_reset_command);
  table.emplace("scene", &scene_command);
  table.emplace("network_lan", &network_lan_command);
}

}  // namespace qelvo::service
