// Show restores: a whole Vantrel 32 show onto a console that differs in every word, beside the
// floor of the same write frames sent back to back plus the reads that check them; the same
// restore against a console that answers each frame 1 ms late; and the preview of a whole show.
#include <benchmark/benchmark.h>

#include "bench_run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>

#include "console/protocol/commands.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/shows/show_changes.hpp"
#include "service/shows/show_console.hpp"
#include "service/shows/show_plan.hpp"
#include "service/shows/show_restore.hpp"
#include "sim_console.hpp"

namespace {

using namespace qelvo;
using namespace qelvo::service;
namespace net = boost::asio;

using qelvo::bench::run;

// The simulated console, the service's bridge to it and the show it held at the start.
struct Rig {
  explicit Rig(std::string host)
      : sim({.model = "vantrel32", .host = std::move(host), .record_traffic = false}),
        bridge(io.get_executor(), sim.host(), MixerBridge::default_factory(io.get_executor())),
        restore(io.get_executor(), bridge, nullptr) {
    sim.start_in_thread();
    auto const state = run(io, read_show_state(bridge));
    show = show_from_console("Bench", *state.model, state.values, state.names, "", "");
  }
  ~Rig() { run(io, bridge.close()); }

  // Every word of the show changed on the console, and the client's cache told so.
  void scramble(console::ParameterValue mask) {
    console::ParameterPairs pairs;
    for (auto const& [number, value] : show.parameters) pairs.emplace_back(number, value ^ mask);
    sim.set_parameters(pairs);
    auto const [last, value] = pairs.back();
    while (bridge.mixer().cached_value(last) != value) io.run_one();
  }
  // The restore runs on a cache that a full read made current, as in the service after a sync.
  void synced() { run(io, bridge.full_state()); }

  net::io_context io{1};
  console::sim::SimConsole sim;
  MixerBridge bridge;
  ShowRestore restore;
  ShowFile show;
};

void restore_every_word(benchmark::State& state, std::string host, std::chrono::milliseconds delay) {
  Rig rig(std::move(host));
  rig.sim.set_answer_delay(delay);
  int written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.synced();
    rig.scramble(0x5);
    state.ResumeTiming();
    run(rig.io, rig.restore.run(rig.show, ShowChoices{}));
    written = rig.restore.progress().written;
    if (rig.restore.progress().error || written != static_cast<int>(rig.show.parameters.size())) {
      state.SkipWithError("the restore did not write every word");
    }
  }
  auto const words = static_cast<double>(written);
  state.counters["words"] = words;
  state.counters["write_frames"] = std::ceil(words / console::MAX_WRITE_PARAMETERS);
  state.counters["read_frames"] = std::ceil(words / 60);
}

void restore_vantrel32_every_word(benchmark::State& state) {
  restore_every_word(state, "127.77.2.2", std::chrono::milliseconds(0));
}
BENCHMARK(restore_vantrel32_every_word)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same write frames back to back, then the same reads of them.
void floor_writes_and_reads_vantrel32(benchmark::State& state) {
  Rig rig("127.77.2.3");
  std::vector<console::ParameterWrite> writes;
  std::vector<std::int64_t> numbers;
  for (auto const& [number, value] : rig.show.parameters) {
    writes.push_back({number, value});
    numbers.push_back(number);
  }
  MixerBridge::Operation<void> write_and_read = [&](console::ZuvennMixer& mixer) -> net::awaitable<void> {
    co_await mixer.write_parameters(writes);
    benchmark::DoNotOptimize(co_await mixer.read_parameter_values(numbers));
  };
  for (auto _ : state) run(rig.io, rig.bridge.invoke(write_and_read));
}
BENCHMARK(floor_writes_and_reads_vantrel32)->Unit(benchmark::kMillisecond)->UseRealTime();

void restore_vantrel32_every_word_delay_1ms(benchmark::State& state) {
  restore_every_word(state, "127.77.2.4", std::chrono::milliseconds(1));
}
BENCHMARK(restore_vantrel32_every_word_delay_1ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The preview's own work for a show that differs in every word: the plan, both documents and
// the words.
void preview_vantrel32_every_word(benchmark::State& state) {
  auto const& model = *model_for_key("vantrel32");
  auto const show = show_from_console("Show", model, {}, {{0, "Bumbo"}}, "", "");
  console::ParameterMap now;
  for (auto const& [number, value] : show.parameters) now[number] = static_cast<console::ParameterValue>(value ^ 0x5);
  std::size_t lines = 0;
  for (auto _ : state) {
    auto const plan = plan_restore(show, now, {}, ShowChoices{});
    auto const report = describe_changes(model, now, {}, plan);
    lines = 0;
    for (auto const& group : report.at("groups")) lines += group.at("changes").size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(preview_vantrel32_every_word)->Unit(benchmark::kMillisecond);

}  // namespace
