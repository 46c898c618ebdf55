#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "console/client/zuvenn_mixer.hpp"
#include "console/handles/mixer_buses.hpp"
#include "console/handles/mixer_channel.hpp"
#include "console/handles/mixer_dca.hpp"
#include "console/handles/mixer_fx_return.hpp"
#include "console/handles/mixer_stereo_input.hpp"
#include "errors.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The strip a strip command acts on, as its handle.
using StripHandle = std::variant<console::MixerChannel, console::MixerStereoInput, console::MixerFxReturn,
                                 console::MixerAuxBus, console::MixerOutputBus, console::MixerDca>;

struct StripTarget {
  std::string entity;  // the kind as messages name it
  StripHandle handle;
};

// The handle of one strip. A kind without strip handles is refused with
// "Entidade desconhecida: {entity}"; a number out of range with the factory's own text.
StripTarget get_entity(console::ZuvennMixer& mixer, std::string const& entity, long long index);

// The strips a command acts on: its own, then the linked partner the command path added (or,
// for main L with `linked`, main R). Never more than two.
std::vector<StripTarget> command_targets(console::ZuvennMixer& mixer, Json const& message);

// Whether the handle has the operation `call` makes (a generic callable that compiles only for
// the handle types that have it).
template <class Call>
bool supports(StripHandle const& handle, Call const&) {
  return std::visit([](auto const& strip) { return std::is_invocable_v<Call const&, decltype(strip)>; }, handle);
}

// Runs `call` on the handle; a handle without the operation is refused with `refusal`. The
// handle and the call live in this frame for the whole operation.
template <class Call>
boost::asio::awaitable<void> apply(StripHandle handle, Call call, std::string refusal) {
  co_await std::visit(
      [&](auto const& strip) -> boost::asio::awaitable<void> {
        if constexpr (std::is_invocable_v<Call const&, decltype(strip)>) {
          return call(strip);
        } else {
          throw ValueError(refusal);
        }
      },
      handle);
}

// An operation of the strip handles taking the command's value. `make(value)` gives a generic
// call that compiles only for the handles that have the operation, so the handles themselves
// say which strips take it.
template <class Value>
struct StripOperation {
  std::function<bool(StripHandle const&)> supported;
  std::function<boost::asio::awaitable<void>(StripHandle const&, Value const&, std::string const&)> run;
};

template <class Value, class Make>
StripOperation<Value> strip_operation(Make make) {
  return {[make](StripHandle const& handle) { return supports(handle, make(Value{})); },
          [make](StripHandle const& handle, Value const& value, std::string const& refusal) {
            return apply(handle, make(value), refusal);
          }};
}

}  // namespace qelvo::service
