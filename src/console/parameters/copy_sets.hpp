#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>

#include "console/models/mixer_model.hpp"

namespace qelvo::console {

// The kinds of block that a copy moves from one object onto another of the same kind.
enum class CopyKind {
  input,             // an input strip, from its processing base
  output_bus,        // an aux bus or a main bus
  fx_return,         // an FX return block (on the common layout it holds its processor block)
  fx_processor,      // a whole effect processor block, where it lies apart from its return
  effect_processor,  // an effect processor's algorithm and two control words
  dca,
  mute_group,
  phantom_group,
};

// What a copy of one block kind reads from the source and writes into the target.
// Offsets count from the block's base; words outside `offsets` are never written.
struct CopySet {
  std::span<const int> offsets;  // the words written, in this order
  int block_length;              // words in the block
  // The source is read whole (words 0 to block_length - 1) and `offsets` are written
  // ascending; otherwise only `offsets` are read.
  bool reads_whole_block = false;
  // The word that holds an effect algorithm: it carries the number, re-encoded for the
  // target processor, never the raw word.
  std::optional<int> algorithm_offset = std::nullopt;
};

// The set of a kind in the model's layout. The phantom-group set is that of the common
// layout's map; callers refuse phantom groups on the 32-channel layout.
CopySet copy_set(CopyKind kind, MixerModel const& model);

// The input strip's set (`_input_copy_offsets`): outside it lie the Hi-Z and phantom words
// before the processing base and a few words that hold no named control.
std::span<const int> input_copy_offsets(MixerModel const& model);

// Words of an effect processor block.
inline constexpr int FX_PROCESSOR_WORDS = 29;

// A run of words first, first + step, ... up to last.
struct WordRun {
  int first;
  int last;
  int step = 1;
};

// The words of the runs, in order; N must be their exact count.
template <std::size_t N>
constexpr std::array<int, N> words_of(std::initializer_list<WordRun> runs) {
  std::array<int, N> out{};
  std::size_t next = 0;
  for (WordRun const run : runs) {
    for (int word = run.first; word <= run.last; word += run.step) out.at(next++) = word;
  }
  if (next != N) throw "word count differs from the runs";  // a compile error in constant evaluation
  return out;
}

// Common layout: gate to FX 2 sends, delay and compressor, make-up and EQ on, filters and bands.
inline constexpr auto COMMON_INPUT_COPY_OFFSETS = words_of<57>({{0, 24}, {26, 31}, {33, 34}, {36, 59}});
// 32-channel layout: 14 aux and 4 FX sends move the later words.
inline constexpr auto VT32_INPUT_COPY_OFFSETS = words_of<65>({{0, 24}, {27, 34}, {36, 41}, {43, 44}, {46, 69}});
// Aux and main bus blocks: fader, phase, mute; delay to EQ on; filters and parametric bands;
// the gain word of each graphic band.
inline constexpr auto OUTPUT_COPY_OFFSETS = words_of<61>({{0, 2}, {5, 15}, {17, 48}, {51, 107, 4}});
// The common FX-return block holds its processor block from word 14; word 15 is processor
// word 1, and 40 the algorithm word.
inline constexpr auto COMMON_FX_RETURN_COPY_OFFSETS = words_of<42>({{0, 14}, {16, 42}});
inline constexpr int COMMON_FX_RETURN_ALGORITHM_OFFSET =
    MODELS[0].fx_processor_base(0) - MODELS[0].fx_return_base() + FX_ALGORITHM_OFFSET;
inline constexpr auto VT32_FX_RETURN_COPY_OFFSETS = words_of<20>({{0, 17}, {20, 21}});
inline constexpr auto FX_PROCESSOR_COPY_OFFSETS = words_of<28>({{0, 0}, {2, 28}});
// The algorithm word and the two control words that follow it.
inline constexpr auto EFFECT_SETTINGS_COPY_OFFSETS = words_of<3>({{FX_ALGORITHM_OFFSET, FX_ALGORITHM_OFFSET + 2}});
// Enabled, fader and the four membership words.
inline constexpr auto DCA_COPY_OFFSETS = words_of<6>({{0, 1}, {4, 7}});
// The membership words; the active flag stays the target's own.
inline constexpr auto MUTE_GROUP_COPY_OFFSETS = words_of<4>({{1, 4}});
inline constexpr auto PHANTOM_GROUP_COPY_OFFSETS = words_of<2>({{1, 2}});

}  // namespace qelvo::console
