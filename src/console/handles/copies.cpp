// The client's copy operations: each checks both numbers, then runs its kind's copy set.
#include <string>

#include "console/handles/copy_words.hpp"
#include "console/parameters/address_map.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Both numbers within 1..count, else ValueError "source and target {what} must be between 1 and {count}".
void require_pair(std::int64_t source, std::int64_t target, int count, std::string_view what) {
  // Equal numbers pass. With a count of 0 no pair does, so a model without such objects refuses
  // every copy.
  if (source < 1 || source > count || target < 1 || target > count) {
    throw ValueError("source and target " + std::string(what) + " must be between 1 and " + std::to_string(count));
  }
}

// A copy between blocks `source` and `target` (1-based) of a section of equal blocks.
net::awaitable<void> copy_numbered(ZuvennMixer& mixer, CopyKind kind, int first_base, int stride, std::int64_t source,
                                   std::int64_t target) {
  // Block n starts at first_base + (n - 1) * stride: with base 100 and stride 20, source 1 is at
  // 100 and target 3 at 140. The casts rely on the callers having checked both numbers first.
  co_await copy_block(mixer, copy_set(kind, mixer.model()), first_base + static_cast<int>(source - 1) * stride,
                      first_base + static_cast<int>(target - 1) * stride);
}

}  // namespace

// Collects all writes before sending the first, so a failed read, including the phantom one,
// leaves the target untouched.
net::awaitable<void> ZuvennMixer::copy_channel(std::int64_t source, std::int64_t target, bool include_phantom) {
  require_pair(source, target, model().input_count, "channels");
  int const source_base = model().input_processing_base(static_cast<int>(source));
  int const target_base = model().input_processing_base(static_cast<int>(target));
  auto const set = input_copy_offsets(model());
  std::vector<int> offsets(set.begin(), set.end());  // named: a braced list inside co_await miscompiles
  auto writes = co_await read_copy_writes(*this, source_base, target_base, std::move(offsets));
  if (include_phantom) {
    // Phantom is read separately because it is copied only on request; one offset goes in, so one
    // write is taken from the result.
    std::vector<int> phantom_offset(1, InputOffset::PHANTOM);
    auto phantom = co_await read_copy_writes(*this, source_base, target_base, std::move(phantom_offset));
    writes.push_back(phantom.front());
  }
  // A single call for everything, so all copied values share one guard expiry and count as one
  // change.
  co_await write_parameters(std::move(writes));
}

net::awaitable<void> ZuvennMixer::copy_aux_bus(std::int64_t source, std::int64_t target) {
  require_pair(source, target, model().auxiliary_count, "auxiliary buses");
  // Auxiliary buses use the same copy set as the master buses; only the way their addresses are
  // found differs.
  co_await copy_numbered(*this, CopyKind::output_bus, model().aux_bus_base(), model().bus_stride(), source, target);
}

net::awaitable<void> ZuvennMixer::copy_master_bus(std::int64_t source, std::int64_t target) {
  if (source < 1 || source > 2 || target < 1 || target > 2) {
    throw ValueError("source and target master buses must be 1 or 2");
  }
  // The master bases come from a table instead of a stride: number 1 is entry 0, number 2 is entry
  // 1.
  auto const bases = model().master_bases();
  co_await copy_block(*this, copy_set(CopyKind::output_bus, model()), bases.at(static_cast<std::size_t>(source - 1)),
                      bases.at(static_cast<std::size_t>(target - 1)));
}

// Passes the processor numbers along with the block addresses, since the copied block can include
// processor data.
net::awaitable<void> ZuvennMixer::copy_fx_return(std::int64_t source, std::int64_t target) {
  require_pair(source, target, model().effect_count, "FX returns");
  CopiedProcessors const processors{static_cast<int>(source), static_cast<int>(target)};
  // On the common layout the return block holds its processor block; on 32 channels the
  // processors lie apart and are copied second.
  co_await copy_block(*this, copy_set(CopyKind::fx_return, model()), model().fx_return_block_base(processors.source),
                      model().fx_return_block_base(processors.target), processors);
  // On 32 channels the first copy is already finished here, so a failure in the second leaves the
  // return copied without its processor.
  if (!model().is_32()) co_return;
  co_await copy_block(*this, copy_set(CopyKind::fx_processor, model()),
                      model().fx_processor_base(processors.source - 1),
                      model().fx_processor_base(processors.target - 1), processors);
}

// Needs no branch for 32 channels: the model supplies the processor's address in either layout,
// and one block copy does the work. The return's own settings are not addressed here.
net::awaitable<void> ZuvennMixer::copy_effect_processor(std::int64_t source, std::int64_t target) {
  require_pair(source, target, model().effect_count, "effect processors");
  CopiedProcessors const processors{static_cast<int>(source), static_cast<int>(target)};
  co_await copy_block(*this, copy_set(CopyKind::effect_processor, model()),
                      model().fx_processor_base(processors.source - 1),
                      model().fx_processor_base(processors.target - 1), processors);
}

net::awaitable<void> ZuvennMixer::copy_dca(std::int64_t source, std::int64_t target) {
  require_pair(source, target, model().dca_count, "DCAs");
  // Base and stride both come from the selected model, so configure_model() has to have chosen the
  // right one before the copy.
  co_await copy_numbered(*this, CopyKind::dca, model().dca_base(), model().dca_stride(), source, target);
}

net::awaitable<void> ZuvennMixer::copy_mute_group(std::int64_t source, std::int64_t target) {
  require_pair(source, target, model().mute_group_count, "mute groups");
  co_await copy_numbered(*this, CopyKind::mute_group, model().mute_group_base(), model().mute_group_stride(), source,
                         target);
}

// Base, stride and count are fixed constants here, not values of the model, which is why 32
// channels must be refused explicitly. The numbers are checked first, so a bad one gives the range
// error on every model.
net::awaitable<void> ZuvennMixer::copy_phantom_group(std::int64_t source, std::int64_t target) {
  require_pair(source, target, PHANTOM_GROUP_COUNT, "phantom groups");
  if (model().is_32()) throw ValueError("phantom-group map is not confirmed for VT32");
  co_await copy_numbered(*this, CopyKind::phantom_group, PHANTOM_GROUP_BASE, PHANTOM_GROUP_STRIDE, source, target);
}

}  // namespace qelvo::console
