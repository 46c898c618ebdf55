/*
 * Copies parameter words between two mixer blocks: it reads them from the source, passes them
 * through an optional callback, and writes the results at the same offsets in the target.
 * copy_block turns a CopySet into one of two routes, reading just the listed offsets or reading
 * the whole block and writing a part of it. Both routes build their addresses with parameters_of
 * and their writes with copied. The callback runs after the read and before the write, so an
 * exception from it leaves the target untouched.
 */
#include "console/handles/copy_words.hpp"

#include <algorithm>
#include <stdexcept>

#include "console/parameters/effect_algorithms.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

std::vector<ParameterWrite> copied(ParameterMap const& read, int source_base, int target_base,
                                   std::vector<int> const& offsets, CopiedValue const& value) {
  std::vector<ParameterWrite> writes;
  writes.reserve(offsets.size());
  for (int const offset : offsets) {
    // Reads are keyed by source address and writes carry the target address: with bases 100 and
    // 200, offset 3 takes word 103 and writes 203. The callback gets the 3, not an address.
    auto const word = read.at(static_cast<ParameterNumber>(source_base + offset));
    writes.push_back({target_base + offset, value ? value(offset, word) : word});
  }
  return writes;
}

std::vector<std::int64_t> parameters_of(int base, std::vector<int> const& offsets) {
  std::vector<std::int64_t> parameters;
  parameters.reserve(offsets.size());
  for (int const offset : offsets) parameters.push_back(base + offset);
  return parameters;
}

}  // namespace

net::awaitable<std::vector<ParameterWrite>> read_copy_writes(ZuvennMixer& mixer, int source_base, int target_base,
                                                             std::vector<int> offsets, CopiedValue value) {
  std::vector<int> unique;
  for (int const offset : offsets) {
    // Keeps the first of equal offsets without sorting, so {4, 2, 4} becomes {4, 2} and the writes
    // follow that order.
    if (std::find(unique.begin(), unique.end(), offset) == unique.end()) unique.push_back(offset);
  }
  auto const read = co_await mixer.read_parameter_values(parameters_of(source_base, unique));
  co_return copied(read, source_base, target_base, unique, value);
}

net::awaitable<void> copy_parameter_offsets(ZuvennMixer& mixer, int source_base, int target_base,
                                            std::vector<int> offsets, CopiedValue value) {
  auto writes = co_await read_copy_writes(mixer, source_base, target_base, std::move(offsets), std::move(value));
  co_await mixer.write_parameters(std::move(writes));
}

net::awaitable<void> copy_parameter_block(ZuvennMixer& mixer, int source_base, int target_base, int length,
                                          std::vector<int> skip_offsets, CopiedValue value) {
  std::vector<int> whole;
  std::vector<int> written;
  for (int offset = 0; offset < length; ++offset) {
    whole.push_back(offset);
    if (std::find(skip_offsets.begin(), skip_offsets.end(), offset) == skip_offsets.end()) written.push_back(offset);
  }
  auto const read = co_await mixer.read_parameter_values(parameters_of(source_base, whole));
  co_await mixer.write_parameters(copied(read, source_base, target_base, written, value));
}

net::awaitable<void> copy_block(ZuvennMixer& mixer, CopySet set, int source_base, int target_base,
                                std::optional<CopiedProcessors> processors) {
  CopiedValue value;
  if (set.algorithm_offset) {
    if (!processors) throw std::logic_error("an algorithm word is copied between two processors");
    value = [algorithm = *set.algorithm_offset, from = *processors](int offset, ParameterValue word) -> std::int64_t {
      if (offset != algorithm) return word;
      return algorithm_word(from.target, algorithm_number(from.source, word));
    };
  }
  std::vector<int> const offsets(set.offsets.begin(), set.offsets.end());
  if (!set.reads_whole_block) {
    co_await copy_parameter_offsets(mixer, source_base, target_base, offsets, std::move(value));
    co_return;
  }
  std::vector<int> skipped;
  for (int offset = 0; offset < set.block_length; ++offset) {
    // Inverts the set, since the block route takes what to leave out: with length 5 and offsets
    // {3, 1}, words 0, 2 and 4 are skipped, and 1 then 3 are written. An offset at or past
    // block_length drops out.
    if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) skipped.push_back(offset);
  }
  co_await copy_parameter_block(mixer, source_base, target_base, set.block_length, std::move(skipped),
                                std::move(value));
}

}  // namespace qelvo::console
