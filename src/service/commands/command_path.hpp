#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "console/client/zuvenn_mixer.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

class MixerBridge;

// Result text of a command whose branch gives none of its own.
inline constexpr char const* COMMAND_APPLIED = "Comando aplicado";

// One branch of the dispatcher: runs an enriched message on the console client. Returns its
// own result text, or nothing for COMMAND_APPLIED; throws ValueError to refuse.
using CommandBranch = boost::asio::awaitable<std::optional<std::string>> (*)(console::ZuvennMixer& mixer,
                                                                            Json const& message);
using CommandTable = std::map<std::string, CommandBranch, std::less<>>;

// The dispatcher's branches by `type`, one table per process, filled by the files that define
// branches; a type it lacks is refused.
CommandTable& command_table();

// Runs one enriched message with the branch of its `type`: the result text. An unknown type is
// refused with "Comando desconhecido: {type}"; a malformed field of the message is a ValueError.
boost::asio::awaitable<std::string> dispatch(console::ZuvennMixer& mixer, Json message,
                                             CommandTable const& table = command_table());

// The bridge step, run inside the bridge lock: drops the internal keys a front-end may have
// sent, adds the linked partner from the bridge's link masks, dispatches, and keeps the link
// masks in step with a successful link command.
boost::asio::awaitable<std::string> execute(MixerBridge& bridge, console::ZuvennMixer& mixer, Json message,
                                            CommandTable const& table = command_table());

// What one command leaves for the hub to send.
struct CommandOutcome {
  Json reply;                          // `ack` or `error`, for the sender
  std::optional<Json> broadcast;       // `refresh_hint` for every socket after a command that is not live
  std::optional<std::string> failure;  // the refusal or fault, when the command failed
};

// The command branch of the control socket: runs the command through the bridge as one operation
// and answers under `revision`. A cancelled command throws operation_aborted.
boost::asio::awaitable<CommandOutcome> run_command(MixerBridge& bridge, Json message, std::int64_t revision);

// Replies to the sender; `request_id` is copied when the command's is truthy.
Json ack_message(std::string const& result, std::int64_t revision, Json const& command);
Json error_message(std::string const& scope, std::string const& text, Json const& command);

}  // namespace qelvo::service
