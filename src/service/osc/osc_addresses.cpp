#include "service/osc/osc_addresses.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace qelvo::service {
namespace {

// The strip kinds an address can name.
enum Strip : unsigned { INPUT = 1, DIGITAL = 2, FX_RETURN = 4, AUX = 8, MAIN = 16, DCA = 32 };
constexpr unsigned ALL_STRIPS = INPUT | DIGITAL | FX_RETURN | AUX | MAIN | DCA;

struct StripObject {
  Strip kind;
  char const* entity;
  int index;                 // the command's index (1 for the digital input and the mains)
  std::string state;         // pointer of its object in the state document
  long object_index;         // for its name
};

// One control of a strip: `name` after the strip's prefix, with {} standing for a send's number.
struct StripLeaf {
  std::string_view name;
  unsigned strips;
  OscValueKind kind;
  bool live;
  char const* type;    // command type
  char const* action;  // `action` of a control, or the bus prefix of a send ("AUX", "FX")
  char const* state;   // key in the strip's object, {} for the send's 0-based number
};

constexpr std::array STRIP_LEAVES{
    StripLeaf{"fader", ALL_STRIPS, OscValueKind::level, true, "control", "fader", "fader"},
    StripLeaf{"mute", ALL_STRIPS & ~DCA, OscValueKind::boolean, false, "control", "mute", "mute"},
    StripLeaf{"solo", INPUT | DIGITAL | FX_RETURN | MAIN, OscValueKind::boolean, false, "control", "solo", "solo"},
    StripLeaf{"pan", INPUT | DIGITAL, OscValueKind::number, true, "control", "pan", "pan"},
    StripLeaf{"on", DCA, OscValueKind::boolean, false, "control", "enabled", "enabled"},
    StripLeaf{"name", ALL_STRIPS, OscValueKind::text, false, "object_name", "", ""},
    StripLeaf{"aux/{}/level", INPUT | DIGITAL | FX_RETURN, OscValueKind::level, true, "send", "AUX", "aux/{}"},
    StripLeaf{"aux/{}/pre", INPUT | DIGITAL | FX_RETURN, OscValueKind::boolean, false, "send_pre", "AUX", "aux_pre/{}"},
    StripLeaf{"fx/{}/level", INPUT | DIGITAL, OscValueKind::level, true, "send", "FX", "fx/{}"},
    StripLeaf{"fx/{}/pre", INPUT | DIGITAL, OscValueKind::boolean, false, "send_pre", "FX", "fx_pre/{}"},
};

struct MediaAction {
  std::string_view name;
  char const* action;
};
constexpr std::array MEDIA_ACTIONS{
    MediaAction{"play", "player_play"},   MediaAction{"pause", "player_pause"},
    MediaAction{"play_pause", "play_pause"}, MediaAction{"next", "next"},
    MediaAction{"previous", "previous"},  MediaAction{"record", "record_toggle"},
    MediaAction{"repeat_one", "repeat_one"},
};

// A decimal number from 1 to `limit` with no sign, blank or leading zero.
std::optional<int> number_in(std::string_view text, int limit) {
  if (text.empty() || text.front() == '0' || text.size() > 3) return std::nullopt;
  int value = 0;
  auto const [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < 1 || value > limit) return std::nullopt;
  return value;
}

// Splits off the first segment of `rest` (which starts after a '/').
std::string_view take_segment(std::string_view& rest) {
  auto const slash = rest.find('/');
  auto const segment = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return segment;
}

std::optional<StripObject> strip_object(std::string_view& rest, console::MixerModel const& model) {
  auto const indices = model.object_indices();
  auto const kind = take_segment(rest);
  if (kind == "digital") return StripObject{DIGITAL, "digital", 1, "/digital", indices.digital.at(0)};
  if (kind == "main") {
    auto const side = take_segment(rest);
    if (side == "l") return StripObject{MAIN, "master_l", 1, "/masters/0", indices.masters.at(0)};
    if (side == "r") return StripObject{MAIN, "master_r", 1, "/masters/1", indices.masters.at(1)};
    return std::nullopt;
  }
  auto const numbered = [&](Strip strip, char const* entity, char const* state, int count,
                            std::vector<int> const& objects) -> std::optional<StripObject> {
    auto const n = number_in(take_segment(rest), count);
    if (!n) return std::nullopt;
    auto const at = static_cast<std::size_t>(*n - 1);
    long const object = strip == INPUT ? model.channel_numbers().at(at) - 1 : objects.at(at);
    return StripObject{strip, entity, *n, fmt::format("{}/{}", state, *n - 1), object};
  };
  if (kind == "ch") return numbered(INPUT, "input", "/inputs", model.strip_count(), {});
  if (kind == "fxr") return numbered(FX_RETURN, "fx_return", "/fx_returns", model.effect_count, indices.fx);
  if (kind == "aux") return numbered(AUX, "aux", "/auxiliaries", model.auxiliary_count, indices.aux);
  if (kind == "dca") return numbered(DCA, "dca", "/dcas", model.dca_count, indices.dca);
  return std::nullopt;
}

std::optional<OscRoute> strip_route(std::string_view rest, console::MixerModel const& model) {
  auto const object = strip_object(rest, model);
  if (!object) return std::nullopt;
  for (auto const& leaf : STRIP_LEAVES) {
    if (!(leaf.strips & object->kind)) continue;
    auto const placeholder = leaf.name.find("{}");
    std::optional<int> send;
    if (placeholder == std::string_view::npos) {
      if (rest != leaf.name) continue;
    } else {
      auto const before = leaf.name.substr(0, placeholder);
      auto const after = leaf.name.substr(placeholder + 2);
      if (!rest.starts_with(before) || !rest.ends_with(after) || rest.size() < before.size() + after.size()) continue;
      auto const count = std::string_view(leaf.action) == "AUX" ? model.auxiliary_count : model.effect_count;
      send = number_in(rest.substr(before.size(), rest.size() - before.size() - after.size()), count);
      if (!send) return std::nullopt;
    }
    OscRoute route{Json::object(), leaf.kind, {}, leaf.live};
    auto& command = route.command;
    command["type"] = leaf.type;
    command["entity"] = object->entity;
    command["index"] = object->index;
    if (std::string_view(leaf.type) == "control") command["action"] = leaf.action;
    if (send) command["bus"] = fmt::format("{}{}", leaf.action, *send);
    if (std::string_view(leaf.type) == "object_name") command["object_index"] = object->object_index;
    if (*leaf.state) {
      std::string key(leaf.state);
      if (auto const at = key.find("{}"); at != std::string::npos) key.replace(at, 2, std::to_string(*send - 1));
      route.state_pointer = object->state + "/" + key;
    }
    return route;
  }
  return std::nullopt;
}

}  // namespace

