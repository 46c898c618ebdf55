// Read round trips per second against the console simulator over loopback: the simulator
// must never be what limits a benchmark of the client or the service.
#include <benchmark/benchmark.h>

#include <numeric>

#include "../tests/support/raw_ws_client.hpp"
#include "console/protocol/commands.hpp"
#include "sim_console.hpp"

namespace {

using namespace qelvo::console;

void read_round_trips(benchmark::State& state) {
  auto const count = static_cast<std::size_t>(state.range(0));
  sim::SimConsole console({.model = "vantrel16", .host = "127.77.0.200"});
  console.start_in_thread();
  qelvo::testing::RawWsClient client(console.host(), console.port());
  std::vector<std::int64_t> numbers(count);
  std::iota(numbers.begin(), numbers.end(), 2);  // from the meter words on, as the meter loop reads
  Bytes const request = read_parameters(numbers);
  for (auto _ : state) {
    client.send(request);
    std::size_t pairs = 0;
    while (pairs < count) pairs += (client.expect().size() - 5) / 4;
  }
  state.counters["round_trips_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(read_round_trips)->Arg(1)->Arg(16)->Arg(60)->Arg(126)->UseRealTime();

}  // namespace
