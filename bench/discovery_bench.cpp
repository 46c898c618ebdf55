// One discovery over a loopback /24, with the specified limits: three consoles that answer (the
// configured one and two neighbours), and a network where nothing answers at all.
#include <benchmark/benchmark.h>

#include "bench_run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <stdexcept>

#include "service/bridge/mixer_bridge.hpp"
#include "service/discovery/console_discovery.hpp"
#include "sim_console.hpp"

namespace {

using namespace qelvo::service;
namespace net = boost::asio;
namespace sim = qelvo::console::sim;

using qelvo::bench::run;

// Loopback only and only the configured console's network: the options a test would use.
DiscoveryOptions loopback_options() {
  DiscoveryOptions options;
  options.mode = DiscoveryMode::configured;
  options.loopback_only = true;
  return options;
}

void discovery_three_consoles(benchmark::State& state) {
  sim::SimConsole configured({.model = "vantrel16", .host = "127.250.21.10"});
  sim::SimConsole second({.model = "krovel20", .host = "127.250.21.20"});
  sim::SimConsole third({.model = "vantrel32", .host = "127.250.21.30"});
  for (auto* console : {&configured, &second, &third}) console->start_in_thread();
  net::io_context io{1};
  MixerBridge bridge(io.get_executor(), "127.250.21.10");
  ConsoleDiscovery discovery(bridge, loopback_options());
  for (auto _ : state) {
    auto const answer = run(io, discovery.discover());
    if (answer.at("mixers").size() != 3) state.SkipWithError("not every console was found");
  }
  run(io, bridge.close());
}
BENCHMARK(discovery_three_consoles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void discovery_nothing_answers(benchmark::State& state) {
  net::io_context io{1};
  MixerBridge bridge(io.get_executor(), "127.250.22.10");  // nothing listens there
  ConsoleDiscovery discovery(bridge, loopback_options());
  for (auto _ : state) {
    auto const answer = run(io, discovery.discover());
    if (!answer.at("mixers").empty()) state.SkipWithError("something answered on an empty network");
  }
}
BENCHMARK(discovery_nothing_answers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