std::optional<OscRoute> resolve_osc_address(std::string_view address, console::MixerModel const& model) {
  if (!address.starts_with('/')) return std::nullopt;
  auto rest = address.substr(1);
  if (rest.starts_with("mutegroup/")) {
    rest.remove_prefix(10);
    auto const n = number_in(rest, model.mute_group_count);
    if (!n) return std::nullopt;
    return OscRoute{Json{{"type", "group_active"}, {"entity", "mute_group"}, {"index", *n}}, OscValueKind::boolean,
                    fmt::format("/mute_groups/{}/active", *n - 1)};
  }
  if (rest == "scene/recall") {
    return OscRoute{Json{{"type", "scene"}, {"action", "call"}}, OscValueKind::integer, "/active_scene", false, "index"};
  }
  if (rest.starts_with("media/")) {
    rest.remove_prefix(6);
    for (auto const& media : MEDIA_ACTIONS) {
      if (rest == media.name) return OscRoute{Json{{"type", "media"}, {"action", media.action}}, OscValueKind::trigger, {}};
    }
    return std::nullopt;
  }
  return strip_route(rest, model);
}

std::vector<std::string> readable_osc_addresses(console::MixerModel const& model) {
  std::vector<std::string> prefixes;
  for (int n = 1; n <= model.strip_count(); ++n) prefixes.push_back(fmt::format("/ch/{}", n));
  prefixes.push_back("/digital");
  for (int n = 1; n <= model.effect_count; ++n) prefixes.push_back(fmt::format("/fxr/{}", n));
  for (int n = 1; n <= model.auxiliary_count; ++n) prefixes.push_back(fmt::format("/aux/{}", n));
  prefixes.push_back("/main/l");
  prefixes.push_back("/main/r");
  for (int n = 1; n <= model.dca_count; ++n) prefixes.push_back(fmt::format("/dca/{}", n));

  std::vector<std::string> addresses;
  auto const add = [&](std::string address) {
    auto const route = resolve_osc_address(address, model);
    if (route && !route->state_pointer.empty()) addresses.push_back(std::move(address));
  };
  for (auto const& prefix : prefixes) {
    for (auto const& leaf : STRIP_LEAVES) {
      std::string const name(leaf.name);
      auto const placeholder = name.find("{}");
      if (placeholder == std::string::npos) {
        add(prefix + "/" + name);
        continue;
      }
      auto const count = std::string_view(leaf.action) == "AUX" ? model.auxiliary_count : model.effect_count;
      for (int send = 1; send <= count; ++send) {
        add(prefix + "/" + name.substr(0, placeholder) + std::to_string(send) + name.substr(placeholder + 2));
      }
    }
  }
  for (int n = 1; n <= model.mute_group_count; ++n) add(fmt::format("/mutegroup/{}", n));
  add("/scene/recall");
  return addresses;
}

