// `members` and `group_active`: who belongs to a DCA, mute group or phantom group, and whether
// a mute or phantom group is switched on.
#include <vector>

#include "console/handles/mixer_dca.hpp"
#include "console/handles/mixer_mute_group.hpp"
#include "console/handles/mixer_phantom_group.hpp"
#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// Copies element by element because long long and std::int64_t may be different types, and then a
// vector of one does not convert to a vector of the other.
std::vector<std::int64_t> members_of(Json const& message, std::string_view name) {
  auto const numbers = integer_list_field(message, name);
  return {numbers.begin(), numbers.end()};
}

[[noreturn]] void invalid_group() { throw ValueError("Grupo inválido"); }

}  // namespace

// Reads the member lists the entity takes and hands them over in a single call on the group's
// handle, so the message describes the whole membership rather than one change to it.
BranchResult members_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const entity = text_field(message, "entity");
  // Tested first, so that the final else further down can only mean a mute group.
  if (entity != "dca" && entity != "mute_group" && entity != "phantom_group") invalid_group();
  auto const index = integer_field(message, "index", 1);
  auto inputs = members_of(message, "inputs");
  // A phantom group takes inputs alone. It returns here, so the digi, effects and auxiliaries
  // fields are not even read for it.
  if (entity == "phantom_group") {
    co_await mixer.phantom_group(index).set_input_members(std::move(inputs));
    co_return std::nullopt;
  }
  bool const digi = truthy_field(message, "digi");
  auto effects = members_of(message, "effects");
  auto auxiliaries = members_of(message, "auxiliaries");
  if (entity == "dca") {
    // A DCA has no main members: the main flags are not its to take.
    co_await mixer.dca(index).set_members(std::move(inputs), digi, std::move(effects), std::move(auxiliaries));
  } else {
    co_await mixer.mute_group(index).set_members(std::move(inputs), digi, std::move(effects), std::move(auxiliaries),
                                                 truthy_field(message, "main_left"),
                                                 truthy_field(message, "main_right"));
  }
  co_return std::nullopt;
}

// Switches a group on or off without touching its members. Index and value are read before the
// entity is judged, so a field that cannot be read is reported ahead of an unknown group.
BranchResult group_active_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const entity = text_field(message, "entity");
  auto const index = integer_field(message, "index", 1);
  bool const active = truthy_field(message, "value");
  if (entity == "mute_group") {
    co_await mixer.mute_group(index).set_active(active);
  } else if (entity == "phantom_group") {
    co_await mixer.phantom_group(index).set_active(active);
  } else {
    // A dca also ends here: members_command accepts it, but it has no active state to set in this
    // command.
    invalid_group();
  }
  co_return std::nullopt;
}

}  // namespace qelvo::service
