#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "console/models/meter_words.hpp"
#include "console/protocol/frame.hpp"
#include "console/types.hpp"

namespace qelvo::console {

// The common layout uses ceil(input_count / 2) input words from word 2; is_32 picks the
// 32-channel layout. Fails with a ValueError for a negative count.
MeterLayout meter_layout(int input_count, bool is_32);

// One decoded meter read; levels are the console's signed bytes, unconverted.
struct MeterSnapshot {
  std::vector<int> input_levels;      // one per input channel
  std::vector<int> digital_levels;    // L, R
  std::vector<int> effect_levels;     // one per effect
  std::vector<int> auxiliary_levels;  // one per aux bus
  std::vector<int> master_levels;     // L, R

  std::vector<int> const& inputs() const { return input_levels; }
  std::vector<int> const& digital() const { return digital_levels; }
  std::vector<int> const& effects() const { return effect_levels; }
  std::vector<int> const& auxiliaries() const { return auxiliary_levels; }
  std::vector<int> const& masters() const { return master_levels; }

  bool operator==(MeterSnapshot const&) const = default;
};

// Fails with ProtocolError "missing meter parameters: [14, 47]" (absent words in meter-list
// order) when any word of the layout is absent, effect and aux words beyond the counts included.
MeterSnapshot decode_meter_parameters(ParameterMap const& values, int input_count = 16,
                                      int auxiliary_count = 8, int effect_count = 2,
                                      bool is_32 = false);

// A status frame (commands 0x71 to 0x73) kept whole; it carries no levels the system uses.
struct MeterFrame {
  int bank = 0;  // command - 0x71
  Bytes payload;

  std::size_t channel_offset() const { return static_cast<std::size_t>(bank) * payload.size(); }
  Bytes const& values() const { return payload; }
  std::map<std::size_t, std::uint8_t> indexed_values() const;

  bool operator==(MeterFrame const&) const = default;
};

// Fails with ProtocolError "frame is not a meter update" for any other command.
MeterFrame parse_meter_frame(Frame const& frame);
MeterFrame parse_meter_frame(FrameView frame);
MeterFrame parse_meter_frame(std::span<const std::uint8_t> data);

// The object-name request for `index` (0-63); the console starts no stream on it.
Bytes request_meter_stream(std::int64_t index);

}  // namespace qelvo::console
