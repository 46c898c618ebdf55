// `master_link`, `input_link` and `aux_link`: the console's stereo links. The command path
// brings the bridge's link masks in step once a link command has succeeded.
#include "console/handles/links.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

BranchResult master_link_command(console::ZuvennMixer& mixer, Json const& message) {
  co_await mixer.set_master_link(truthy_field(message, "value"));
  co_return std::nullopt;
}

BranchResult input_link_command(console::ZuvennMixer& mixer, Json const& message) {
  // `index` is the channel number: the two coincide on every pair that can be linked.
  co_await mixer.set_input_link(integer_field(message, "index", 1), truthy_field(message, "value"));
  co_return std::nullopt;
}

BranchResult aux_link_command(console::ZuvennMixer& mixer, Json const& message) {
  co_await mixer.set_aux_link(integer_field(message, "index", 1), truthy_field(message, "value"));
  co_return std::nullopt;
}

}  // namespace qelvo::service
