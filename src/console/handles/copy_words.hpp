#pragma once
// The two ways a copy moves words from a source block into a target block of the same kind.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/copy_sets.hpp"

namespace qelvo::console {

// The value written for a source word (its offset in the block and the value read); it may
// throw, and then nothing is written. Empty: the value as read.
using CopiedValue = std::function<std::int64_t(int offset, ParameterValue value)>;

// Reads source_base + offset for every offset (a repeated offset counts once, at its first
// place) in one read, and answers the writes of those values to target_base + offset in the
// same order, without sending them.
boost::asio::awaitable<std::vector<ParameterWrite>> read_copy_writes(ZuvennMixer& mixer, int source_base,
                                                                     int target_base, std::vector<int> offsets,
                                                                     CopiedValue value = {});

// read_copy_writes, then one multi-word write.
boost::asio::awaitable<void> copy_parameter_offsets(ZuvennMixer& mixer, int source_base, int target_base,
                                                    std::vector<int> offsets, CopiedValue value = {});

// Reads words 0 to length - 1 of the source block in one read, then writes every offset not
// in skip_offsets, ascending, into the target block in one multi-word write.
boost::asio::awaitable<void> copy_parameter_block(ZuvennMixer& mixer, int source_base, int target_base, int length,
                                                  std::vector<int> skip_offsets, CopiedValue value = {});

// The effect processors behind the two blocks of a copy whose set holds an algorithm word.
struct CopiedProcessors {
  int source;
  int target;
};

// Runs a copy set between two blocks with the primitive the set asks for. Its algorithm word
// goes over as the algorithm number, re-encoded for the target processor; a source word
// that holds no number from 1 to 16 fails with "effect algorithm must be between 1 and 16"
// and nothing is written.
boost::asio::awaitable<void> copy_block(ZuvennMixer& mixer, CopySet set, int source_base, int target_base,
                                        std::optional<CopiedProcessors> processors = std::nullopt);

}  // namespace qelvo::console
