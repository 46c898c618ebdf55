// `master_pair`: both main faders to one level in one write.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/handles/mixer_buses.hpp"
#include "console/parameters/conversions.hpp"
#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/strip_commands.hpp"

namespace qelvo::service {

namespace net = boost::asio;

net::awaitable<std::optional<std::string>> master_pair_command(console::ZuvennMixer& mixer, Json const& message) {
  if (action_of(message) != "fader") throw ValueError("Controle de link inválido");
  double const db = number_field(message, "value");
  // No range test of its own: a word outside 16 bits is refused where the frame is built.
  std::int64_t const raw = db <= LEVEL_OFF_DB ? 0 : console::_round_even((db + 120.0) * 10.0);
  std::vector<console::ParameterWrite> faders;
  faders.push_back({mixer.master("L").parameter(0), raw});
  faders.push_back({mixer.master("R").parameter(0), raw});
  co_await mixer.write_parameters(std::move(faders));
  co_return std::nullopt;
}

}  // namespace qelvo::service
