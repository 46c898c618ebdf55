// `effect`: an effect processor's algorithm, its two control words or its tap tempo.
#include "console/handles/mixer_effect_processor.hpp"
#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"
#include "service/commands/strip_commands.hpp"

namespace qelvo::service {

BranchResult effect_command(console::ZuvennMixer& mixer, Json const& message) {
  // The handle first: a processor out of range is refused with its range text whatever the action.
  auto const processor = mixer.effect(integer_field(message, "index", 1));
  auto const action = action_of(message);
  if (action == "algorithm") {
    co_await processor.set_algorithm(required_integer_field(message, "value"));
  } else if (action == "parameters") {
    auto const first = required_integer_field(message, "parameter1");
    auto const second = required_integer_field(message, "parameter2");
    co_await processor.set_parameters_raw(first, second);
  } else if (action == "tap") {
    co_await processor.tap_tempo(number_field(message, "value"));
  } else {
    throw ValueError("Controle de efeito inválido");
  }
  co_return std::nullopt;
}

}  // namespace qelvo::service
