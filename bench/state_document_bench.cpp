// Decoding a full state read into the front-end's document and serialising it, per model,
// beside serialising an already-built document of the same size.
#include <benchmark/benchmark.h>

#include <string>

#include "console/parameters/state_parameters.hpp"
#include "service/state/state_document.hpp"

namespace {

using qelvo::console::MixerModel;
using qelvo::console::ParameterMap;

// Every state parameter holding a varied, plausible word.
ParameterMap full_map(MixerModel const& model) {
  ParameterMap values;
  std::uint32_t seed = 12345;
  for (auto const number : qelvo::console::state_parameters(model)) {
    // A linear congruential generator: unsigned arithmetic wraps at 32 bits, and the fixed seed
    // gives a model the same words on every run, so results can be compared.
    seed = seed * 1103515245U + 12345U;
    // The lowest 8 bits are dropped because in such a generator they repeat after short periods.
    // The remainder keeps each word between 0 and 1399.
    values[number] = static_cast<qelvo::console::ParameterValue>((seed >> 8) % 1400);
  }
  return values;
}

// Covers both halves of the work, so its time should be near decode_only plus serialise_only for
// the same model.
void decode_and_serialise(benchmark::State& state, std::string_view key) {
  auto const& model = qelvo::console::model_for_name(key, true);
  auto const values = full_map(model);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = qelvo::service::decode_state(values, model).dump();
    // The values never change inside the loop, so the size from the last iteration holds for all
    // of them.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["document_bytes"] = static_cast<double>(bytes);
}

void serialise_only(benchmark::State& state, std::string_view key) {
  auto const& model = qelvo::console::model_for_name(key, true);
  // Decoded once outside the timed loop, which leaves only the dump to be measured.
  auto const document = qelvo::service::decode_state(full_map(model), model);
  for (auto _ : state) {
    std::string text = document.dump();
    benchmark::DoNotOptimize(text);
  }
}

void decode_only(benchmark::State& state, std::string_view key) {
  auto const& model = qelvo::console::model_for_name(key, true);
  auto const values = full_map(model);
  for (auto _ : state) {
    auto document = qelvo::service::decode_state(values, model);
    benchmark::DoNotOptimize(document);
  }
}

// Runs on the same map as decode_only, so the cost of a signature can be set against that of a
// full decode.
void signature(benchmark::State& state, std::string_view key) {
  auto const& model = qelvo::console::model_for_name(key, true);
  auto const values = full_map(model);
  for (auto _ : state) {
    auto result = qelvo::console::state_signature(values, model);
    benchmark::DoNotOptimize(result);
  }
}

// The patch between two documents one fader apart, as each console change costs a patch socket.
void patch_one_change(benchmark::State& state, std::string_view key) {
  auto const& model = qelvo::console::model_for_name(key, true);
  auto values = full_map(model);
  auto const before = qelvo::service::decode_state(values, model);
  // The word's number is the first channel's processing base plus the fader's offset within that
  // block, both taken from the model because they may differ between models.
  auto const word = model.input_processing_base(model.channel_numbers().front()) +
                    model.input_processing_offset(qelvo::console::InputOffset::FADER);
  // The word has to change or the diff would be empty: 900 becomes 901, and anything else becomes
  // 900.
  values[word] = values[word] == 900 ? 901 : 900;
  auto const after = qelvo::service::decode_state(values, model);
  std::size_t operations = 0;
  for (auto _ : state) {
    // Only the diff is timed, as both documents were decoded beforehand. The result is a JSON
    // Patch array, so its size is the number of operations.
    auto ops = nlohmann::ordered_json::diff(before, after);
    operations = ops.size();
    benchmark::DoNotOptimize(ops);
  }
  state.counters["operations"] = static_cast<double>(operations);
}

// One set per model, registered from the model table.
const bool REGISTERED = [] {
  // This runs while globals are initialised, before main, so the benchmarks are already registered
  // when the library starts running them.
  for (auto const& model : qelvo::console::MODELS) {
    std::string const key(model.key);
    // The lambdas run long after this loop has ended. They therefore copy a view taken from the
    // model table, since the local string key is destroyed at the end of each pass.
    std::string_view const name = model.key;
    benchmark::RegisterBenchmark(("decode_and_serialise/" + key).c_str(),
                                 [name](benchmark::State& s) { decode_and_serialise(s, name); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("serialise_only/" + key).c_str(), [name](benchmark::State& s) { serialise_only(s, name); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_only/" + key).c_str(), [name](benchmark::State& s) { decode_only(s, name); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("patch_one_change/" + key).c_str(),
                                 [name](benchmark::State& s) { patch_one_change(s, name); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("signature/" + key).c_str(), [name](benchmark::State& s) { signature(s, name); })
        ->Unit(benchmark::kMicrosecond);
  }
  // The value itself carries no information; it gives the constant an initialiser, and that
  // initialiser does the registering.
  return true;
}();

}  // namespace
