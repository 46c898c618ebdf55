// `eq` and `eq_preset`: EQ bands of a strip, one field or a whole EQ at once.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/commands/command_fields.hpp"
#include "service/commands/strip_commands.hpp"
#include "service/commands/strip_targets.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

enum class EqAction { frequency, gain, q, kind };

// A preset sets a band's fields in this order.
constexpr std::array<std::pair<std::string_view, EqAction>, 4> EQ_FIELDS{{
    {"frequency", EqAction::frequency},
    {"gain", EqAction::gain},
    {"q", EqAction::q},
    {"kind", EqAction::kind},
}};

std::optional<EqAction> eq_action(std::string_view name) {
  for (auto const& [field, action] : EQ_FIELDS) {
    if (field == name) return action;
  }
  return std::nullopt;
}

// One field of one band, read and ready to write.
struct BandWrite {
  long long band = 0;
  EqAction action = EqAction::gain;
  double number = 0;
  long long integer = 0;
};

// Reads member `name` of `object` as the field `action` takes it.
BandWrite read_band_write(long long band, EqAction action, Json const& object, std::string_view name) {
  BandWrite write{band, action};
  if (action == EqAction::kind) write.integer = required_integer_field(object, name);
  else write.number = number_field(object, name);
  return write;
}

std::string eq_refusal(StripTarget const& target) { return "EQ não suportado para " + target.entity; }

// Output buses address their parametric and graphic bands with the graphic EQ operations.
net::awaitable<void> write_band(StripTarget const& target, BandWrite write) {
  auto const refusal = eq_refusal(target);
  auto const band = write.band;
  if (is_output_entity(target.entity)) {
    switch (write.action) {
      case EqAction::gain:
        co_await apply(target.handle,
                       [band, db = write.number](auto const& s) -> decltype(s.set_graphic_eq_gain_db(1, 0.0)) {
                         return s.set_graphic_eq_gain_db(band, db);
                       },
                       refusal);
        break;
      case EqAction::q:
        co_await apply(target.handle,
                       [band, q = write.number](auto const& s) -> decltype(s.set_graphic_eq_q(1, 0.0)) {
                         return s.set_graphic_eq_q(band, q);
                       },
                       refusal);
        break;
      case EqAction::frequency:
        co_await apply(target.handle,
                       [band, hz = write.number](auto const& s) -> decltype(s.set_graphic_eq_frequency_hz(1, 0.0)) {
                         return s.set_graphic_eq_frequency_hz(band, hz);
                       },
                       refusal);
        break;
      case EqAction::kind:
        co_await apply(target.handle,
                       [band, kind = write.integer](auto const& s) -> decltype(s.set_graphic_eq_raw(1, std::int64_t())) {
                         return s.set_graphic_eq_raw(band, kind);
                       },
                       refusal);
        break;
    }
    co_return;
  }
  switch (write.action) {
    case EqAction::gain:
      co_await apply(target.handle,
                     [band, db = write.number](auto const& s) -> decltype(s.set_eq_gain_db(1, 0.0)) {
                       return s.set_eq_gain_db(band, db);
                     },
                     refusal);
      break;
    case EqAction::q:
      co_await apply(target.handle,
                     [band, q = write.number](auto const& s) -> decltype(s.set_eq_q(1, 0.0)) {
                       return s.set_eq_q(band, q);
                     },
                     refusal);
      break;
    case EqAction::frequency:
      co_await apply(target.handle,
                     [band, hz = write.number](auto const& s) -> decltype(s.set_eq_frequency_hz(1, 0.0)) {
                       return s.set_eq_frequency_hz(band, hz);
                     },
                     refusal);
      break;
    case EqAction::kind:
      co_await apply(target.handle,
                     [band, kind = write.integer](auto const& s) -> decltype(s.set_eq_raw(1, std::int64_t())) {
                       return s.set_eq_raw(band, kind);
                     },
                     refusal);
      break;
  }
}

bool has_eq(StripTarget const& target) {
  return supports(target.handle, [](auto const& s) -> decltype(s.set_eq_raw(1)) { return s.set_eq_raw(1); }) ||
         supports(target.handle,
                  [](auto const& s) -> decltype(s.set_graphic_eq_raw(1)) { return s.set_graphic_eq_raw(1); });
}

auto high_pass(std::optional<double> hz) {
  return [hz](auto const& s) -> decltype(s.set_high_pass_hz(std::optional<double>())) { return s.set_high_pass_hz(hz); };
}
auto low_pass(std::optional<double> hz) {
  return [hz](auto const& s) -> decltype(s.set_low_pass_hz(std::optional<double>())) { return s.set_low_pass_hz(hz); };
}

}  // namespace

net::awaitable<std::optional<std::string>> eq_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const targets = command_targets(mixer, message);
  auto const band = required_integer_field(message, "band");
  auto const action = eq_action(action_of(message));
  if (!action) throw ValueError("Campo de EQ inválido");
  auto const write = read_band_write(band, *action, message, "value");
  for (auto const& target : targets) co_await write_band(target, write);
  co_return std::nullopt;
}

net::awaitable<std::optional<std::string>> eq_preset_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const targets = command_targets(mixer, message);
  auto const& first = targets.front();
  Json bands = Json::array();
  if (auto const found = message.find("bands"); found != message.end()) {
    if (!found->is_array()) throw ValueError("Campo bands deve ser uma lista");
    bands = *found;
  }
  std::size_t const expected = is_output_entity(first.entity) ? 7 : 4;
  if (bands.size() != expected) {
    throw ValueError("Preset de EQ deve possuir " + std::to_string(expected) + " bandas");
  }

  // Everything is read before the first write, so a malformed preset writes nothing.
  std::vector<BandWrite> writes;
  long long number = 0;
  for (auto const& band : bands) {
    ++number;
    if (!band.is_object()) throw ValueError("Cada banda do preset de EQ deve ser um objeto");
    for (auto const& [field, action] : EQ_FIELDS) {
      if (band.contains(field)) writes.push_back(read_band_write(number, action, band, field));
    }
  }
  std::optional<std::optional<double>> hpf;
  std::optional<std::optional<double>> lpf;
  if (message.contains("hpf") && supports(first.handle, high_pass(std::nullopt))) {
    hpf = number_or_null_field(message, "hpf");
  }
  if (message.contains("lpf") && supports(first.handle, low_pass(std::nullopt))) {
    lpf = number_or_null_field(message, "lpf");
  }
  if (!writes.empty() && !has_eq(first)) throw ValueError(eq_refusal(first));

  if (hpf) {
    for (auto const& target : targets) co_await apply(target.handle, high_pass(*hpf), eq_refusal(target));
  }
  if (lpf) {
    for (auto const& target : targets) co_await apply(target.handle, low_pass(*lpf), eq_refusal(target));
  }
  for (auto const& target : targets) {
    for (auto const& write : writes) co_await write_band(target, write);
  }
  co_return std::nullopt;
}

}  // namespace qelvo::service
