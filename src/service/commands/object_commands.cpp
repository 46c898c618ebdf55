// `object_name` and `object_color`: a nameable object, and the object of the strip's linked
// partner when the command path found one.
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

namespace {

// The partner's object, put there by the command path alone.
std::optional<long long> partner_object(Json const& message) {
  auto const found = message.find("_linked_object_index");
  if (found == message.end()) return std::nullopt;
  return integer_value(*found);
}

}  // namespace

BranchResult object_name_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const object = required_integer_field(message, "object_index");
  auto const name = required_string_field(message, "value");
  co_await mixer.set_object_name(object, name);
  // A failing second write leaves the first object renamed.
  if (auto const partner = partner_object(message)) co_await mixer.set_object_name(*partner, name);
  co_return std::nullopt;
}

BranchResult object_color_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const object = required_integer_field(message, "object_index");
  auto const color = required_integer_field(message, "value");
  co_await mixer.set_object_color(object, color);
  if (auto const partner = partner_object(message)) co_await mixer.set_object_color(*partner, color);
  co_return std::nullopt;
}

}  // namespace qelvo::service