std::optional<OscArgument> osc_state_value(OscRoute const& route, Json const& document) {
  if (route.state_pointer.empty()) return std::nullopt;
  Json::json_pointer const pointer(route.state_pointer);
  if (!document.contains(pointer)) return std::nullopt;
  auto const& value = document.at(pointer);
  switch (route.kind) {
    case OscValueKind::level:
    case OscValueKind::number:
      if (value.is_number()) return static_cast<float>(value.get<double>());
      return std::nullopt;
    case OscValueKind::boolean:
      if (value.is_boolean()) return std::int32_t{value.get<bool>() ? 1 : 0};
      if (value.is_number()) return std::int32_t{value.get<double>() != 0 ? 1 : 0};
      return std::nullopt;
    case OscValueKind::integer:
      if (value.is_number_integer()) return static_cast<std::int32_t>(value.get<std::int64_t>());
      return std::nullopt;
    case OscValueKind::text:
    case OscValueKind::trigger:
      return std::nullopt;
  }
  return std::nullopt;
}

OscCommand osc_command(OscRoute const& route, std::string_view address, std::vector<OscArgument> const& arguments) {
  auto command = route.command;
  auto const refuse = [&](char const* expected) {
    return OscCommand{std::nullopt, fmt::format("Argumento inválido para {}: esperado {}", address, expected)};
  };
  if (route.kind == OscValueKind::trigger) {
    if (!arguments.empty()) {
      auto const pressed = osc_number(arguments.front());
      if (!pressed && !std::holds_alternative<OscImpulse>(arguments.front())) return refuse("nenhum ou um número");
      if (pressed && *pressed == 0) return {};
    }
    return {std::move(command), std::nullopt};
  }
  if (arguments.empty()) return refuse("um valor");
  auto const& argument = arguments.front();
  switch (route.kind) {
    case OscValueKind::text:
      if (auto const* text = std::get_if<std::string>(&argument)) {
        command[route.value_field] = *text;
        break;
      }
      return refuse("um texto");
    case OscValueKind::boolean: {
      auto const number = osc_number(argument);
      if (!number) return refuse("0 ou 1");
      command[route.value_field] = *number != 0;
      break;
    }
    case OscValueKind::integer: {
      auto const number = osc_number(argument);
      if (!number || *number != std::floor(*number) || std::fabs(*number) > 1e6) return refuse("um número inteiro");
      command[route.value_field] = static_cast<int>(*number);
      break;
    }
    case OscValueKind::level:
    case OscValueKind::number: {
      auto const number = osc_number(argument);
      if (!number || std::holds_alternative<bool>(argument)) return refuse("um número");
      // Floats from OSC carry noise below a tenth (0.1f is 0.100000001): round it off as the
      // console's own steps would.
      command[route.value_field] = std::round(*number * 1e4) / 1e4;
      break;
    }
    case OscValueKind::trigger:
      break;
  }
  if (route.live) command["live"] = true;
  return {std::move(command), std::nullopt};
}

}  // namespace qelvo::service
