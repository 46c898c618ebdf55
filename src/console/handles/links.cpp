// Stereo links: one read-modify-write of a link word that keeps its other bits. Linking also
// copies the pair's first strip or bus onto the second, in the same multi-word write.
#include "console/handles/links.hpp"

#include <vector>

#include "console/handles/copy_words.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

constexpr int odd_of_pair(std::int64_t number) { return static_cast<int>(number % 2 == 1 ? number : number - 1); }

// The link word with one bit changed, read fresh from the console.
net::awaitable<ParameterWrite> changed_link_word(ZuvennMixer& mixer, int parameter, int bit, bool linked) {
  std::vector<std::int64_t> word(1, parameter);
  auto const read = co_await mixer.read_parameter_values(std::move(word));
  std::int64_t const flag = std::int64_t{1} << bit;
  std::int64_t const current = read.at(static_cast<ParameterNumber>(parameter));
  co_return ParameterWrite{parameter, linked ? (current | flag) : (current & ~flag)};
}

// Aux pairs and the mains share the output link word: the bus copy first, the word last.
net::awaitable<void> link_output_buses(ZuvennMixer& mixer, int bit, bool linked, int first_base, int second_base) {
  auto const link = co_await changed_link_word(mixer, mixer.model().output_link_parameter(), bit, linked);
  std::vector<ParameterWrite> writes;
  if (linked) {
    std::vector<int> offsets(OUTPUT_COPY_OFFSETS.begin(), OUTPUT_COPY_OFFSETS.end());
    writes = co_await read_copy_writes(mixer, first_base, second_base, std::move(offsets));
  }
  writes.push_back(link);
  co_await mixer.write_parameters(std::move(writes));
}

}  // namespace

net::awaitable<bool> ZuvennMixer::set_master_link(bool linked) {
  auto const bases = model().master_bases();
  co_await link_output_buses(*this, model().master_link_bit(), linked, bases[0], bases[1]);
  co_return linked;
}

net::awaitable<PairLink> ZuvennMixer::set_aux_link(std::int64_t aux, bool linked) {
  int const count = model().auxiliary_count;
  if (aux < 1 || aux > count) throw ValueError("auxiliary is outside this mixer");
  int const left = odd_of_pair(aux);
  if (left + 1 > count) throw ValueError("this auxiliary has no pair");
  PairLink const change{(left - 1) / 2, linked};
  co_await link_output_buses(*this, change.bit, linked, model().aux_bus_block_base(left),
                             model().aux_bus_block_base(left + 1));
  co_return change;
}

net::awaitable<PairLink> ZuvennMixer::set_input_link(std::int64_t channel, bool linked) {
  int const count = model().input_count;
  if (channel < 1 || channel > count) throw ValueError("input channel is outside this mixer");
  int const left = odd_of_pair(channel);
  if (left + 1 > count || model().starts_stereo_pair(left)) throw ValueError("this input pair cannot be linked");
  PairLink const change{(left - 1) / 2, linked};
  auto const link = co_await changed_link_word(*this, model().input_link_parameter(), change.bit, linked);
  std::vector<ParameterWrite> writes;
  if (linked) {
    // The record level, return level and play source of the first channel go to the next
    // word of each section; the 32-channel layout keeps no such words per channel.
    int const tracks = model().recorder_channel_count;
    if (!model().is_32() && left + 1 <= tracks) {
      int const first_word = model().recorder_base() + left - 1;
      std::vector<int> sections;
      for (int const section :
           {RecorderSection::RECORD_LEVELS, RecorderSection::RETURN_LEVELS, RecorderSection::PLAY_SOURCES}) {
        sections.push_back(model().recorder_section_base(section) - model().recorder_base());
      }
      writes = co_await read_copy_writes(*this, first_word, first_word + 1, std::move(sections));
    }
    // Hi-Z exists on channels 1 and 2 only; then phantom power and the strip's copy set.
    std::vector<int> strip;
    if (left == 1) strip.push_back(InputOffset::HIZ);
    strip.push_back(InputOffset::PHANTOM);
    auto const set = input_copy_offsets(model());
    strip.insert(strip.end(), set.begin(), set.end());
    int const first_base = model().input_processing_base(left);
    auto copies = co_await read_copy_writes(*this, first_base, first_base + model().input_stride(), std::move(strip));
    writes.insert(writes.end(), copies.begin(), copies.end());
    writes.push_back(link);
    // Full left and full right, after the copied centre pan of the first channel.
    writes.push_back({first_base + InputOffset::PAN, pan_to_raw(-1.0)});
    writes.push_back({first_base + model().input_stride() + InputOffset::PAN, pan_to_raw(1.0)});
  } else {
    writes.push_back(link);
  }
  co_await write_parameters(std::move(writes));
  co_return change;
}

}  // namespace qelvo::console
