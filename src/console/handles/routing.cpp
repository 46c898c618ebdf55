// Record routes of the built-in recorder: which source channel each recorder track records
// (input routes) and which source channel each recorder return goes to (output routes).
#include <string>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/block_offsets.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Channels and tracks count from 1, so 0 and negative values fail along with those above `count`.
bool within(std::int64_t value, int count) { return value >= 1 && value <= count; }

}  // namespace

// Unlike a patch assignment, this changes one word and leaves the others alone, so two tracks may
// record the same source.
net::awaitable<void> ZuvennMixer::set_record_input_route(std::int64_t track, std::int64_t source) {
  int const tracks = model().recorder_channel_count;
  // The recorder records only the channels it has tracks for.
  if (!within(track, tracks) || !within(source, tracks)) {
    throw ValueError("recorder and source channels must be between 1 and " + std::to_string(tracks));
  }
  // Tracks count from 1 and words from the section base: track 3 is at base + 2.
  co_await write_parameter(model().recorder_section_base(RecorderSection::INPUT_ROUTES) + track - 1, source);
}

net::awaitable<void> ZuvennMixer::set_record_output_route(std::int64_t track, std::int64_t source) {
  int const tracks = model().recorder_channel_count;
  if (!within(track, tracks)) throw ValueError("recorder channel must be between 1 and " + std::to_string(tracks));
  // The bound here is the input count, not the track count: with 24 inputs and 16 tracks, a return
  // may go to channel 20, which an input route would refuse.
  if (!within(source, model().input_count)) {
    throw ValueError("source channel must be between 1 and " + std::to_string(model().input_count));
  }
  co_await write_parameter(model().recorder_section_base(RecorderSection::OUTPUT_ROUTES) + track - 1, source);
}

// Gives the input routes first and the output routes second; element t of either belongs to track
// t + 1.
net::awaitable<std::pair<std::vector<int>, std::vector<int>>> ZuvennMixer::get_record_routes() {
  int const tracks = model().recorder_channel_count;
  int const inputs = model().recorder_section_base(RecorderSection::INPUT_ROUTES);
  int const outputs = model().recorder_section_base(RecorderSection::OUTPUT_ROUTES);
  // Both sections are requested in a single read, 32 words for 16 tracks, then split again by
  // parameter number.
  std::vector<std::int64_t> words;
  for (int t = 0; t < tracks; ++t) words.push_back(inputs + t);
  for (int t = 0; t < tracks; ++t) words.push_back(outputs + t);
  auto const read = co_await read_parameter_values(std::move(words));
  std::pair<std::vector<int>, std::vector<int>> routes;
  for (int t = 0; t < tracks; ++t) {
    routes.first.push_back(read.at(static_cast<ParameterNumber>(inputs + t)));
    routes.second.push_back(read.at(static_cast<ParameterNumber>(outputs + t)));
  }
  co_return routes;
}

// Sets track t to channel t in both sections, sent as one multi-word write.
net::awaitable<void> ZuvennMixer::reset_record_routes() {
  int const tracks = model().recorder_channel_count;
  std::vector<ParameterWrite> writes;
  for (int const section : {RecorderSection::INPUT_ROUTES, RecorderSection::OUTPUT_ROUTES}) {
    // Here t is both the track and the value written, hence the start at 1 and the - 1 in the
    // address.
    for (int t = 1; t <= tracks; ++t) writes.push_back({model().recorder_section_base(section) + t - 1, t});
  }
  co_await write_parameters(std::move(writes));
}

}  // namespace qelvo::console
