/*
 * Turns meter parameters into signed levels and wraps status frames as raw banks. Decoding works
 * from a layout that says which words hold which group; it first makes sure the listed words are
 * present, then unpacks them group by group. Each word carries two levels, which are kept as a
 * pair except for effects, where they are merged into one. The frame functions are separate from
 * this and only check the command and copy the payload.
 */
#include "console/protocol/meters.hpp"

#include <algorithm>
#include <string>

#include "errors.hpp"
#include "console/protocol/commands.hpp"

namespace qelvo::console {
namespace {

// Reads the byte as two's complement: 0xF6 is 246, less 256 gives -10.
int signed_byte(unsigned byte) { return byte >= 0x80 ? static_cast<int>(byte) - 0x100 : static_cast<int>(byte); }
int low_level(ParameterValue word) { return signed_byte(word & 0xFFU); }
int high_level(ParameterValue word) { return signed_byte(word >> 8U); }

// Both levels of every word in order, cut to `count`.
std::vector<int> paired_levels(ParameterMap const& values, MeterWords words, int count) {
  std::vector<int> levels;
  levels.reserve(static_cast<std::size_t>(words.count) * 2);
  for (int i = 0; i < words.count; ++i) {
    const ParameterValue word = values.at(static_cast<ParameterNumber>(words.first + i));
    levels.push_back(low_level(word));
    levels.push_back(high_level(word));
  }
  // An odd count leaves half a word over: five inputs take three words and six levels, and the
  // last is cut. The minimum means the list is never padded when the count exceeds the words.
  levels.resize(std::min(levels.size(), static_cast<std::size_t>(count)));
  return levels;
}

}  // namespace

MeterLayout meter_layout(int input_count, bool is_32) {
  if (input_count < 0) throw ValueError("meter counts cannot be negative");
  return meter_words(input_count, is_32);
}

MeterSnapshot decode_meter_parameters(ParameterMap const& values, int input_count, int auxiliary_count,
                                      int effect_count, bool is_32) {
  if (auxiliary_count < 0 || effect_count < 0) throw ValueError("meter counts cannot be negative");
  const MeterLayout layout = meter_layout(input_count, is_32);

  // Collects every absent number before failing, so one error names them all. The string also
  // serves as the flag: empty means nothing is missing, and the closing bracket is added only when
  // throwing.
  std::string missing;
  for (ParameterNumber number : layout.parameters()) {
    if (values.contains(number)) continue;
    missing += missing.empty() ? "[" : ", ";
    missing += std::to_string(number);
  }
  if (!missing.empty()) throw ProtocolError("missing meter parameters: " + missing + "]");

  MeterSnapshot snapshot;
  snapshot.input_levels = paired_levels(values, layout.inputs, input_count);
  snapshot.digital_levels = paired_levels(values, layout.digital, 2);
  const int effects = std::min(effect_count, layout.effects.count);
  snapshot.effect_levels.reserve(static_cast<std::size_t>(effects));
  for (int i = 0; i < effects; ++i) {
    const ParameterValue word = values.at(static_cast<ParameterNumber>(layout.effects.first + i));
    // One word per effect, reduced to its higher level: 0xF6EC holds -20 and -10 and gives -10.
    // The comparison must follow the sign conversion, or negative levels would rank above positive
    // ones.
    snapshot.effect_levels.push_back(std::max(low_level(word), high_level(word)));
  }
  snapshot.auxiliary_levels = paired_levels(values, layout.auxiliaries, auxiliary_count);
  snapshot.master_levels = paired_levels(values, layout.masters, 2);
  return snapshot;
}

std::map<std::size_t, std::uint8_t> MeterFrame::indexed_values() const {
  std::map<std::size_t, std::uint8_t> indexed;
  const std::size_t offset = channel_offset();
  // Keys continue across banks of equal size: bank 1 with 64 bytes covers 64 to 127. They rise
  // steadily, so the end is always the right insertion hint.
  for (std::size_t i = 0; i < payload.size(); ++i) indexed.emplace_hint(indexed.end(), offset + i, payload[i]);
  return indexed;
}

MeterFrame parse_meter_frame(FrameView frame) {
  if (frame.command < command::MEDIA_STATUS || frame.command > command::STATUS_BANK_2) {
    throw ProtocolError("frame is not a meter update");
  }
  // The payload is copied because the view only borrows it, while the result may outlive the
  // message.
  return MeterFrame{frame.command - command::MEDIA_STATUS, Bytes(frame.payload.begin(), frame.payload.end())};
}

MeterFrame parse_meter_frame(Frame const& frame) {
  return parse_meter_frame(FrameView{frame.command, frame.payload, frame.raw});
}

// The frame checks run first, so damaged bytes fail with a framing error before the command is
// looked at.
MeterFrame parse_meter_frame(std::span<const std::uint8_t> data) { return parse_meter_frame(view_frame(data)); }

Bytes request_meter_stream(std::int64_t index) { return request_object_name(index); }

}  // namespace qelvo::console
