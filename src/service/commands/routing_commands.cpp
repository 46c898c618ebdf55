// `patch`, `route` and `routes_reset`: input and output patching and the recorder's routes.
#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

BranchResult patch_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const entity = text_field(message, "entity");
  if (entity != "input" && entity != "output") throw ValueError("Patch inválido");
  auto const logical = required_integer_field(message, "logical");
  auto const hardware = required_integer_field(message, "hardware");
  if (entity == "input") {
    co_await mixer.set_input_patch(logical, hardware);
  } else {
    co_await mixer.set_output_patch(logical, hardware);
  }
  co_return std::nullopt;
}

BranchResult route_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const entity = text_field(message, "entity");
  if (entity != "record_in" && entity != "record_out") throw ValueError("Rota inválida");
  auto const track = integer_field(message, "index", 1);
  auto const source = required_integer_field(message, "value");
  if (entity == "record_in") {
    co_await mixer.set_record_input_route(track, source);
  } else {
    co_await mixer.set_record_output_route(track, source);
  }
  co_return std::nullopt;
}

BranchResult routes_reset_command(console::ZuvennMixer& mixer, Json const&) {
  co_await mixer.reset_record_routes();
  co_return std::nullopt;
}

}  // namespace qelvo::service
