// `generator`: the console's test signal generator and where its signal goes.
#include "console/handles/mixer_signal_generator.hpp"
#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"
#include "service/commands/strip_commands.hpp"

namespace qelvo::service {

BranchResult generator_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const generator = mixer.signal_generator();
  auto const action = action_of(message);
  if (action == "enabled") {
    co_await generator.set_enabled(truthy_field(message, "value"));
  } else if (action == "mode") {
    co_await generator.set_mode(required_integer_field(message, "value"));
  } else if (action == "frequency") {
    co_await generator.set_frequency_hz(required_integer_field(message, "value"));
  } else if (action == "level") {
    co_await generator.set_level_db(number_field(message, "value"));
  } else if (action == "destination") {
    // "AUX3", "L", "R": the handle reads the name and refuses any other.
    auto const destination = string_field(message, "destination");
    co_await generator.set_destination_enabled(destination, truthy_field(message, "value"));
  } else {
    throw ValueError("Controle do gerador inválido");
  }
  co_return std::nullopt;
}

}  // namespace qelvo::service
