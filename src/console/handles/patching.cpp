// Input and output patching: a patch word names the source of its own place, and a source
// feeds at most one place, so a new assignment first takes it away from any other word.
#include <string>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

void require_in_range(std::int64_t value, int count, std::string_view what) {
  if (value < 1 || value > count) {
    throw ValueError(std::string(what) + " must be between 1 and " + std::to_string(count));
  }
}

// Reads the whole block, clears every other word that holds `value`, then writes `value` to
// word `word` (0-based); all in one multi-word write.
net::awaitable<void> assign_patch(ZuvennMixer& mixer, int base, int count, int word, std::int64_t value) {
  std::vector<std::int64_t> block;
  for (int i = 0; i < count; ++i) block.push_back(base + i);
  auto const current = co_await mixer.read_parameter_values(block);
  std::vector<ParameterWrite> writes;
  for (int i = 0; i < count; ++i) {
    if (i != word && current.at(static_cast<ParameterNumber>(base + i)) == value) writes.push_back({base + i, 0});
  }
  writes.push_back({base + word, value});
  co_await mixer.write_parameters(std::move(writes));
}

}  // namespace

net::awaitable<void> ZuvennMixer::set_input_patch(std::int64_t logical, std::int64_t hardware) {
  require_in_range(logical, model().input_count, "logical input channel");
  require_in_range(hardware, model().input_patch_count(), "hardware input");
  // Word c - 1 holds the hardware input that feeds channel c.
  co_await assign_patch(*this, model().input_patch_base(), model().input_patch_count(), static_cast<int>(logical - 1),
                        hardware);
}

net::awaitable<void> ZuvennMixer::set_output_patch(std::int64_t logical, std::int64_t hardware) {
  require_in_range(logical, model().auxiliary_count, "logical auxiliary");
  require_in_range(hardware, model().output_patch_count(), "hardware output");
  // Word h - 1 holds the aux that hardware output h carries.
  co_await assign_patch(*this, model().output_patch_base(), model().output_patch_count(),
                        static_cast<int>(hardware - 1), logical);
}

}  // namespace qelvo::console
