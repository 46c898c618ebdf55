#pragma once
// The commands that act on the console as a whole or on objects other than a strip's controls:
// copies, links, names and colours, group members, effects, the signal generator, patching,
// record routing, scenes and the wired LAN settings.
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "console/client/zuvenn_mixer.hpp"
#include "service/commands/command_path.hpp"

namespace qelvo::service {

using BranchResult = boost::asio::awaitable<std::optional<std::string>>;

BranchResult copy_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult copy_many_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult master_link_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult input_link_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult aux_link_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult object_name_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult object_color_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult members_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult group_active_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult effect_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult generator_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult patch_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult route_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult routes_reset_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult scene_command(console::ZuvennMixer& mixer, Json const& message);
BranchResult network_lan_command(console::ZuvennMixer& mixer, Json const& message);

// Adds the console-wide commands to a dispatcher table.
void add_console_commands(CommandTable& table);

// One copy between two objects of one kind (`entity`: input, aux, fx_return, effect, master,
// dca, mute_group, phantom_group). A target equal to the source is refused first, then a kind
// outside that list; the numbers are checked by the copy itself.
boost::asio::awaitable<void> copy_entity(console::ZuvennMixer& mixer, std::string entity, std::int64_t source,
                                         std::int64_t target, bool include_phantom);

}  // namespace qelvo::service
