// `control`: one control of a strip, by the name of the action.
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "service/commands/command_fields.hpp"
#include "service/commands/strip_commands.hpp"
#include "service/commands/strip_targets.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// How `value` is read for an action.
enum class ValueKind { number, switch_value, truthiness, integer, hz_or_off };

struct ControlValue {
  double number = 0;
  bool flag = false;
  long long integer = 0;
  std::optional<double> hz;
  bool second = false;  // the linked partner's turn
};

using Operation = std::function<net::awaitable<void>(StripTarget const&, ControlValue const&, std::string const&)>;

struct ControlRow {
  std::string_view action;
  ValueKind kind;
  // The kinds of strip that take it: input, digital, fx_return, aux, master_l/master_r, dca.
  std::array<bool, 6> takes;
  Operation operation;
};

std::size_t column(std::string_view entity) {
  static constexpr std::array<std::string_view, 6> COLUMNS{"input", "digital", "fx_return", "aux", "master", "dca"};
  if (entity == "master_l" || entity == "master_r") entity = "master";
  return static_cast<std::size_t>(std::ranges::find(COLUMNS, entity) - COLUMNS.begin());
}

constexpr std::array<bool, 6> ALL{true, true, true, true, true, true};
constexpr std::array<bool, 6> STRIPS_AND_BUSES{true, true, true, true, true, false};
constexpr std::array<bool, 6> NO_FX_RETURN{true, true, false, true, true, false};
constexpr std::array<bool, 6> INPUT_ONLY{true, false, false, false, false, false};

