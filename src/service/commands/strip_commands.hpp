#pragma once
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "console/client/zuvenn_mixer.hpp"
#include "service/commands/command_path.hpp"

namespace qelvo::service {

// The strip commands: one strip (and its linked partner) per message.
boost::asio::awaitable<std::optional<std::string>> control_command(console::ZuvennMixer& mixer, Json const& message);
boost::asio::awaitable<std::optional<std::string>> send_command(console::ZuvennMixer& mixer, Json const& message);
boost::asio::awaitable<std::optional<std::string>> send_pre_command(console::ZuvennMixer& mixer, Json const& message);
boost::asio::awaitable<std::optional<std::string>> dynamics_command(console::ZuvennMixer& mixer, Json const& message);
boost::asio::awaitable<std::optional<std::string>> eq_command(console::ZuvennMixer& mixer, Json const& message);
boost::asio::awaitable<std::optional<std::string>> eq_preset_command(console::ZuvennMixer& mixer, Json const& message);
boost::asio::awaitable<std::optional<std::string>> master_pair_command(console::ZuvennMixer& mixer,
                                                                       Json const& message);

// Adds the strip commands to a dispatcher table.
void add_strip_commands(CommandTable& table);

// A front-end level at or below this is off.
inline constexpr double LEVEL_OFF_DB = -99.9;

// The action of a message: `action`, or `field` when `action` is absent or empty.
std::string action_of(Json const& message);

}  // namespace qelvo::service
