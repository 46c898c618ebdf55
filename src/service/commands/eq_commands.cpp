// `eq` and `eq_preset`: EQ bands of a strip, one field or a whole EQ at once.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/parameters/block_offsets.hpp"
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

// Aux and main buses name their band operations after the graphic EQ (bands 1-22); the other
// strips with an EQ after the EQ itself (bands 1-4).
template <class Strip>
concept OutputEq = requires(Strip const& s) { s.set_graphic_eq_raw(1); };
template <class Strip>
concept StripEq = requires(Strip const& s) { s.set_eq_raw(1); };

template <class Strip>
  requires OutputEq<Strip> || StripEq<Strip>
net::awaitable<void> set_band_field(Strip const& s, BandWrite write) {
  auto const band = write.band;
  switch (write.action) {
    case EqAction::gain:
      if constexpr (OutputEq<Strip>) return s.set_graphic_eq_gain_db(band, write.number);
      else return s.set_eq_gain_db(band, write.number);
    case EqAction::q:
      if constexpr (OutputEq<Strip>) return s.set_graphic_eq_q(band, write.number);
      else return s.set_eq_q(band, write.number);
    case EqAction::frequency:
      if constexpr (OutputEq<Strip>) return s.set_graphic_eq_frequency_hz(band, write.number);
      else return s.set_eq_frequency_hz(band, write.number);
    case EqAction::kind:
      break;  // the type code goes in with the band's raw write, below
  }
  if constexpr (OutputEq<Strip>) return s.set_graphic_eq_raw(band, write.integer);
  else return s.set_eq_raw(band, write.integer);
}

auto band_field(BandWrite write) {
  return [write](auto const& s) -> decltype(set_band_field(s, write)) { return set_band_field(s, write); };
}

net::awaitable<void> write_band(StripTarget const& target, BandWrite write) {
  return apply(target.handle, band_field(write), eq_refusal(target));
}

bool has_eq(StripTarget const& target) { return supports(target.handle, band_field(BandWrite{})); }

// A whole EQ covers the parametric bands: the buses' first seven, every other strip's four.
std::size_t preset_band_count(StripHandle const& handle) {
  return std::visit(
      [](auto const& strip) -> std::size_t {
        return OutputEq<decltype(strip)> ? console::BUS_PARAMETRIC_BANDS : console::STRIP_EQ_BANDS;
      },
      handle);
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
  std::size_t const expected = preset_band_count(first.handle);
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
