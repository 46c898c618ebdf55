// `control`: one control of a strip, by the name of the action.
#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "service/commands/command_fields.hpp"
#include "service/commands/strip_commands.hpp"
#include "service/commands/strip_targets.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// How `value` is read for an action.
enum class ValueKind { number, switch_value, truthiness, integer, hz_or_off };

// One value read from a message, held in the member that its ValueKind calls for while the others
// keep their defaults. `flag` serves both switch_value and truthiness; an empty `hz` means the
// filter is off.
struct ControlValue {
  double number = 0;
  bool flag = false;
  long long integer = 0;
  std::optional<double> hz;
  bool second = false;  // the linked partner's turn
};

// The strips that take an action are the handles that have its operation.
struct ControlRow {
  // A view of a string literal in control_rows. A row built from a temporary string would be left
  // dangling.
  std::string_view action;
  // Selects the reader in read_value, and with it which values are refused.
  ValueKind kind;
  StripOperation<ControlValue> operation;
};

// `make` takes a ControlValue and returns the generic lambda that acts on a strip handle.
template <class Make>
ControlRow row(std::string_view action, ValueKind kind, Make make) {
  return {action, kind, strip_operation<ControlValue>(make)};
}

// Removes const and reference first, since the pan row passes decltype(s), a const reference that
// would never equal the plain type.
template <class Strip>
constexpr bool is_input_channel = std::is_same_v<std::remove_cvref_t<Strip>, console::MixerChannel>;

// Built once, on first use. Each inner lambda names its setter in the trailing return type, so it
// is not callable on a handle type that lacks the setter. A new row needs the same form: with a
// deduced return type, the missing setter would be a compile error in the body. The inner lambdas
// copy what they need out of `v`, so they do not depend on it afterwards.
std::vector<ControlRow> const& control_rows() {
  static std::vector<ControlRow> const rows{
      row("fader", ValueKind::number,
          [](ControlValue const& v) {
            // The return type is that of set_fader_db for every path, so the result of
            // set_fader_off must convert to it.
            return [db = v.number](auto const& s) -> decltype(s.set_fader_db(0.0)) {
              // A level at or below LEVEL_OFF_DB means off and is not sent as a number.
              if (db > LEVEL_OFF_DB) return s.set_fader_db(db);
              // Input channels have an operation of their own for off; the others take no level.
              if constexpr (requires { s.set_fader_off(); }) return s.set_fader_off();
              else return s.set_fader_db(std::nullopt);
            };
          }),
      row("mute", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_mute(true)) { return s.set_mute(on); };
          }),
      row("solo", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_solo(true)) { return s.set_solo(on); };
          }),
      row("enabled", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_enabled(true)) { return s.set_enabled(on); };
          }),
      row("gain", ValueKind::number,
          [](ControlValue const& v) {
            return [db = v.number](auto const& s) -> decltype(s.set_gain_db(0.0)) { return s.set_gain_db(db); };
          }),
      row("pan", ValueKind::number,
          [](ControlValue const& v) {
            // `second` is false for the first target and true for what follows. On a linked input
            // pair a value of 20 sets 20 on the first strip and -20 on its partner; other kinds of
            // strip get 20 on both.
            return [pan = v.number, second = v.second](auto const& s) -> decltype(s.set_pan(0.0)) {
              // A linked input pair pans as a mirror image.
              return s.set_pan(second && is_input_channel<decltype(s)> ? -pan : pan);
            };
          }),
      row("phantom", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_phantom_power(true)) {
              return s.set_phantom_power(on);
            };
          }),
      row("phase", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_phase_inverted(true)) {
              return s.set_phase_inverted(on);
            };
          }),
      row("delay", ValueKind::number,
          [](ControlValue const& v) {
            return [ms = v.number](auto const& s) -> decltype(s.set_delay_ms(0.0)) { return s.set_delay_ms(ms); };
          }),
      row("monitor_pre", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_monitor_pre_fader(true)) {
              return s.set_monitor_pre_fader(on);
            };
          }),
      row("eq_on", ValueKind::truthiness,
          [](ControlValue const& v) {
            // Read by truthiness, so a message without a value switches the equaliser off, where
            // mute would refuse it.
            return [on = v.flag](auto const& s) -> decltype(s.set_eq_enabled(true)) { return s.set_eq_enabled(on); };
          }),
      row("geq_on", ValueKind::truthiness,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_graphic_eq_enabled(true)) {
              return s.set_graphic_eq_enabled(on);
            };
          }),
      row("hpf", ValueKind::hz_or_off,
          [](ControlValue const& v) {
            // A null in the message arrives as an empty optional and is passed on as such; a
            // missing value has already been refused by read_value.
            return [hz = v.hz](auto const& s) -> decltype(s.set_high_pass_hz(std::optional<double>())) {
              return s.set_high_pass_hz(hz);
            };
          }),
      row("lpf", ValueKind::hz_or_off,
          [](ControlValue const& v) {
            return [hz = v.hz](auto const& s) -> decltype(s.set_low_pass_hz(std::optional<double>())) {
              return s.set_low_pass_hz(hz);
            };
          }),
      row("hpf_filter_raw", ValueKind::integer,
          [](ControlValue const& v) {
            // Passed on as the integer received, with no conversion from Hz. A value such as 2.5
            // is refused before it gets here.
            return [raw = v.integer](auto const& s) -> decltype(s.set_high_pass_filter_raw(std::int64_t())) {
              return s.set_high_pass_filter_raw(raw);
            };
          }),
      row("lpf_filter_raw", ValueKind::integer,
          [](ControlValue const& v) {
            return [raw = v.integer](auto const& s) -> decltype(s.set_low_pass_filter_raw(std::int64_t())) {
              return s.set_low_pass_filter_raw(raw);
            };
          }),
      row("hiz", ValueKind::switch_value,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_high_impedance(true)) {
              return s.set_high_impedance(on);
            };
          }),
      row("input_record_level", ValueKind::integer,
          [](ControlValue const& v) {
            // The setter takes a double, yet the message must carry a whole number: 3.0 passes and
            // 2.5 is refused.
            return [level = v.integer](auto const& s) -> decltype(s.set_input_record_level(0.0)) {
              return s.set_input_record_level(static_cast<double>(level));
            };
          }),
      row("rec_return_level", ValueKind::integer,
          [](ControlValue const& v) {
            // Follows the same whole-number rule as input_record_level.
            return [level = v.integer](auto const& s) -> decltype(s.set_rec_return_level(0.0)) {
              return s.set_rec_return_level(static_cast<double>(level));
            };
          }),
      row("rec_play", ValueKind::truthiness,
          [](ControlValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_rec_play_source(true)) {
              return s.set_rec_play_source(on);
            };
          }),
  };
  return rows;
}

