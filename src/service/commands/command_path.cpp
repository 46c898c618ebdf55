/*
 * Carries one front-end command to its branch and turns the outcome into replies. run_command
 * hands execute to the bridge as one urgent operation; execute adds the linked partner to the
 * message, and dispatch finds the branch by type and awaits it. The bridge's link masks change
 * only after the branch has returned normally. A standard exception on the way becomes an error
 * reply, unless the command was cancelled, in which case operation_aborted is thrown.
 */
#include "service/commands/command_path.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "async/timeout.hpp"
#include "errors.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"
#include "service/commands/media_command.hpp"
#include "service/commands/strip_commands.hpp"
#include "service/json/json_values.hpp"

namespace qelvo::service {

namespace {

// Internal keys that execute writes for the branches. It erases both first, so what a branch finds
// under them was put there by execute.
constexpr char const* LINKED_PARTNER = "_linked_partner";
constexpr char const* LINKED_OBJECT_INDEX = "_linked_object_index";

Json partner(std::string const& entity, long long index) {
  Json named;
  named["entity"] = entity;
  named["index"] = index;
  return named;
}

// The linked partner strip of (entity, index) by the link masks, if any.
std::optional<Json> linked_partner(MixerBridge::LinkMasks const& masks, console::MixerModel const& model,
                                   std::string const& entity, long long index) {
  // Inputs pair by channel number, not by position in the list: the odd channel is the left side,
  // the next even one the right. Channels 5 and 6 share mask bit (5 - 1) / 2 = 2. The one-based
  // index is therefore turned into a channel first, and the partner channel back into a position
  // at the end.
  if (entity == "input") {
    auto const channels = model.channel_numbers();
    if (index < 1 || index > static_cast<long long>(channels.size())) return std::nullopt;
    int const channel = channels[static_cast<std::size_t>(index - 1)];
    int const left = channel % 2 == 1 ? channel : channel - 1;
    // A pair that the model itself reports as stereo gets no partner, even when its mask bit is
    // set.
    if (model.starts_stereo_pair(left) || ((masks.input >> ((left - 1) / 2)) & 1U) == 0) return std::nullopt;
    int const other = channel == left ? left + 1 : left;
    // The model's list may lack the other channel; the strip then has no partner.
    auto const strip = std::ranges::find(channels, other);
    if (strip == channels.end()) return std::nullopt;
    return partner("input", strip - channels.begin() + 1);
  }
  if (entity == "aux") {
    // The range check also protects the shift below from a negative or oversized count. Auxes pair
    // directly by index: 3 and 4 share bit 1, and 3 yields 4.
    if (index < 1 || index > model.auxiliary_count) return std::nullopt;
    if (((masks.aux >> ((index - 1) / 2)) & 1U) == 0) return std::nullopt;
    return partner("aux", index % 2 == 1 ? index + 1 : index - 1);
  }
  if ((entity == "master_l" || entity == "master_r") && masks.master) {
    return partner(entity == "master_l" ? "master_r" : "master_l", 1);
  }
  return std::nullopt;
}

// The object index (names, colours) of a partner strip.
std::optional<int> partner_object_index(console::MixerModel const& model, Json const& linked) {
  // The subscript for inputs is unchecked. It relies on `linked` coming from linked_partner, which
  // took the index from a position in the same channel list. An input's object index is its
  // channel number less one, so channel 6 gives 5.
  auto const entity = linked["entity"].get<std::string>();
  auto const index = linked["index"].get<long long>();
  if (entity == "input") return model.channel_numbers()[static_cast<std::size_t>(index - 1)] - 1;
  auto const objects = model.object_indices();
  if (entity == "aux") return objects.aux.at(static_cast<std::size_t>(index - 1));
  if (entity == "master_l") return objects.masters.at(0);
  if (entity == "master_r") return objects.masters.at(1);
  return std::nullopt;
}

// Applies a link command to the masks the bridge holds; other types leave them alone. Call it only
// after the command succeeded, or the masks would record a link that was refused.
void update_link_masks(MixerBridge& bridge, console::ZuvennMixer& mixer, Json const& message) {
  auto const type = text_field(message, "type");
  bool const on = truthy_field(message, "value");
  auto const set_bit = [on](std::uint32_t& mask, long long bit) {
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such bits are
    // ignored.
    if (bit < 0 || bit > 31) return;
    if (on) mask |= 1U << bit;
    else mask &= ~(1U << bit);
  };
  if (type == "input_link") {
    int const channel = mixer.channel_number(integer_field(message, "index", 1));
    // Either side may name the pair: channels 7 and 8 both give left 7 and bit 3, the bit that
    // linked_partner tests.
    int const left = channel % 2 == 1 ? channel : channel - 1;
    set_bit(bridge.input_links, (left - 1) / 2);
  } else if (type == "aux_link") {
    set_bit(bridge.aux_links, (integer_field(message, "index", 1) - 1) / 2);
  } else if (type == "master_link") {
    bridge.master_link = on;
  }
}

}  // namespace

CommandTable& command_table() {
  // Filled on the first call; C++ makes this initialisation thread-safe. Callers share the one
  // table by reference.
  static CommandTable table = [] {
    CommandTable branches;
    add_strip_commands(branches);
    add_console_commands(branches);
    add_media_command(branches);
    return branches;
  }();
  return table;
}

// The coroutine owns its copy of the message, which the branch borrows across suspensions. `mixer`
// and `table` are references and must outlive the call.
net::awaitable<std::string> dispatch(console::ZuvennMixer& mixer, Json message, CommandTable const& table) {
  auto const type = text_field(message, "type");
  // Read for every type: a message whose index is not an integer is refused whatever it asks.
  integer_field(message, "index", 1);
  auto const branch = table.find(type);
  if (branch == table.end()) throw ValueError("Comando desconhecido: " + type);
  std::optional<std::string> result;
  try {
    result = co_await branch->second(mixer, message);
  } catch (nlohmann::json::exception const& error) {
    // A field of the wrong JSON type is bad front-end input, not a console fault.
    throw ValueError(error.what());
  }
  co_return result.value_or(COMMAND_APPLIED);
}

net::awaitable<std::string> execute(MixerBridge& bridge, console::ZuvennMixer& mixer, Json message,
                                    CommandTable const& table) {
  // Without this, a partner named by the front-end would reach the branch whenever no link is set.
  message.erase(LINKED_PARTNER);
  message.erase(LINKED_OBJECT_INDEX);
  auto const entity = text_field(message, "entity");
  auto const index = integer_field(message, "index", 1);
  auto const& model = mixer.model();
  if (auto linked = linked_partner(bridge.link_masks(mixer), model, entity, index)) {
    auto const type = text_field(message, "type");
    if (type == "object_name" || type == "object_color") {
      if (auto const object = partner_object_index(model, *linked)) message[LINKED_OBJECT_INDEX] = *object;
    }
    // Moved last, because partner_object_index above still reads `linked`.
    message[LINKED_PARTNER] = std::move(*linked);
  }
  // A refusal or console fault throws past the next line and leaves the masks as they were.
  // dispatch works on a copy, so `message` is still whole for the update.
  auto result = co_await dispatch(mixer, message, table);
  update_link_masks(bridge, mixer, message);
  co_return result;
}

Json ack_message(std::string const& result, std::int64_t revision, Json const& command) {
  Json reply;
  reply["type"] = "ack";
  reply["message"] = result;
  reply["control_revision"] = revision;
  if (auto const id = command.find("request_id"); id != command.end() && truthy(*id)) reply["request_id"] = *id;
  return reply;
}

Json error_message(std::string const& scope, std::string const& text, Json const& command) {
  Json reply;
  reply["type"] = "error";
  reply["scope"] = scope;
  reply["message"] = text;
  if (auto const id = command.find("request_id"); id != command.end() && truthy(*id)) reply["request_id"] = *id;
  return reply;
}

net::awaitable<CommandOutcome> run_command(MixerBridge& bridge, Json message, std::int64_t revision) {
  CommandOutcome outcome;
  try {
    // The message is copied, not moved, because the replies below still read request_id from it.
    // The lambda is a plain function that passes the message on by value, so the coroutine of
    // execute does not depend on the lambda's captures.
    MixerBridge::Operation<std::string> step = [&bridge, message](console::ZuvennMixer& mixer) {
      return execute(bridge, mixer, message);
    };
    // Ahead of every read that waits, and between the exchanges of one under way.
    auto const result = co_await bridge.invoke(std::move(step), MixerBridge::Rank::urgent);
    outcome.reply = ack_message(result, revision, message);
    if (!truthy_field(message, "live")) outcome.broadcast = Json{{"type", "refresh_hint"}};
    co_return outcome;
  } catch (std::exception const& error) {
    // co_await is not allowed inside a handler, so the text is kept here and the cancellation test
    // follows outside.
    outcome.failure = error.what();
  }
  // A cancelled command (the service stopping) is not the console's fault.
  if (co_await cancelled()) throw boost::system::system_error(net::error::operation_aborted);
  outcome.reply = error_message("command", *outcome.failure, message);
  co_return outcome;
}

}  // namespace qelvo::service
