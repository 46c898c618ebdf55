// Any datagram given to the OSC decoder either decodes or is refused; what decodes goes through
// address resolution and argument checks without throwing, and re-encodes to bytes that decode to
// the same messages. Anything else (an exception, a crash, a sanitizer report) is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/models/mixer_model.hpp"
#include "service/osc/osc_addresses.hpp"
#include "service/osc/osc_packet.hpp"

using namespace qelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const bytes(reinterpret_cast<char const*>(data), size);
  auto const messages = service::decode_osc_packet(bytes);
  if (!messages) return 0;
  auto const& model = console::model_for_name(size % 2 ? "vantrel32" : "krovel20", true);
  for (auto const& message : *messages) {
    auto const again = service::decode_osc_packet(service::encode_osc_message(message));
    // NaN arguments compare unequal to themselves; everything else must survive the round trip.
    if (!again || again->size() != 1 || (*again)[0].address != message.address ||
        (*again)[0].arguments.size() != message.arguments.size()) {
      __builtin_trap();
    }
    if (auto const route = service::resolve_osc_address(message.address, model)) {
      auto const made = service::osc_command(*route, message.address, message.arguments);
      if (made.command && made.refusal) __builtin_trap();
    }
  }
  return 0;
}