// Truthiness alone accepts an absent value; the other kinds throw. Null is refused for number,
// switch_value and integer, and means off for hz_or_off. There is no default case, so a new kind
// without a case here would return the untouched defaults.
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

// The action, its support and the value are all checked before the first setter runs, so a message
// refused by these checks changes no strip.
net::awaitable<std::optional<std::string>> control_command(console::ZuvennMixer& mixer, Json const& message) {
  // The strip named by the message comes first and a linked partner after it. front() below needs
  // at least one target.
  auto const targets = command_targets(mixer, message);
  auto const action = action_of(message);
  // Built ahead of the lookup because both the check below and each run take it. Entity aux with
  // action gain reads "Controle não suportado para aux: gain".
  std::string const refusal = "Controle não suportado para " + text_field(message, "entity") + ": " + action;
  auto const& rows = control_rows();
  auto const row = std::ranges::find(rows, action, &ControlRow::action);
  // The end test must come first, as the second half dereferences `row`. Support is asked of the
  // first target only.
  if (row == rows.end() || !row->operation.supported(targets.front().handle)) throw ValueError(refusal);
  auto value = read_value(message, row->kind);
  for (auto const& target : targets) {
    // Targets are set one after another. An exception on the first ends the loop before the
    // partner is touched; one on the partner leaves the first strip already set.
    co_await row->operation.run(target.handle, value, refusal);
    // Set after the first run, so that only the partner's pan is mirrored.
    value.second = true;
  }
  // No text of its own, so dispatch answers with COMMAND_APPLIED.
  co_return std::nullopt;
}

}  // namespace qelvo::service
