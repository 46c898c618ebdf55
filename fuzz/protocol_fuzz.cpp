// Any byte string given to the frame and payload parsers either parses or is refused with a
// ProtocolError; anything else (another exception, a crash, a sanitizer report) is a bug.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "errors.hpp"
#include "console/protocol/commands.hpp"
#include "console/protocol/frame.hpp"
#include "console/protocol/meters.hpp"
#include "console/protocol/text.hpp"

namespace {

using namespace qelvo::console;

template <class F>
void refused_only_as_protocol_error(F&& parse) {
  try {
    parse();
  } catch (qelvo::ProtocolError const&) {
  } catch (...) {
    __builtin_trap();
  }
}

void check_payload_parsers(Frame const& frame) {
  refused_only_as_protocol_error([&] {
    // A frame that parses must be rebuilt byte for byte from its command and payload.
    if (build_frame(frame.command, frame.payload) != frame.raw) __builtin_trap();
  });
  refused_only_as_protocol_error([&] { parse_parameter_values(frame); });
  refused_only_as_protocol_error([&] { parse_write_values(frame); });
  refused_only_as_protocol_error([&] {
    const ParameterPairs pairs = parse_parameter_updates(frame);
    const ParameterMap values(pairs.begin(), pairs.end());
    if (values.size() != pairs.size()) __builtin_trap();  // numbers are unique
    decode_meter_parameters(values, 16, 8, 2, false);
    decode_meter_parameters(values, 32, 14, 4, true);
  });
  refused_only_as_protocol_error([&] { parse_identity(frame); });
  refused_only_as_protocol_error([&] { parse_scene_name(frame); });
  refused_only_as_protocol_error([&] { parse_object_name(frame); });
  refused_only_as_protocol_error([&] {
    const MeterFrame meter = parse_meter_frame(frame);
    if (meter.indexed_values().size() != meter.payload.size()) __builtin_trap();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  decode_utf8_lossy(bytes);
  decode_ascii_lossy(bytes);
  try {
    check_payload_parsers(parse_frame(bytes));
  } catch (qelvo::ProtocolError const&) {
    // Refused before any payload parser ran: the raw overloads must refuse it the same way.
    refused_only_as_protocol_error([&] { parse_parameter_updates(bytes); });
    refused_only_as_protocol_error([&] { parse_identity(bytes); });
    refused_only_as_protocol_error([&] { parse_meter_frame(bytes); });
  } catch (...) {
    __builtin_trap();
  }
  // Random bytes rarely carry a valid checksum, so also read the input as command + payload
  // and frame it, which takes every payload parser past the checksum test.
  if (size >= 1 && size - 1 <= MAX_PAYLOAD_SIZE) {
    check_payload_parsers(parse_frame(build_frame(data[0], bytes.subspan(1))));
  }
  return 0;
}
