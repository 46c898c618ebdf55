#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qelvo::service {

// OSC 1.0 packets, with the 1.1 argument types show-control tools send (T, F, N, I, h, d).
// The codec is ours: it has to follow the service into the Windows build, where no OSC library is packaged.

struct OscNil {
  bool operator==(OscNil const&) const = default;
};
struct OscImpulse {
  bool operator==(OscImpulse const&) const = default;
};
using OscBlob = std::vector<std::uint8_t>;
// i, h, f, d, s (and S), b, T/F, N, I.
using OscArgument = std::variant<std::int32_t, std::int64_t, float, double, std::string, OscBlob, bool, OscNil, OscImpulse>;

struct OscMessage {
  std::string address;
  std::vector<OscArgument> arguments;
  bool operator==(OscMessage const&) const = default;
};

// Bundles nest at most this deep; a deeper packet is malformed.
inline constexpr int OSC_BUNDLE_DEPTH_LIMIT = 8;

// The messages of one datagram, bundles flattened in order (their time tags are not kept: every
// message is done on arrival). Nothing for a malformed packet, with the reason in `error`.
std::optional<std::vector<OscMessage>> decode_osc_packet(std::string_view bytes, std::string* error = nullptr);

std::string encode_osc_message(OscMessage const& message);
// A bundle with the "immediately" time tag around already encoded messages.
std::string encode_osc_bundle(std::vector<std::string> const& encoded_messages);

// The argument as a number (i, h, f, d, T, F); nothing for other types and for NaN or infinity.
std::optional<double> osc_number(OscArgument const& argument);
// The argument's type tag character.
char osc_type_tag(OscArgument const& argument);

}  // namespace qelvo::service
