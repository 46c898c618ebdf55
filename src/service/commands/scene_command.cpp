// `scene`: recalling, saving and renaming the console's scenes.
#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"
#include "service/commands/strip_commands.hpp"

namespace qelvo::service {

BranchResult scene_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const action = action_of(message);
  auto const scene = integer_field(message, "index", 1);
  if (action == "call") {
    // The client marks its state out of sync, so the state loop's next pass reads it all again.
    co_await mixer.call_scene(scene);
  } else if (action == "save") {
    co_await mixer.save_scene(scene);
  } else if (action == "rename") {
    co_await mixer.rename_scene(scene, required_string_field(message, "value"));
  } else {
    throw ValueError("Ação de cena inválida");
  }
  co_return std::nullopt;
}

}  // namespace qelvo::service
