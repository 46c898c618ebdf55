/*
 * Encodes and checks the console's binary messages. The public builders share one routine that
 * lays out the bytes and appends the CRC. For received data, one checking function yields a view
 * that borrows the caller's bytes, and the parsers copy from that view into an owning frame. Bad
 * input ends in an exception, never in a partly filled result.
 */
#include "console/protocol/frame.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "errors.hpp"

namespace qelvo::console {
namespace {

Bytes frame_of(std::int64_t command, const std::uint8_t* payload, std::size_t size) {
  if (command < 0 || command > 0xFF) throw ValueError("command must fit in one byte");
  if (size > MAX_PAYLOAD_SIZE) throw ValueError("frame payload cannot exceed 252 bytes");
  Bytes out;
  out.reserve(size + FRAME_OVERHEAD);
  out.push_back(FRAME_MARKER);
  out.push_back(static_cast<std::uint8_t>(size + 3));
  out.push_back(static_cast<std::uint8_t>(command));
  out.insert(out.end(), payload, payload + size);
  // The checksum covers everything written so far, marker and length included, so it must be taken
  // before its own two bytes are appended.
  const std::uint16_t crc = crc16_modbus(out);
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return out;
}

}  // namespace

FrameView view_frame(std::span<const std::uint8_t> data) {
  // Must come first: the fixed-index reads and the size subtractions below need at least five
  // bytes.
  if (data.size() < FRAME_OVERHEAD) throw ProtocolError("frame is too short");
  if (data[0] != FRAME_MARKER) throw ProtocolError("invalid frame marker");
  // The length byte leaves out the marker and itself: a six-byte frame with one payload byte
  // carries 4.
  if (data[1] != data.size() - 2) throw ProtocolError("invalid frame length");
  const std::size_t body = data.size() - FRAME_CHECKSUM_SIZE;
  const auto received = static_cast<std::uint16_t>((data[body] << 8) | data[body + 1]);
  const std::uint16_t calculated = crc16_modbus(data.first(body));
  if (received != calculated) {
    throw ProtocolError(fmt::format("CRC mismatch: received 0x{:04X}, calculated 0x{:04X}", received, calculated));
  }
  return FrameView{data[2], data.subspan(FRAME_HEADER_SIZE, data.size() - FRAME_OVERHEAD), data};
}

Bytes build_frame(std::int64_t command, std::span<const std::uint8_t> payload) {
  return frame_of(command, payload.data(), payload.size());
}

Bytes build_frame(std::int64_t command, std::initializer_list<std::uint8_t> payload) {
  return frame_of(command, payload.begin(), payload.size());
}

Bytes raw_command(std::int64_t command, std::span<const std::uint8_t> payload) {
  return frame_of(command, payload.data(), payload.size());
}

Bytes raw_command(std::int64_t command, std::initializer_list<std::uint8_t> payload) {
  return frame_of(command, payload.begin(), payload.size());
}

Frame parse_frame(std::span<const std::uint8_t> data) {
  const FrameView view = view_frame(data);
  return Frame{view.command, Bytes(view.payload.begin(), view.payload.end()), Bytes(data.begin(), data.end())};
}

Frame parse_frame(Bytes&& data) {
  const FrameView view = view_frame(data);
  Frame frame{view.command, Bytes(view.payload.begin(), view.payload.end()), {}};
  // The move comes last because the view borrows these bytes and the payload is copied from it. A
  // failed check throws earlier and leaves the caller's message intact.
  frame.raw = std::move(data);
  return frame;
}

}  // namespace qelvo::console
