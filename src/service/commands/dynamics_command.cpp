// `dynamics`: one control of a strip's gate or compressor.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "service/commands/command_fields.hpp"
#include "service/commands/strip_commands.hpp"
#include "service/commands/strip_targets.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// The gate's decay multipliers; a value between two goes to the nearer, a tie to the smaller.
double snap_decay(double value) {
  // The steps must stay in ascending order, since the tie rule depends on the smaller one being
  // met first.
  static constexpr std::array<double, 5> STEPS{2, 4, 8, 16, 32};
  double best = STEPS.front();
  for (double const step : STEPS) {
    // The strict comparison keeps the earlier step on a tie. For 6, step 4 replaces 2 (distance 2
    // against 4), then 8 is also 2 away and does not replace it, so the result is 4. Values
    // outside the steps land on the ends: 1 gives 2 and 100 gives 32.
    if (std::fabs(value - step) < std::fabs(value - best)) best = step;
  }
  return best;
}

// One type for both kinds of control, so that all rows can share one operation type.
// dynamics_command fills the member that the row's is_switch picks; the other keeps its default.
struct DynamicsValue {
  bool flag = false;
  double number = 0;
};

// The strips that take a section's action are the handles that have its operation.
struct DynamicsRow {
  std::string_view section;
  std::string_view action;
  // Decides how the message's value is read: true takes it as a switch into flag, false as a
  // number into number. It must agree with the member that the row's lambda uses.
  bool is_switch;
  StripOperation<DynamicsValue> operation;
};

// A template because each lambda has a type of its own; strip_operation turns them into the one
// type that the vector can hold.
template <class Make>
DynamicsRow row(std::string_view section, std::string_view action, bool is_switch, Make make) {
  return {section, action, is_switch, strip_operation<DynamicsValue>(make)};
}

// Built on the first call and not changed afterwards, so the reference and the iterators into it
// stay valid while a command is suspended.
std::vector<DynamicsRow> const& dynamics_rows() {
  static std::vector<DynamicsRow> const rows{
      row("gate", "on", true,
          [](DynamicsValue const& v) {
            // The return type names the setter call, so a handle without that setter drops out of
            // overload resolution instead of failing to compile. The argument inside decltype is
            // never evaluated. Every row follows this pattern, and a new one needs it too.
            return [on = v.flag](auto const& s) -> decltype(s.set_gate_enabled(true)) { return s.set_gate_enabled(on); };
          }),
      row("gate", "threshold", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_gate_threshold_db(0.0)) {
              return s.set_gate_threshold_db(x);
            };
          }),
      row("gate", "attack", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_gate_attack_ms(0.0)) { return s.set_gate_attack_ms(x); };
          }),
      row("gate", "decay", false,
          [](DynamicsValue const& v) {
            // The value is snapped as the operation is made, so a decay of 6 is sent as 4. The
            // other numbers go to their setters as given.
            return [x = snap_decay(v.number)](auto const& s) -> decltype(s.set_gate_decay(0.0)) {
              return s.set_gate_decay(x);
            };
          }),
      row("gate", "hold", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_gate_hold_ms(0.0)) { return s.set_gate_hold_ms(x); };
          }),
      row("comp", "on", true,
          [](DynamicsValue const& v) {
            return [on = v.flag](auto const& s) -> decltype(s.set_compressor_enabled(true)) {
              return s.set_compressor_enabled(on);
            };
          }),
      row("comp", "threshold", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_compressor_threshold_db(0.0)) {
              return s.set_compressor_threshold_db(x);
            };
          }),
      row("comp", "ratio", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_compressor_ratio(0.0)) {
              return s.set_compressor_ratio(x);
            };
          }),
      row("comp", "attack", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_compressor_attack_ms(0.0)) {
              return s.set_compressor_attack_ms(x);
            };
          }),
      row("comp", "release", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_compressor_release_ms(0.0)) {
              return s.set_compressor_release_ms(x);
            };
          }),
      row("comp", "makeup", false,
          [](DynamicsValue const& v) {
            return [x = v.number](auto const& s) -> decltype(s.set_compressor_makeup_db(0.0)) {
              return s.set_compressor_makeup_db(x);
            };
          }),
  };
  return rows;
}

}  // namespace

net::awaitable<std::optional<std::string>> dynamics_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const targets = command_targets(mixer, message);
  required_field(message, "section");
  auto const section = text_field(message, "section");
  auto const action = action_of(message);
  // Built up front because it serves twice: for a pair that is not in the table, such as
  // gate.ratio, and as the text handed to each run.
  std::string const refusal = "Dinâmica não suportada: " + section + "." + action;
  auto const& rows = dynamics_rows();
  // Both names must match, since on, threshold and attack occur in both sections.
  auto const found = std::ranges::find_if(
      rows, [&](DynamicsRow const& row) { return row.section == section && row.action == action; });
  // The end() test has to come first, as the right side dereferences the row. Support is asked of
  // the first target alone, which needs a list with at least one strip.
  if (found == rows.end() || !found->operation.supported(targets.front().handle)) throw ValueError(refusal);
  DynamicsValue value;
  // The value is read once, ahead of the loop, so one that cannot be read stops the command before
  // any strip is written.
  if (found->is_switch) value.flag = switch_field(message, "value");
  else value.number = number_field(message, "value");
  // Strips are written one after another; if one throws, those before it keep the new value.
  for (auto const& target : targets) co_await found->operation.run(target.handle, value, refusal);
  co_return std::nullopt;
}

}  // namespace qelvo::service