// Each operation is a generic call that compiles only for the handles that have it; `refusal`
// is its text for a handle without it.
std::vector<ControlRow> const& control_rows() {
  static std::vector<ControlRow> const rows{
      {"fader", ValueKind::number, ALL,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) -> net::awaitable<void> {
         if (value.number > LEVEL_OFF_DB) {
           return apply(target.handle, [db = value.number](auto const& strip) -> decltype(strip.set_fader_db(0.0)) {
             return strip.set_fader_db(db);
           }, refusal);
         }
         // Input channels have an operation of their own for off; the others take no level.
         return std::visit(
             [&](auto const& strip) -> net::awaitable<void> {
               if constexpr (requires { strip.set_fader_off(); }) return strip.set_fader_off();
               else return strip.set_fader_db(std::nullopt);
             },
             target.handle);
       }},
      {"mute", ValueKind::switch_value, STRIPS_AND_BUSES,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_mute(true)) {
           return strip.set_mute(on);
         }, refusal);
       }},
      {"solo", ValueKind::switch_value, {true, true, true, false, true, false},
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_solo(true)) {
           return strip.set_solo(on);
         }, refusal);
       }},
      {"enabled", ValueKind::switch_value, {false, false, false, false, false, true},
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_enabled(true)) {
           return strip.set_enabled(on);
         }, refusal);
       }},
      {"gain", ValueKind::number, INPUT_ONLY,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [db = value.number](auto const& strip) -> decltype(strip.set_gain_db(0.0)) {
           return strip.set_gain_db(db);
         }, refusal);
       }},
      {"pan", ValueKind::number, {true, true, false, false, false, false},
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         // A linked input pair pans as a mirror image.
         double const pan = value.second && target.entity == "input" ? -value.number : value.number;
         return apply(target.handle, [pan](auto const& strip) -> decltype(strip.set_pan(0.0)) {
           return strip.set_pan(pan);
         }, refusal);
       }},
      {"phantom", ValueKind::switch_value, INPUT_ONLY,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_phantom_power(true)) {
           return strip.set_phantom_power(on);
         }, refusal);
       }},
      {"phase", ValueKind::switch_value, NO_FX_RETURN,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_phase_inverted(true)) {
           return strip.set_phase_inverted(on);
         }, refusal);
       }},
      {"delay", ValueKind::number, NO_FX_RETURN,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [ms = value.number](auto const& strip) -> decltype(strip.set_delay_ms(0.0)) {
           return strip.set_delay_ms(ms);
         }, refusal);
       }},
      {"monitor_pre", ValueKind::switch_value, STRIPS_AND_BUSES,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle,
                      [on = value.flag](auto const& strip) -> decltype(strip.set_monitor_pre_fader(true)) {
                        return strip.set_monitor_pre_fader(on);
                      },
                      refusal);
       }},
      {"eq_on", ValueKind::truthiness, NO_FX_RETURN,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_eq_enabled(true)) {
           return strip.set_eq_enabled(on);
         }, refusal);
       }},
      {"geq_on", ValueKind::truthiness, {false, false, false, true, true, false},
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle,
                      [on = value.flag](auto const& strip) -> decltype(strip.set_graphic_eq_enabled(true)) {
                        return strip.set_graphic_eq_enabled(on);
                      },
                      refusal);
       }},
      {"hpf", ValueKind::hz_or_off, STRIPS_AND_BUSES,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [hz = value.hz](auto const& strip) -> decltype(strip.set_high_pass_hz(std::optional<double>())) {
           return strip.set_high_pass_hz(hz);
         }, refusal);
       }},
      {"lpf", ValueKind::hz_or_off, STRIPS_AND_BUSES,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [hz = value.hz](auto const& strip) -> decltype(strip.set_low_pass_hz(std::optional<double>())) {
           return strip.set_low_pass_hz(hz);
         }, refusal);
       }},
      {"hpf_filter_raw", ValueKind::integer, STRIPS_AND_BUSES,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle,
                      [raw = value.integer](auto const& strip) -> decltype(strip.set_high_pass_filter_raw(std::int64_t())) {
                        return strip.set_high_pass_filter_raw(raw);
                      },
                      refusal);
       }},
      {"lpf_filter_raw", ValueKind::integer, STRIPS_AND_BUSES,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle,
                      [raw = value.integer](auto const& strip) -> decltype(strip.set_low_pass_filter_raw(std::int64_t())) {
                        return strip.set_low_pass_filter_raw(raw);
                      },
                      refusal);
       }},
      {"hiz", ValueKind::switch_value, INPUT_ONLY,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_high_impedance(true)) {
           return strip.set_high_impedance(on);
         }, refusal);
       }},
      {"input_record_level", ValueKind::integer, INPUT_ONLY,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle,
                      [level = value.integer](auto const& strip) -> decltype(strip.set_input_record_level(0.0)) {
                        return strip.set_input_record_level(static_cast<double>(level));
                      },
                      refusal);
       }},
      {"rec_return_level", ValueKind::integer, INPUT_ONLY,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle,
                      [level = value.integer](auto const& strip) -> decltype(strip.set_rec_return_level(0.0)) {
                        return strip.set_rec_return_level(static_cast<double>(level));
                      },
                      refusal);
       }},
      {"rec_play", ValueKind::truthiness, INPUT_ONLY,
       [](StripTarget const& target, ControlValue const& value, std::string const& refusal) {
         return apply(target.handle, [on = value.flag](auto const& strip) -> decltype(strip.set_rec_play_source(true)) {
           return strip.set_rec_play_source(on);
         }, refusal);
       }},
  };
  return rows;
}

ControlValue read_value(Json const& message, ValueKind kind) {
  ControlValue value;
  switch (kind) {
    case ValueKind::number: value.number = number_field(message, "value"); break;
    case ValueKind::switch_value: value.flag = switch_field(message, "value"); break;
    case ValueKind::truthiness: value.flag = truthy_field(message, "value"); break;
    case ValueKind::integer: value.integer = required_integer_field(message, "value"); break;
    case ValueKind::hz_or_off: value.hz = number_or_null_field(message, "value"); break;
  }
  return value;
}

}  // namespace

net::awaitable<std::optional<std::string>> control_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const targets = command_targets(mixer, message);
  auto const action = action_of(message);
  auto const& entity = targets.front().entity;
  std::string const refusal = "Controle não suportado para " + text_field(message, "entity") + ": " + action;
  auto const& rows = control_rows();
  auto const row = std::ranges::find(rows, action, &ControlRow::action);
  if (row == rows.end() || !row->takes.at(column(entity))) throw ValueError(refusal);
  auto value = read_value(message, row->kind);
  for (auto const& target : targets) {
    co_await row->operation(target, value, refusal);
    value.second = true;
  }
  co_return std::nullopt;
}

}  // namespace qelvo::service
