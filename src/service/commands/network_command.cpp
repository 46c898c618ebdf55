// `network_lan`: the console's wired LAN settings, which it applies at its next restart.
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

BranchResult network_lan_command(console::ZuvennMixer& mixer, Json const& message) {
  // The client checks each address before anything is sent.
  co_await mixer.set_lan_config(truthy_field(message, "dhcp"), string_field(message, "ip"),
                                string_field(message, "netmask"), string_field(message, "gateway"),
                                string_field(message, "dns"));
  co_return "Configuração LAN gravada. Reinicie a mesa para aplicar.";
}

}  // namespace qelvo::service
