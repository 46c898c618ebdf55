// `send` and `send_pre`: the level and the pre-fader flag of a send from a strip to a bus.
#include <optional>
#include <string>
#include <variant>

#include "service/commands/command_fields.hpp"
#include "service/commands/strip_commands.hpp"
#include "service/commands/strip_targets.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// A send destination: an aux bus or FX processor by number, or a main side ("L", "R").
struct AuxBus {
  long long number;
};
struct FxBus {
  long long number;
};
struct MainSide {
  std::string side;
};
using SendBus = std::variant<AuxBus, FxBus, MainSide>;

std::optional<SendBus> parse_bus(std::string const& bus) {
  if (bus.starts_with("AUX")) {
    if (auto const number = bus_number(bus, "AUX")) return AuxBus{*number};
    return std::nullopt;
  }
  if (bus.starts_with("FX")) {
    if (auto const number = bus_number(bus, "FX")) return FxBus{*number};
    return std::nullopt;
  }
  if (bus == "L" || bus == "R") return MainSide{bus};
  return std::nullopt;
}

std::string bus_text(Json const& message) {
  required_field(message, "bus");
  return upper_case(text_field(message, "bus"));
}

net::awaitable<void> set_send(StripTarget const& target, SendBus bus, std::optional<double> level) {
  std::string const refusal = "Envio não suportado para " + target.entity;
  if (auto const* aux = std::get_if<AuxBus>(&bus)) {
    co_await apply(target.handle,
                   [n = aux->number, level](auto const& strip) -> decltype(strip.set_aux_send_db(1, std::optional<double>())) {
                     return strip.set_aux_send_db(n, level);
                   },
                   refusal);
  } else if (auto const* fx = std::get_if<FxBus>(&bus)) {
    co_await apply(target.handle,
                   [n = fx->number, level](auto const& strip) -> decltype(strip.set_fx_send_db(1, std::optional<double>())) {
                     return strip.set_fx_send_db(n, level);
                   },
                   refusal);
  } else {
    co_await apply(target.handle,
                   [&side = std::get<MainSide>(bus).side, level](auto const& strip)
                       -> decltype(strip.set_main_send_db(std::string(), std::optional<double>())) { return strip.set_main_send_db(side, level); },
                   refusal);
  }
}

// Whether the handle has the pre-fader operation for this kind of bus.
bool has_pre_fader(StripHandle const& handle, SendBus const& bus) {
  return std::visit(
      [&](auto const& strip) {
        if (std::holds_alternative<AuxBus>(bus)) return requires { strip.set_aux_send_pre_fader(1, true); };
        if (std::holds_alternative<FxBus>(bus)) return requires { strip.set_fx_send_pre_fader(1, true); };
        return requires { strip.set_main_send_pre_fader(std::string(), true); };
      },
      handle);
}

net::awaitable<void> set_pre_fader(StripTarget const& target, SendBus bus, bool pre_fader) {
  co_await std::visit(
      [&](auto const& strip) -> net::awaitable<void> {
        if (auto const* aux = std::get_if<AuxBus>(&bus)) {
          if constexpr (requires { strip.set_aux_send_pre_fader(1, true); }) {
            return strip.set_aux_send_pre_fader(aux->number, pre_fader);
          }
        } else if (auto const* fx = std::get_if<FxBus>(&bus)) {
          if constexpr (requires { strip.set_fx_send_pre_fader(1, true); }) {
            return strip.set_fx_send_pre_fader(fx->number, pre_fader);
          }
        } else {
          if constexpr (requires { strip.set_main_send_pre_fader(std::string(), true); }) {
            return strip.set_main_send_pre_fader(std::get<MainSide>(bus).side, pre_fader);
          }
        }
        throw ValueError("PRE/PÓS não suportado para esta fonte");
      },
      target.handle);
}

}  // namespace

net::awaitable<std::optional<std::string>> send_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const targets = command_targets(mixer, message);
  auto const bus_name = bus_text(message);
  double const db = number_field(message, "value");
  std::optional<double> const level = db <= LEVEL_OFF_DB ? std::nullopt : std::optional<double>(db);
  auto const bus = parse_bus(bus_name);
  if (!bus) throw ValueError("Destino de envio inválido");
  for (auto const& target : targets) co_await set_send(target, *bus, level);
  co_return std::nullopt;
}

net::awaitable<std::optional<std::string>> send_pre_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const targets = command_targets(mixer, message);
  auto const bus_name = upper_case(text_field(message, "bus"));
  std::optional<SendBus> bus;
  if (message.contains("auxiliary") || bus_name.starts_with("AUX")) {
    std::optional<long long> number;
    if (truthy_field(message, "auxiliary")) number = integer_field(message, "auxiliary", 0);
    else number = bus_number(bus_name, "AUX");
    if (number) bus = AuxBus{*number};
  } else if (bus_name.starts_with("FX")) {
    if (auto const number = bus_number(bus_name, "FX")) bus = FxBus{*number};
  } else if (bus_name == "L" || bus_name == "R") {
    bus = MainSide{bus_name};
  }
  if (!bus) throw ValueError("Destino PRE/PÓS inválido");
  if (!has_pre_fader(targets.front().handle, *bus)) throw ValueError("PRE/PÓS não suportado para esta fonte");
  bool const pre_fader = truthy_field(message, "value");
  for (auto const& target : targets) co_await set_pre_fader(target, *bus, pre_fader);
  co_return std::nullopt;
}

}  // namespace qelvo::service
