// The console client against the simulator over loopback: a full state read beside bare
// single-parameter round trips, a meter read, and how fast writes go out.
#include <benchmark/benchmark.h>

#include "bench_run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>

#include "console/client/zuvenn_mixer.hpp"
#include "sim_console.hpp"

namespace {

using namespace qelvo::console;
namespace net = boost::asio;

using qelvo::bench::run;

struct Bench {
  explicit Bench(std::string model, std::string host) : sim({.model = model, .host = host}) {
    sim.start_in_thread();
    mixer = std::make_unique<ZuvennMixer>(io.get_executor(), sim.host(), sim.port());
    run(io, mixer->connect());
    mixer->configure_model(model);
  }
  ~Bench() { run(io, mixer->close()); }
  net::io_context io{1};
  sim::SimConsole sim;
  std::unique_ptr<ZuvennMixer> mixer;
};

void full_state_read_32_channels(benchmark::State& state) {
  Bench bench("vantrel32", "127.77.1.2");
  for (auto _ : state) benchmark::DoNotOptimize(run(bench.io, bench.mixer->read_full_state()));
}
BENCHMARK(full_state_read_32_channels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for a full read: as many bare exchanges as it has runs (79), one parameter each.
void bare_read_round_trips_79(benchmark::State& state) {
  Bench bench("vantrel32", "127.77.1.3");
  for (auto _ : state) {
    for (int i = 0; i < 79; ++i) benchmark::DoNotOptimize(run(bench.io, bench.mixer->read_parameter_values({4979})));
  }
}
BENCHMARK(bare_read_round_trips_79)->Unit(benchmark::kMillisecond)->UseRealTime();

void meter_read(benchmark::State& state) {
  Bench bench("krovel32", "127.77.1.4");
  for (auto _ : state) benchmark::DoNotOptimize(run(bench.io, bench.mixer->read_meters()));
}
BENCHMARK(meter_read)->Unit(benchmark::kMicrosecond)->UseRealTime();

void writes(benchmark::State& state) {
  Bench bench("vantrel16", "127.77.1.5");
  std::int64_t value = 0;
  for (auto _ : state) run(bench.io, bench.mixer->write_parameter(76, (value++) % 1300));
  state.counters["writes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(writes)->UseRealTime();

}  // namespace
